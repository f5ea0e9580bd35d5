#!/usr/bin/env python3
"""Writes a small seed corpus for the MIDI fuzzer: one file per feature of the reader."""
import struct
import sys
from pathlib import Path


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(*events):
    body = b"".join(events)
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(fmt, division, *tracks):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


def ev(delta, *data):
    return vlq(delta) + bytes(data)


def meta(delta, kind, payload):
    return vlq(delta) + bytes([0xFF, kind]) + vlq(len(payload)) + payload


END = meta(0, 0x2F, b"")
SCALE = b"".join(ev(0 if i == 0 else 96, 0x90, n, 100) + ev(96, 0x80, n, 0)
                 for i, n in enumerate([60, 62, 64, 65, 67, 69, 71, 72]))
RUNNING = ev(0, 0x90, 60, 100) + ev(96, 62, 100) + meta(0, 0x01, b"break") + ev(96, 64, 100)
TEMPO = meta(0, 0x51, bytes([0x07, 0xA1, 0x20])) + ev(96, 0x90, 60, 1) + meta(48, 0x51, bytes([0x03, 0xD0, 0x90]))
CHASE = (ev(0, 0xB0, 0, 1) + ev(0, 0xB0, 32, 2) + ev(0, 0xC0, 5) + ev(0, 0xB0, 101, 0) + ev(0, 0xB0, 100, 0)
         + ev(0, 0xB0, 6, 12) + ev(0, 0xB0, 38, 0) + ev(10, 0xE0, 0, 0x50) + ev(0, 0xD0, 30)
         + ev(0, 0xB0, 121, 0) + ev(0, 0xB0, 99, 1) + ev(0, 0xB0, 98, 8) + ev(0, 0xB0, 6, 64)
         + ev(0, 0xB0, 96, 0) + ev(0, 0xB0, 126, 1))
GM_ON = ev(0, 0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7)
PACKETS = ev(0, 0xF0, 3, 0x41, 0x10, 0x42) + ev(5, 0xF7, 6, 0x12, 0x40, 0x00, 0x7F, 0x00, 0xF7)
ESCAPE = ev(0, 0xF7, 3, 0x90, 60, 100) + ev(0, 0xF7, 4, 0xF0, 0x7E, 0x7F, 0xF7)
ILLEGAL = ev(0, 0xF1, 0x7F) + ev(0, 0xF2, 0x7F, 0x7F) + ev(0, 0xF8) + ev(0, 0xFE)

SEEDS = {
    "format0-scale.mid": smf(0, 96, track(SCALE, END)),
    "format1-tempo.mid": smf(1, 96, track(TEMPO, END), track(SCALE, END)),
    "format2-patterns.mid": smf(2, 96, track(SCALE, END), track(TEMPO, SCALE, END)),
    "smpte.mid": smf(0, 0xE728, track(SCALE, END)),
    "running-status.mid": smf(0, 96, track(RUNNING, END)),
    "chase.mid": smf(1, 480, track(GM_ON, CHASE, SCALE, END), track(CHASE, END)),
    "sysex-packets.mid": smf(0, 96, track(PACKETS, ESCAPE, ILLEGAL, SCALE, END)),
    "no-end-of-track.mid": smf(0, 96, track(SCALE)),
    "rmid.rmi": (lambda data: b"RIFF" + struct.pack("<I", len(data) + 4 + 8 + 10) + b"RMID"
                 + b"LIST" + struct.pack("<I", 1) + b"x\0"
                 + b"data" + struct.pack("<I", len(data)) + data)(smf(0, 96, track(SCALE, END))),
}


def main():
    target = Path(sys.argv[1] if len(sys.argv) > 1 else "midi-seeds")
    target.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (target / name).write_bytes(data)
    print(f"{len(SEEDS)} seeds written to {target}")


if __name__ == "__main__":
    main()
