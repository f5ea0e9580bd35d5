#!/usr/bin/env bash
# Installs what Quavero needs, checks that every C++ file is formatted, builds the whole tree
# (the benchmarks too) with GCC and with clang, warnings being errors in both, runs clang-tidy's
# checks over the GCC build's files, and runs all the tests of each build.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bash "$here/scripts/install-deps.sh" test
bash "$here/scripts/check-format.sh"

strict=(-DQUAVERO_BUILD_TESTS=ON -DQUAVERO_BUILD_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
bash "$here/scripts/build.sh" "$here/build-tests" "${strict[@]}"
# After the GCC build, which makes the compile commands and the generated files that tidy reads.
bash "$here/scripts/tidy.sh"
bash "$here/scripts/build.sh" "$here/build-tests-clang" "${strict[@]}" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14

for build in build-tests build-tests-clang; do
    echo "== the tests of $build"
    (cd "$here/$build" &&
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
            ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@")
done
