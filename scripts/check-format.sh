#!/usr/bin/env bash
# Fails, naming them, when C++ files of the tree differ from what .clang-format makes of them.
# Usage: scripts/check-format.sh   (fix with: clang-format-14 -i FILE ...)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) \
        -print | sort)
fi

# One run over all files; each place that differs is reported as FILE:LINE:COLUMN: error: ...
status=0
report=$(clang-format-14 --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: these files are not formatted as .clang-format says:" >&2
    printf '    %s\n' "${unformatted[@]}" >&2
    echo "check-format: fix with: clang-format-14 -i ${unformatted[*]}" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    printf 'check-format: clang-format-14 failed:\n%s\n' "$report" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
