#!/usr/bin/env bash
# Starts the real program in a real X server as `quavero tone.wav /close`, with SDL's disk driver
# capturing what it plays: the launcher starts the wave before the rest of the program is loaded,
# and the window takes that playback over, so the tone is heard once, whole, and the program ends
# with status 0.
# Usage: xvfb-early-wave.sh PATH_TO_QUAVERO
set -uo pipefail
program=$1

source "$(dirname "${BASH_SOURCE[0]}")/xvfb-session.sh"

# 0.8 s of a 441 Hz square wave at half scale: 16-bit stereo at 44100 Hz.
/usr/bin/python3 - "$work/tone.wav" <<'PYTHON'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(44100)
    level = 16384
    out.writeframes(b"".join(struct.pack("<hh", level, level) if (i // 50) % 2 == 0 else
                             struct.pack("<hh", -level, -level) for i in range(35280)))
PYTHON

export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/captured.raw" QUAVERO_START_TRACE=1
timeout 30 "$program" "$work/tone.wav" /close >"$work/quavero.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(cat "$work/quavero.log")"
grep -q ' first wave playing$' "$work/quavero.log" ||
    fail "the launcher did not start the wave: $(cat "$work/quavero.log")"
first=$(grep -n -e ' first wave playing$' -e ' program loaded$' "$work/quavero.log" | head -1)
case "$first" in
    *"first wave playing") ;;
    *) fail "the wave started only after the rest of the program was loaded" ;;
esac
# The frames that sound (32-bit float stereo at the output's rate): the tone's 0.8 s once, give
# or take a few milliseconds; more where it was restarted, even after a moment.
sounding=$(/usr/bin/python3 - "$work/captured.raw" <<'PYTHON'
import array, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as captured:
    data = captured.read()
samples.frombytes(data[: len(data) // 8 * 8])
print(sum(1 for i in range(0, len(samples), 2) if abs(samples[i]) > 0.1))
PYTHON
)
seconds=$(awk -v f="$sounding" 'BEGIN { printf "%.3f", f / 44100 }')
[ "$sounding" -ge 34800 ] && [ "$sounding" -le 35800 ] ||
    fail "$sounding frames (${seconds} s at 44.1 kHz) sounded, not the tone's 0.8 s once"
echo "ok: the launcher started the wave, the window took it over, ${seconds} s ($sounding frames) heard once"
