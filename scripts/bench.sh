#!/usr/bin/env bash
# Builds the benchmarks and runs them all, or those whose names are given.
# Usage: scripts/bench.sh [midi_bench|media_bench|registry_bench|window_bench|position_lag ...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$here/build-bench

bash "$here/scripts/install-deps.sh" bench
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUAVERO_BUILD_TESTS=OFF \
    -DQUAVERO_BUILD_BENCH=ON >&2

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mapfile -t programs < <(find "$build/bench" -mindepth 2 -maxdepth 2 -type f -executable | sort)
for program in "${programs[@]}"; do
    name=$(basename "$program")
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    echo "== $name"
    "$program"
done
