#!/usr/bin/env bash
# Installs what Quavero needs, builds it into build/ and installs the player, quavero-reg,
# quavero-shell and the desktop's files (entry, icons, the RIFF MIDI type) under PREFIX:
# ~/.local when run by a user, /usr/local when run as root, unless PREFIX is given.
# Usage: ./install.sh [PREFIX]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ $# -gt 1 ]; then
    echo "usage: ./install.sh [PREFIX]" >&2
    exit 2
fi
if [ $# -eq 1 ]; then
    prefix=$1
elif [ "$(id -u)" -eq 0 ]; then
    prefix=/usr/local
else
    prefix="$HOME/.local"
fi

bash "$here/scripts/install-deps.sh" run
bash "$here/scripts/build.sh" "$here/build" -DQUAVERO_BUILD_TESTS=OFF >&2
cmake --install "$here/build" --prefix "$prefix"

case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "install: $prefix/bin is not on PATH; add it to start quavero by its name" >&2 ;;
esac
