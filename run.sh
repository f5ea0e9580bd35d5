#!/usr/bin/env bash
# Installs what Quavero needs, builds it and starts it with the given files (and "/close").
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bash "$here/scripts/install-deps.sh" run
bash "$here/scripts/build.sh" "$here/build" -DQUAVERO_BUILD_TESTS=OFF >&2

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "quavero: no display found (DISPLAY is not set); starting on Qt's offscreen platform" >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec "$here/build/src/app/quavero" "$@"
