#!/usr/bin/env bash
# Installs what Quavero needs, builds it and starts it with the given files (and "/close").
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

bash "$here/scripts/install-deps.sh" run
bash "$here/scripts/build.sh" "$here/build" -DQUAVERO_BUILD_TESTS=OFF >&2

# Without a display the player says so and ends with status 1; QT_QPA_PLATFORM=offscreen runs it
# without one.
exec "$here/build/src/app/quavero" "$@"
