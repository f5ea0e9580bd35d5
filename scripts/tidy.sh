#!/usr/bin/env bash
# Runs the clang-tidy checks that .clang-tidy names over the tree's own C++ files, compiled as
# build-tests/ compiles them (./test.sh builds it), and fails naming every finding.
# Usage: scripts/tidy.sh [FILE ...]   (default: every source file of the build)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$here/build-tests
# Without the program every file would pass unchecked.
if ! command -v clang-tidy-14 >/dev/null; then
    echo "tidy: clang-tidy-14 is missing; scripts/install-deps.sh test installs it" >&2
    exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; run ./test.sh first" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(python3 - "$build/compile_commands.json" "$here" <<'PYTHON'
import json, os, sys
root = sys.argv[2] + os.sep
for entry in sorted({e["file"] for e in json.load(open(sys.argv[1]))}):
    relative = os.path.relpath(entry, root)
    # The Qt header probe must fail to compile; that is its test.
    if entry.startswith(root) and not relative.startswith("build") and \
            not relative.endswith("QtHeaderProbe.cpp"):
        print(entry)
PYTHON
    )
fi

report=$(printf '%s\n' "${files[@]}" |
    xargs -P "$(nproc)" -n 4 clang-tidy-14 -p "$build" --quiet 2>/dev/null || true)
findings=$(grep -E '(warning|error): ' <<<"$report" | sort -u || true)
if [ -n "$findings" ]; then
    printf '%s\n' "$report"
    echo "tidy: $(wc -l <<<"$findings") findings in ${#files[@]} files" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files, no findings"
