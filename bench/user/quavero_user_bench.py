#!/usr/bin/python3
"""The player as a user meets it, beside its peers, through one private sound server.

Starts its own PulseAudio server with a null sink, its own X server (Xvfb) with openbox and its
own session bus, gives every program a private home and XDG folders, then plays our player (the
real program, from this build) and a peer into the same server in alternating rounds, and prints
each figure with the peer's figure and the ratio ours / peer (medians over the rounds).

    quavero_user_bench [FIGURE ...] [--rounds N] [--keep]

FIGURE is any of: idle wave-cpu midi-cpu first-sound seek memory open window start-trace
(default: all). start-trace is no comparison: it prints where the player's own start goes.
Sound is taken as the null sink renders it, recorded from its monitor with parec.
"""

import argparse
import array
import collections
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.normpath(os.path.join(HERE, "..", ".."))
PLAYER = os.path.join(BUILD, "src", "app", "quavero")
HELPERS = os.path.join(HERE, "helpers")
RATE = 44100
SINK = "quavero_bench"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# What the player uses without a setting of its own: the system's General MIDI SoundFont.
SOUNDFONTS = ["/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"]

# Level above which the sink's monitor counts as sounding: -60 dBFS in 16-bit samples.
SOUNDING = 33

# Geometry of the main window's client area (its tool row is 32 pixels high, the track bar 33
# below it); the client area is the bottom 85 pixels of the window.
CLIENT_HEIGHT = 85
TRACK_MIDDLE = 32 + 16
TRACK_CLICK_X = 440


def note(text):
    print(text, flush=True)


def median(values):
    return statistics.median(values) if values else float("nan")


