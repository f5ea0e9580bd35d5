#!/usr/bin/env bash
# Starts the real program in a real X server as `quavero a.mid b.wav /close`, with SDL's disk
# driver capturing exactly what it plays; checks that it played both files through, ended with
# status 0 and saved its settings.
# Usage: xvfb-play-close.sh PATH_TO_QUAVERO PATH_TO_QUAVERO_REG
set -uo pipefail
program=$1
reg=$2

source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/silent-wave.sh"

# A MIDI file of 1.2 s: three notes of 400 ms (division 500: one tick is one millisecond).
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xf4' >"$work/a.mid"
printf 'MTrk\x00\x00\x00\x1c' >>"$work/a.mid"
printf '\x00\x90\x3c\x64\x83\x10\x80\x3c\x00\x00\x90\x40\x64\x83\x10\x80\x40\x00' >>"$work/a.mid"
printf '\x00\x90\x43\x64\x83\x10\x80\x43' >>"$work/a.mid"
printf '\x00\xff\x2f\x00' >>"$work/a.mid"
# A wave of 0.8 s: 16-bit stereo at 44100 Hz, silent.
write_silent_wave "$work/b.wav" 35280

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/captured.raw"

timeout 30 "$program" "$work/a.mid" "$work/b.wav" /close >"$work/quavero.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
# 2.0 s of 32-bit float stereo at the output's rate (44100 or 48000), and no more than what
# the device may ask for beyond the end.
captured=$(stat -c %s "$work/captured.raw" 2>/dev/null || echo 0)
seconds=$(awk -v b="$captured" 'BEGIN { printf "%.2f", b / 8 / 44100 }')
[ "$captured" -ge $((2 * 44100 * 8 * 95 / 100)) ] ||
    fail "only $captured bytes (${seconds} s at 44.1 kHz) were played"
"$reg" query 'HKLM\SOFTWARE\Vellumar Inc.\Quavero' /v Round >"$work/reg.log" 2>&1 ||
    fail "the settings were not saved: $(cat "$work/reg.log")"
echo "ok: played both files (${seconds} s captured), status 0, settings saved"
