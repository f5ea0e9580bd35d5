#!/usr/bin/env bash
# Installs what Quavero needs, builds it with its tests and runs all of them.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bash "$here/scripts/install-deps.sh" test
bash "$here/scripts/build.sh" "$here/build-tests" -DQUAVERO_BUILD_TESTS=ON
cd "$here/build-tests"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    ctest --output-on-failure --timeout 300 -j "$(nproc)" "$@"
