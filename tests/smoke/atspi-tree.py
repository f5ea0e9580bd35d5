#!/usr/bin/python3
"""Reads the player's accessible tree over AT-SPI, as a screen reader does, and checks it.

Usage: atspi-tree.py SECONDS PID [--dump]
SECONDS is how long to wait for the player (process PID) to show up on the bus.
Exits 0 when every check passed; prints what it found otherwise.
"""
import os
import sys
import time

import pyatspi

NAMED = {
    # accessible name: AT-SPI role
    "Открыть": pyatspi.ROLE_PUSH_BUTTON,
    "Список файлов": pyatspi.ROLE_COMBO_BOX,
    "Воспроизвести": pyatspi.ROLE_PUSH_BUTTON,
    "Остановить": pyatspi.ROLE_PUSH_BUTTON,
    "Перемотка назад": pyatspi.ROLE_PUSH_BUTTON,
    "Перемотка вперёд": pyatspi.ROLE_PUSH_BUTTON,
    "Выход": pyatspi.ROLE_PUSH_BUTTON,
    "Позиция": pyatspi.ROLE_SLIDER,
    "Текущая позиция": pyatspi.ROLE_LABEL,
    "Длительность": pyatspi.ROLE_LABEL,
}


def running(pid):
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def find_player(deadline, pid):
    while time.monotonic() < deadline and running(pid):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == "quavero":
                for window in app:
                    if window is not None and window.name.endswith("Quavero"):
                        return window
        time.sleep(0.1)
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def main():
    pid = int(sys.argv[2])
    window = find_player(time.monotonic() + float(sys.argv[1]), pid)
    if window is None:
        if running(pid):
            print("FAIL: the player's window did not appear on the accessibility bus")
        else:
            print("FAIL: the player ended before its window appeared")
        return 1
    nodes = list(walk(window))
    if "--dump" in sys.argv:
        for node in nodes:
            print(node.getRoleName(), repr(node.name), repr(node.description))
    by_name = {}
    for node in nodes:
        by_name.setdefault((node.name, node.getRole()), node)
    failures = []
    for name, role in NAMED.items():
        if (name, role) not in by_name:
            found = [n.getRoleName() for n in nodes if n.name == name]
            failures.append(f"no {pyatspi.Role(role).value_nick if hasattr(pyatspi.Role(role), 'value_nick') else role} named «{name}» (found: {found})")
    combo_boxes = [n for n in nodes if n.getRole() == pyatspi.ROLE_COMBO_BOX]
    if len(combo_boxes) != 1:
        failures.append(f"{len(combo_boxes)} combo boxes are shown; only the file list should be")
    track = by_name.get(("Позиция", pyatspi.ROLE_SLIDER))
    if track is not None:
        value = track.queryValue()
        # The opened file is 1.5 s long; the position reads as times, not milliseconds.
        if value.maximumValue != 1500:
            failures.append(f"the track bar's maximum is {value.maximumValue}, not 1500")
        if " из " not in track.description or "1500" in track.description:
            failures.append(f"the track bar reads «{track.description}»")
    length = by_name.get(("Длительность", pyatspi.ROLE_LABEL))
    if length is not None and not length.description:
        failures.append("the length text gives no value")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"ok: {len(nodes)} accessible objects, every control named; the track bar reads "
              f"«{track.description}»")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
