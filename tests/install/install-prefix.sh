#!/usr/bin/env bash
# Installs the build into a prefix of its own, as the README's install command does, and checks
# what the desktop finds there: the programs, a valid desktop entry, the icons drawn from the
# window's picture, and a valid MIME package that gives ".rmi" files their type.
# Usage: install-prefix.sh BUILD_DIR SOURCE_ICON.xpm
set -uo pipefail
build=$1
source_icon=$2
here=$(dirname "${BASH_SOURCE[0]}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() {
    echo "FAIL: $*"
    exit 1
}

env -u DESTDIR cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install failed"; }

for program in quavero quavero-reg quavero-shell; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program was not installed"
done
"$prefix/bin/quavero-shell" --help >/dev/null || fail "the installed quavero-shell does not run"
# The player is a launcher and the rest of it, a library it finds through its run path: without a
# display the rest of it says so and ends with status 1, and only it can.
report=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quavero" 2>&1)
status=$?
[ "$status" -eq 1 ] && [[ "$report" == *"нет дисплея"* ]] ||
    fail "the installed quavero does not run (status $status): $report"
# The same with a wave to play and a display named that cannot be opened: the launcher starts
# the wave (the engine and the wave reader are libraries of the installation too), and it stops
# again when the window cannot open.
printf 'RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\x04\x00\x00\x00\x00\x10\x00\xf0' \
    >"$work/short.wav"
report=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:invalid SDL_AUDIODRIVER=dummy \
    QUAVERO_START_TRACE=1 "$prefix/bin/quavero" "$work/short.wav" /close 2>&1)
status=$?
[ "$status" -eq 1 ] && [[ "$report" == *"first wave playing"* ]] &&
    [[ "$report" == *"дисплей не открывается"* ]] ||
    fail "the installed quavero does not start a wave (status $status): $report"

entry="$prefix/share/applications/quavero.desktop"
[ -f "$entry" ] || fail "the desktop entry was not installed"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -q '^MimeType=.*audio/x-rmi;' "$entry" || fail "the desktop entry does not offer audio/x-rmi"
grep -qx 'Icon=quavero' "$entry" || fail "the desktop entry names another icon"

sizes=(16 22 24 32 48 64 128 256)
/usr/bin/python3 "$here/check-icons.py" "$prefix/share/icons/hicolor" "$source_icon" "${sizes[@]}" ||
    fail "the icons are not the program's picture at the theme's sizes"

package="$prefix/share/mime/packages/quavero.xml"
[ -f "$package" ] || fail "the MIME package was not installed"
/usr/bin/python3 - "$package" <<'PYTHON' || fail "the MIME package is not a valid shared-mime-info package"
import sys
import xml.etree.ElementTree as tree
namespace = "{http://www.freedesktop.org/standards/shared-mime-info}"
root = tree.parse(sys.argv[1]).getroot()
assert root.tag == namespace + "mime-info", root.tag
types = root.findall(namespace + "mime-type")
assert [t.get("type") for t in types] == ["audio/x-rmi"], types
PYTHON
# The installation rebuilt the prefix's database; building it again must not complain.
[ -f "$prefix/share/mime/mime.cache" ] || fail "the installation did not update the MIME database"
report=$(XDG_DATA_HOME="$prefix/share" update-mime-database "$prefix/share/mime" 2>&1) || fail "update-mime-database: $report"
[ -z "$report" ] || fail "update-mime-database: $report"

# A desktop reading the prefix as the user's data folder: by name, by content, and a wave
# file that stays a wave file.
files="$work/files"
mkdir -p "$files"
printf 'RIFF\x1a\x00\x00\x00RMIDdata\x0e\x00\x00\x00MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0' \
    >"$files/song.rmi"
cp "$files/song.rmi" "$files/song-without-suffix"
printf 'RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\x00\x00\x00\x00' \
    >"$files/tone.wav"
query() {
    XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=GNOME \
        GIO_USE_VFS=local xdg-mime query filetype "$1" 2>/dev/null
}
for file in song.rmi song-without-suffix; do
    type=$(query "$files/$file")
    [ "$type" = audio/x-rmi ] || fail "xdg-mime reads $file as '$type', not audio/x-rmi"
done
type=$(query "$files/tone.wav")
[ "$type" = audio/x-wav ] || fail "xdg-mime reads tone.wav as '$type', not audio/x-wav"

echo "ok: installed into a prefix: programs, a valid desktop entry, icons of ${#sizes[@]} sizes," \
    "audio/x-rmi by name and by content"
