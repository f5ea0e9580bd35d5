#!/usr/bin/env bash
# Builds the benchmarks and runs them all, or those named. A NAME is a program's name
# (quavero_media_bench) or the folder under bench/ that holds it (media: all of that folder's).
# Arguments after -- go to every program run, e.g. scripts/bench.sh media -- seek gain.
# Usage: scripts/bench.sh [NAME ...] [-- ARGUMENT ...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$here/build-bench

names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    names+=("$1")
    shift
done
[ $# -gt 0 ] && shift # the --; what is left goes to the programs

bash "$here/scripts/install-deps.sh" bench
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUAVERO_BUILD_TESTS=OFF \
    -DQUAVERO_BUILD_BENCH=ON >&2

mapfile -t programs < <(find "$build/bench" -mindepth 2 -maxdepth 2 -type f -executable | sort)
chosen=()
for name in "${names[@]}"; do
    found=0
    for program in "${programs[@]}"; do
        folder=$(basename "$(dirname "$program")")
        if [ "$name" = "$(basename "$program")" ] || [ "$name" = "$folder" ]; then
            chosen+=("$program")
            found=1
        fi
    done
    if [ $found -eq 0 ]; then
        echo "bench.sh: there is no benchmark called \"$name\"; there are:" >&2
        for program in "${programs[@]}"; do
            echo "  $(basename "$program")  (bench/$(basename "$(dirname "$program")"))" >&2
        done
        exit 2
    fi
done
[ ${#names[@]} -eq 0 ] && chosen=("${programs[@]}")

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for program in "${chosen[@]}"; do
    echo "== $(basename "$program")"
    "$program" "$@"
done