def cpu_seconds(pid):
    """User and system CPU of a process (its threads, live or ended), from /proc."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return float("nan")
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def status_kib(pid, key):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def ratio(ours, theirs):
    if theirs is None or ours is None or theirs != theirs or ours != ours or theirs <= 0:
        return "—"
    return f"{ours / theirs:.2f}"


class Session:
    """Private servers and folders; everything started here is stopped by close()."""

    def __init__(self, keep):
        self.keep = keep
        self.folder = tempfile.mkdtemp(prefix="quavero-user-bench-")
        self.processes = []
        for name in ("home", "config", "cache", "data", "runtime", "pulse", "files"):
            os.makedirs(self.path(name), mode=0o700, exist_ok=True)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": os.environ.get("LANG", "C.UTF-8"),
            "HOME": self.path("home"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_RUNTIME_DIR": self.path("runtime"),
        }
        self.start_sound_server()
        self.start_display()
        self.start_session_bus()
        self.env["QT_QPA_PLATFORM"] = "xcb"

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def spawn(self, command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, log=None,
              **options):
        errors = open(self.path(log), "ab") if log else subprocess.DEVNULL
        return subprocess.Popen(command, env=self.env, stdin=stdin, stdout=stdout,
                                stderr=errors, **options)

    def start_sound_server(self):
        socket = self.path("pulse", "native")
        server = self.spawn(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disallow-exit", "--log-target=stderr",
             "-L", f"module-null-sink sink_name={SINK} rate={RATE} channels=2",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={socket}",
             "-L", "module-suspend-on-idle timeout=1"], log="pulseaudio.log")
        self.processes.append(server)
        self.server = server
        self.env["PULSE_SERVER"] = "unix:" + socket
        self.wait_until(lambda: self.quiet_run(["pactl", "info"]), "the sound server")

    def start_display(self):
        reading, writing = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(writing), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"], pass_fds=(writing,),
                                stdout=subprocess.DEVNULL, stderr=open(self.path("xvfb.log"), "ab"))
        os.close(writing)
        self.processes.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(reading, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start; see xvfb.log")
            number += chunk
        os.close(reading)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.processes.append(self.spawn(["openbox"], log="openbox.log"))
        self.wait_until(lambda: self.quiet_run(["wmctrl", "-m"]), "openbox")

    def start_session_bus(self):
        if shutil.which("dbus-daemon") is None:
            return
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--print-address=1"], stdout=subprocess.PIPE, log="dbus.log")
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()

    def quiet_run(self, command):
        return subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def output(self, command):
        return subprocess.run(command, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout

    @staticmethod
    def wait_until(condition, what, timeout=15.0):
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                raise RuntimeError(f"{what} did not come up")
            time.sleep(0.05)

    def sink_state(self):
        for line in self.output(["pactl", "list", "sinks", "short"]).splitlines():
            fields = line.split()
            if len(fields) >= 7 and fields[1] == SINK:
                return fields[6]
        return "?"

    def streams(self):
        """The sink inputs: process id → {corked, buffer, sink latency}."""
        found = {}
        current = {}
        for line in self.output(["pactl", "list", "sink-inputs"]).splitlines():
            line = line.strip()
            if line.startswith("Sink Input #"):
                current = {}
            elif line.startswith("Corked:"):
                current["corked"] = line.split(":", 1)[1].strip()
            elif line.startswith("Buffer Latency:"):
                current["buffer"] = int(line.split()[2]) / 1000
            elif line.startswith("Sink Latency:"):
                current["sink"] = int(line.split()[2]) / 1000
            elif line.startswith("application.process.id"):
                found[int(line.split('"')[1])] = current
        return found

    def wait_for_silent_sink(self, timeout=10.0):
        """Until no stream plays any more (the previous round's player is gone)."""
        deadline = time.monotonic() + timeout
        while self.streams() and time.monotonic() < deadline:
            time.sleep(0.05)

    def close(self):
        for process in reversed(self.processes):
            stop(process)
        if self.keep:
            note(f"(kept {self.folder})")
        else:
            shutil.rmtree(self.folder, ignore_errors=True)


def stop(process, wait=5.0):
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(wait)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Monitor:
    """Records the sink's monitor and tells when sound starts, on the monotonic clock.

    parec asks for 2 ms fragments, which makes the null sink render in blocks of about that
    size. A frame is taken as heard when the read holding it arrived, less the frames after it
    in that read, less how much later that read came than the steadiest read of the last second
    (the sink's clock is the system's, so reads that come late were delayed here, not there).
    A server that rewinds (a cut rewrites what it holds) renders some frames twice; the newest
    read then counts, which can only lengthen a figure, by at most one block."""

    def __init__(self, session):
        self.process = session.spawn(
            ["parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
             "--latency-msec=2", "-d", SINK + ".monitor"], stdout=subprocess.PIPE)
        self.lock = threading.Condition()
        self.frames = 0
        self.recent = collections.deque()  # (arrival, arrival - frames / RATE) of the last second
        self.armed_since = None
        self.heard_at = None
        threading.Thread(target=self.read, daemon=True).start()
        # The sink finishes the block it was rendering before it follows the short fragments.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            time.sleep(0.25)
            with self.lock:
                if self.frames > RATE // 2:
                    break

    def read(self):
        descriptor = self.process.stdout.fileno()
        pending = b""
        while True:
            chunk = os.read(descriptor, 1 << 16)
            arrived = time.monotonic()
            if not chunk:
                return
            pending += chunk
            whole = len(pending) // 4 * 4
            samples = array.array("h", pending[:whole])
            pending = pending[whole:]
            count = len(samples) // 2
            with self.lock:
                self.frames += count
                offset = arrived - self.frames / RATE
                self.recent.append((arrived, offset))
                while self.recent[0][0] < arrived - 1.0:
                    self.recent.popleft()
                lateness = offset - min(entry[1] for entry in self.recent)
                if self.armed_since is None or self.heard_at is not None or not samples or (
                        max(samples) < SOUNDING and min(samples) > -SOUNDING):
                    continue
                for index in range(0, len(samples), 2):
                    if max(abs(samples[index]), abs(samples[index + 1])) < SOUNDING:
                        continue
                    heard = arrived - lateness - (count - index // 2) / RATE
                    if heard >= self.armed_since:
                        self.heard_at = heard
                        self.lock.notify_all()
                        break

    def arm(self, since):
        """Looks for the first sounding frame heard at or after the monotonic time since."""
        with self.lock:
            self.heard_at = None
            self.armed_since = since

    def wait_for_sound(self, timeout):
        """Seconds from the armed time to the first sounding frame, or None."""
        with self.lock:
            since = self.armed_since
            self.lock.wait_for(lambda: self.heard_at is not None, timeout)
            heard, self.armed_since = self.heard_at, None
            return None if heard is None else heard - since

    def close(self):
        stop(self.process)

class WindowProbe:
    """quavero_window_probe: reports maps of top-level windows with their process ids."""

    def __init__(self, session):
        self.process = session.spawn([os.path.join(HELPERS, "quavero_window_probe")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lock = threading.Condition()
        self.maps = []
        if self.process.stdout.readline().strip() != b"ready":
            raise RuntimeError("the window probe did not start")
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            fields = line.decode().split()
            if len(fields) == 4 and fields[0] == "mapped":
                with self.lock:
                    self.maps.append((int(fields[1], 16), int(fields[2]), float(fields[3])))
                    self.lock.notify_all()

    def wait_for_window(self, pid, timeout=20.0):
        """(window id, monotonic time of its map) of the first window of pid."""
        with self.lock:
            found = lambda: next((m for m in self.maps if m[1] == pid), None)
            self.lock.wait_for(lambda: found() is not None, timeout)
            entry = found()
            if entry is None:
                raise RuntimeError(f"no window of process {pid} was mapped")
            return entry[0], entry[2]

    def close(self):
        self.process.stdin.close()
        stop(self.process)


class Bench:
    def __init__(self, session, arguments):
        self.session = session
        self.rounds = arguments.rounds
        self.files = session.path("files")
        self.soundfont = next(os.path.realpath(p) for p in SOUNDFONTS if os.path.exists(p))
        self.gain = arguments.gain or float(subprocess.run(
            [os.path.join(HELPERS, "quavero_bench_files"), "--gain"], stdout=subprocess.PIPE,
            text=True, check=True).stdout)
        # Like for like: fluidsynth writes in pieces as large as those our output asks for.
        self.period = arguments.fluidsynth_period or int(subprocess.run(
            [os.path.join(HELPERS, "quavero_bench_files"), "--request-frames"],
            stdout=subprocess.PIPE, text=True, check=True).stdout)
        self.rows = []
        subprocess.run([os.path.join(HELPERS, "quavero_bench_files"), self.files], check=True)

    def file(self, name):
        return os.path.join(self.files, name)

    def row(self, figure, ours, theirs, peer, unit, goal, fmt="{:.3f}"):
        show = lambda value: "—" if value is None or value != value else fmt.format(value)
        self.rows.append((figure, show(ours), peer, show(theirs), ratio(ours, theirs), unit, goal))
        note(f"  => {figure}: ours {show(ours)} {unit}; {peer} {show(theirs)}; "
             f"ratio {ratio(ours, theirs)}")

    # --- the programs --------------------------------------------------------------------

    def player(self, *arguments):
        return [PLAYER, *arguments]

    def fluidsynth(self, midi_file, shell=False, period=None):
        """fluidsynth playing into the server with dynamic sample loading, at our rate and gain;
        at its own period unless one is given."""
        command = ["fluidsynth", "-a", "pulseaudio", "-n", "-q", "-r", str(RATE),
                   "-g", str(self.gain), "-o", "synth.dynamic-sample-loading=1"]
        if period is not None:
            command += ["-o", f"audio.period-size={period}"]
        if not shell:
            command.append("-i")
        return command + [self.soundfont, midi_file]

    @staticmethod
    def mpv(*arguments):
        return ["mpv", "--no-video", "--no-terminal", "--ao=pulse", *arguments]

    def alternate(self, sides, measure):
        """Runs measure(side) for each side in turn, rounds times, alternating which goes first;
        returns side name → list of results."""
        results = {name: [] for name, _ in sides}
        for round_number in range(self.rounds):
            order = sides if round_number % 2 == 0 else list(reversed(sides))
            for name, side in order:
                results[name].append(measure(side))
                self.session.wait_for_silent_sink()
        return results

    # --- figures -------------------------------------------------------------------------

    def idle(self):
        note("\n== CPU while idle (player + sound server), 5 s each after 2 s of settling")
        cases = [
            ("no file, stopped", self.player()),
            ("a MIDI file open, never played", self.player(self.file("typical.mid"))),
            ("a wave open, never played", self.player(self.file("tone.wav"))),
            ("mpv --pause, a wave", self.mpv("--pause", self.file("tone.wav"))),
        ]

        def measure(command):
            process = self.session.spawn(command, log="programs.log")
            time.sleep(2.0)
            server = self.session.server.pid
            before = cpu_seconds(process.pid), cpu_seconds(server)
            started = time.monotonic()
            time.sleep(5.0)
            elapsed = time.monotonic() - started
            after = cpu_seconds(process.pid), cpu_seconds(server)
            state = self.session.sink_state()
            stream = self.session.streams().get(process.pid)
            stop(process)
            corked = "no stream" if stream is None else "corked " + stream.get("corked", "?")
            return ((after[0] - before[0]) / elapsed * 100, (after[1] - before[1]) / elapsed * 100,
                    state, corked)

        results = self.alternate(cases, measure)
        summary = {}
        for name, runs in results.items():
            program = median([r[0] for r in runs])
            server = median([r[1] for r in runs])
            states = sorted({r[2] for r in runs})
            streams = sorted({r[3] for r in runs})
            summary[name] = program + server
            note(f"  {name:34} program {program:5.2f} %, server {server:5.2f} % of a core; "
                 f"sink {'/'.join(states)}; {'/'.join(streams)}")
        peer = summary["mpv --pause, a wave"]
        for name in list(summary)[:3]:
            self.row(f"CPU idle: {name} (player + server)", summary[name], peer,
                     "mpv --pause", "% of a core", "0; sink suspended as for mpv --pause", "{:.2f}")

    def playback_cpu(self, title, ours, theirs, peer_name, goal, seconds=15.0):
        note(f"\n== {title}: CPU of player + server over {seconds:.0f} s of playback "
             f"(after 3 s), per second of audio")

        def measure(command):
            process = self.session.spawn(command, log="programs.log")
            time.sleep(3.0)
            server = self.session.server.pid
            before = cpu_seconds(process.pid) + cpu_seconds(server)
            started = time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - started
            used = cpu_seconds(process.pid) + cpu_seconds(server) - before
            stream = self.session.streams().get(process.pid, {})
            stop(process)
            return used / elapsed, stream.get("buffer", float("nan"))

        results = self.alternate([("ours", ours), ("peer", theirs)], measure)
        ours_cpu = median([r[0] for r in results["ours"]])
        peer_cpu = median([r[0] for r in results["peer"]])
        note(f"  stream buffer latency (pactl): ours {median([r[1] for r in results['ours']]):.1f}"
             f" ms, {peer_name} {median([r[1] for r in results['peer']]):.1f} ms")
        self.row(title, ours_cpu, peer_cpu, peer_name, "CPU s per s of audio", goal, "{:.4f}")

    def wave_cpu(self):
        self.playback_cpu("wave playback CPU", self.player(self.file("tone.wav"), "/close"),
                          self.mpv(self.file("tone.wav")), "mpv", "≤ mpv")

    def midi_cpu(self):
        self.playback_cpu("MIDI playback CPU", self.player(self.file("typical.mid"), "/close"),
                          self.fluidsynth(self.file("typical.mid"), period=self.period),
                          f"fluidsynth (period {self.period})", "≤ 0.9 × fluidsynth")

    def first_sound(self):
        note("\n== exec → first sound on the sink (warm: each program ran once before)")
        monitor = Monitor(self.session)
        try:
            cases = [
                ("dense MIDI file", "dense.mid", lambda f: self.fluidsynth(f),
                 "fluidsynth (dynamic loading)", "≤ 1.0 × fluidsynth"),
                ("a file using all 128 programs", "all-programs.mid", lambda f: self.fluidsynth(f),
                 "fluidsynth (dynamic loading)", "≤ 1.0 × fluidsynth"),
                ("16-bit wave", "tone.wav", lambda f: ["paplay", f], "paplay", "≤ 2 × paplay"),
            ]
            for title, name, peer, peer_name, goal in cases:
                path = self.file(name)

                def measure(command):
                    self.session.wait_for_silent_sink()
                    time.sleep(0.2)
                    started = time.monotonic()
                    monitor.arm(started)
                    process = self.session.spawn(command, log="programs.log")
                    heard = monitor.wait_for_sound(20.0)
                    stop(process)
                    return float("nan") if heard is None else heard * 1000

                sides = [("ours", self.player(path, "/close")), ("peer", peer(path))]
                for _, command in sides:  # warm the caches
                    measure(command)
                results = self.alternate(sides, measure)
                note(f"  {title}: ours {sorted(round(v, 1) for v in results['ours'])} ms, "
                     f"{peer_name} {sorted(round(v, 1) for v in results['peer'])} ms")
                self.row(f"exec → first sound, {title}", median(results["ours"]),
                         median(results["peer"]), peer_name, "ms", goal, "{:.1f}")
        finally:
            monitor.close()

    def seek(self):
        note("\n== seek as heard: the click on the track bar (or the peer's seek command) → "
             "new sound")
        monitor = Monitor(self.session)
        probe = WindowProbe(self.session)
        self.monitor = monitor
        try:
            self.seek_case(monitor, probe, "wave", "seek.wav", "mpv (IPC seek)", self.mpv_seek)
            self.seek_case(monitor, probe, "MIDI", "seek.mid", "fluidsynth shell (player_seek)",
                           self.fluidsynth_seek)
        finally:
            probe.close()
            monitor.close()

    def seek_case(self, monitor, probe, kind, name, peer_name, peer_seek):
        path = self.file(name)

        def ours(_):
            process = self.session.spawn(self.player(path, "/close"), log="programs.log")
            try:
                window, _ = probe.wait_for_window(process.pid)
                geometry = self.session.output(["xdotool", "getwindowgeometry", "--shell",
                                                str(window)])
                height = int(re.search(r"HEIGHT=(\d+)", geometry).group(1))
                clicker = self.session.spawn(["xdotool", "-"], stdin=subprocess.PIPE)
                clicker.stdin.write(
                    f"mousemove --window {window} {TRACK_CLICK_X} "
                    f"{height - CLIENT_HEIGHT + TRACK_MIDDLE}\n".encode())
                clicker.stdin.flush()
                # The file is silent for 4 s; a page of the track bar is 2 s: from 2.5-3.5 s
                # the click lands in the sounding part.
                time.sleep(3.0)
                started = time.monotonic()
                monitor.arm(started)
                clicker.stdin.write(b"click 1\n")
                clicker.stdin.flush()
                heard = monitor.wait_for_sound(3.0)
                clicker.stdin.close()
                clicker.wait()
                return float("nan") if heard is None else heard * 1000
            finally:
                stop(process)

        results = self.alternate([("ours", ours), ("peer", peer_seek)],
                                 lambda measure: measure(path))
        note(f"  {kind}: ours {sorted(round(v, 1) for v in results['ours'])} ms, "
             f"{peer_name} {sorted(round(v, 1) for v in results['peer'])} ms")
        self.row(f"seek as heard, {kind}", median(results["ours"]), median(results["peer"]),
                 peer_name, "ms", "≤ peer + 5 ms", "{:.1f}")

    def mpv_seek(self, path):
        socket = self.session.path("mpv.socket")
        process = self.session.spawn(self.mpv(f"--input-ipc-server={socket}", path),
                                     log="programs.log")
        monitor_wait = time.monotonic() + 10
        while not os.path.exists(socket) and time.monotonic() < monitor_wait:
            time.sleep(0.02)
        import socket as sockets
        connection = sockets.socket(sockets.AF_UNIX, sockets.SOCK_STREAM)
        connection.connect(socket)
        try:
            time.sleep(3.0)
            target = 5.0 + random.random()
            started = time.monotonic()
            self.monitor.arm(started)
            connection.sendall(f'{{"command": ["seek", {target:.3f}, "absolute"]}}\n'.encode())
            heard = self.monitor.wait_for_sound(3.0)
            return float("nan") if heard is None else heard * 1000
        finally:
            connection.close()
            stop(process)
            if os.path.exists(socket):
                os.unlink(socket)

    def fluidsynth_seek(self, path):
        process = self.session.spawn(self.fluidsynth(path, shell=True), stdin=subprocess.PIPE,
                                     log="programs.log")
        try:
            time.sleep(3.0)
            # A tick is a millisecond; strikes every 10 ms from 4 s: a target anywhere in the
            # grid, as a click lands anywhere.
            target = 5000 + random.randrange(1000)
            started = time.monotonic()
            self.monitor.arm(started)
            process.stdin.write(f"player_seek {target}\n".encode())
            process.stdin.flush()
            heard = self.monitor.wait_for_sound(3.0)
            return float("nan") if heard is None else heard * 1000
        finally:
            process.stdin.close()
            stop(process)

    def memory(self):
        note("\n== resident memory, playing a file that uses all 128 programs to its end "
             "(peak, VmHWM)")

        def measure(command):
            process = self.session.spawn(command, log="programs.log")
            peak = 0
            deadline = time.monotonic() + 30
            while process.poll() is None and time.monotonic() < deadline:
                peak = max(peak, status_kib(process.pid, "VmHWM"))
                time.sleep(0.05)
            stop(process)
            return peak / 1024

        path = self.file("all-programs.mid")
        results = self.alternate([("ours", self.player(path, "/close")),
                                  ("peer", self.fluidsynth(path))], measure)
        self.row("resident memory, 128 programs", median(results["ours"]),
                 median(results["peer"]), "fluidsynth (dynamic loading)", "MiB",
                 "≤ fluidsynth + 35 MiB", "{:.1f}")

    def window(self):
        note("\n== exec → main window mapped (warm), against a plain Qt program with the same "
             "widgets")
        probe = WindowProbe(self.session)
        try:
            def measure(command):
                started = time.monotonic()
                process = self.session.spawn(command, log="programs.log")
                try:
                    _, mapped = probe.wait_for_window(process.pid)
                    return (mapped - started) * 1000
                finally:
                    stop(process)

            sides = [("ours", self.player()),
                     ("peer", [os.path.join(HELPERS, "quavero_reference_window")])]
            for _, command in sides:
                measure(command)
            rounds, self.rounds = self.rounds, max(self.rounds, 10)
            results = self.alternate(sides, measure)
            self.rounds = rounds
            note(f"  ours {sorted(round(v, 1) for v in results['ours'])} ms, reference "
                 f"{sorted(round(v, 1) for v in results['peer'])} ms")
            self.row("exec → main window mapped", median(results["ours"]),
                     median(results["peer"]), "plain Qt, same widgets", "ms", "≤ 1.3 ×",
                     "{:.1f}")
        finally:
            probe.close()

    def start_trace(self):
        note("\n== where exec → main window mapped goes: each program's own start trace "
             "(QUAVERO_START_TRACE), ms since exec, medians")
        probe = WindowProbe(self.session)
        try:
            for name, command in [("ours", self.player()),
                                  ("reference", [os.path.join(HELPERS,
                                                              "quavero_reference_window")])]:
                steps = self.trace_steps(probe, command)
                note(f"  {name}:")
                previous = 0.0
                for step in sorted(steps, key=lambda s: median(steps[s])):
                    at = median(steps[step])
                    note(f"  {at:7.1f} ms  (+{at - previous:5.1f})  {step}")
                    previous = at
        finally:
            probe.close()

    def trace_steps(self, probe, command):
        """Step → ms since exec over the rounds (the first run only warms the caches)."""
        steps = {}
        for round_number in range(max(self.rounds, 10) + 1):
            environment = dict(self.session.env, QUAVERO_START_TRACE="1")
            started = time.monotonic()
            process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                       text=True)
            try:
                _, mapped = probe.wait_for_window(process.pid)
                time.sleep(0.3)
            finally:
                stop(process)
            lines = process.stderr.read().splitlines()
            if round_number == 0:
                continue
            marks = [("exec", started), ("main window mapped (X server)", mapped)]
            for line in lines:
                if line.startswith("quavero start: "):
                    seconds, step = line[len("quavero start: "):].split(" ", 1)
                    marks.append((step, float(seconds)))
            for step, at in marks:
                steps.setdefault(step, []).append((at - started) * 1000)
        return steps

    def open(self):
        note("\n== opening a 10-million-event, 16-track MIDI file (in-process, each side in a "
             "process of its own)")
        subprocess.run([os.path.join(HELPERS, "quavero_bench_files"), self.files,
                        "events-10M-16-tracks.mid"], check=True)
        path = self.file("events-10M-16-tracks.mid")
        size = os.path.getsize(path) / (1 << 20)
        compare = os.path.join(HELPERS, "quavero_open_compare")
        if not os.path.exists(compare):
            note("  (quavero_open_compare is not built)")
            return

        def measure(side):
            out = subprocess.run([compare, side, path], env=self.session.env,
                                 stdout=subprocess.PIPE, text=True, check=True).stdout.split()
            return float(out[0]), float(out[1]) / 1024

        results = self.alternate([("ours", "ours"), ("peer", "fluidsynth")], measure)
        ours_time = median([r[0] for r in results["ours"]])
        peer_time = median([r[0] for r in results["peer"]])
        ours_peak = median([r[1] for r in results["ours"]])
        peer_peak = median([r[1] for r in results["peer"]])
        note(f"  file {size:.1f} MiB; peak resident ours {ours_peak:.0f} MiB "
             f"({ours_peak / size:.1f} × the file), fluidsynth's player {peer_peak:.0f} MiB "
             f"({peer_peak / size:.1f} × the file)")
        self.row("open 10M events, 16 tracks", ours_time, peer_time, "FluidSynth's player", "ms",
                 "≤ 1.0 ×", "{:.0f}")
        self.row("open 10M events: peak memory / file size", ours_peak / size, peer_peak / size,
                 "FluidSynth's player", "× file", "≤ 4 × the file", "{:.1f}")

    def table(self):
        note("\n| figure | ours | peer | peer's figure | ratio | unit | goal |")
        note("|---|---|---|---|---|---|---|")
        for row in self.rows:
            note("| " + " | ".join(row) + " |")


FIGURES = ["idle", "wave-cpu", "midi-cpu", "first-sound", "seek", "memory", "open", "window",
           "start-trace"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("figures", nargs="*", metavar="FIGURE",
                        help="any of: " + " ".join(FIGURES))
    parser.add_argument("--rounds", type=int, default=5, help="pairs of runs (default 5)")
    parser.add_argument("--gain", type=float,
                        help="fluidsynth's gain (default: the synthesizer gain the player uses)")
    parser.add_argument("--fluidsynth-period", type=int,
                        help="fluidsynth's audio.period-size in frames (default: as many as our "
                             "pulse output asks for at a time, at 44100 Hz)")
    parser.add_argument("--keep", action="store_true", help="keep the private folder and logs")
    arguments = parser.parse_args()
    unknown = [figure for figure in arguments.figures if figure not in FIGURES]
    if unknown:
        parser.error("no figure called " + ", ".join(unknown) + "; there are " + " ".join(FIGURES))
    missing = [tool for tool in ("pulseaudio", "pactl", "parec", "paplay", "Xvfb", "openbox",
                                 "wmctrl", "xdotool", "fluidsynth", "mpv")
               if shutil.which(tool) is None]
    if missing:
        sys.exit("quavero_user_bench: missing " + ", ".join(missing) +
                 " (scripts/install-deps.sh bench)")
    if not os.path.exists(PLAYER):
        sys.exit(f"quavero_user_bench: the player is not built ({PLAYER})")
    session = Session(arguments.keep)
    try:
        bench = Bench(session, arguments)
        note(f"SoundFont {bench.soundfont}, gain {bench.gain}; {arguments.rounds} alternating "
             f"rounds; sink {SINK} s16le {RATE} Hz; figures are medians")
        for figure in arguments.figures or FIGURES:
            getattr(bench, figure.replace("-", "_"))()
        bench.table()
    finally:
        session.close()


if __name__ == "__main__":
    main()
