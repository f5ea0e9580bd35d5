#!/usr/bin/env bash
# Installs the Debian packages Quavero builds and runs with. Fast when they are all there.
# Usage: scripts/install-deps.sh [run|test|bench]
set -euo pipefail

purpose=${1:-run}

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libsqlite3-dev libfluidsynth-dev libsdl2-dev libpulse-dev libsndfile1-dev libsoxr-dev
    fluid-soundfont-gm fonts-dejavu-core fonts-liberation2 qt6-translations-l10n
    xvfb xauth x11-utils
)
case "$purpose" in
    # The desktop's side of the tests: a private session bus, the accessibility bus and its
    # Python client, the tools that check and read the installed desktop files, xdg-utils (with
    # file, which tells it a file's type) to read and open what the association writes; a window
    # manager for the title-bar buttons; a private sound server and its recorder for the tests of
    # our own sound stream; clang for the second build, its format check and its tidy checks.
    test) packages+=(libgtest-dev libgmock-dev xdotool clang-14 clang-format-14 clang-tidy-14
                     libbenchmark-dev libsamplerate0-dev libxcb1-dev pulseaudio pulseaudio-utils
                     dbus-daemon libglib2.0-bin at-spi2-core python3-pyatspi
                     desktop-file-utils shared-mime-info xdg-utils file
                     openbox wmctrl) ;;
    # The benchmarks' peers (the fluidsynth command line, sox, mpv, paplay) and what the user-level
    # benchmark runs them in: a private sound server, X server, window manager and session bus;
    # stress-ng keeps the other cores busy while the media bench counts underruns.
    bench) packages+=(libbenchmark-dev fluidsynth sox libsamplerate0-dev libgtest-dev libgmock-dev
                      libxcb1-dev pulseaudio pulseaudio-utils mpv openbox wmctrl xdotool
                      dbus-daemon python3 stress-ng) ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: these packages are missing, and installing them needs root: ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
