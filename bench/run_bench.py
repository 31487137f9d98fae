#!/usr/bin/env python3
"""Benchmarks vorna's menu against dialog, whiptail and a pre-rendered frame.

Every program runs in a fresh 80 x 25 pseudo-terminal, interleaved (A B C D
A B C D ...). The first complete frame is found by output settling: once the
program's output holds its marker text (the abort entry of the menu), the
frame ends with the last byte before SETTLE seconds of silence. vorna's frame
is that of a scripted run (the message typed as soon as the terminal is in raw
mode, then the preview and the menu); the floor writes a pre-rendered frame
of the same screen with cat. Every program is started through spawn_probe,
so ru_maxrss is the program's own. The table shows medians with min and max,
and the ratio of vorna to each other program. Figures never make it fail.
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
SETTLE = 0.15
IDLE = 3.0
GiB = 1 << 30
MESSAGE = b"Back in 5 minutes"
MENU_MARKER = "Abort"
START_MARKER = "blank line to quit"
SPAWN_PROBE = None  # built from spawn_probe.c at start
MENU_ENTRIES = ["Send to Node 1", "Send to Node 2", "Send to Node 3", "[Esc] to Abort"]


# ---------------------------------------------------------------- the floor


PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(attribute):
    fg, bg = attribute & 0x0F, (attribute >> 4) & 0x07
    fg_code = (90 if fg & 8 else 30) + PC_TO_ANSI[fg & 7]
    return "\x1b[0;%d;%dm" % (fg_code, 40 + PC_TO_ANSI[bg])


def preview_screen():
    """The cells of the typical run: a one-line preview with the menu below."""
    grid = [[(" ", 0x07)] * COLUMNS for _ in range(ROWS)]

    def put(row, column, text, attribute):
        for i, ch in enumerate(text):
            grid[row - 1][column - 1 + i] = (ch, attribute)

    put(1, 1, "─" * 30 + "┤" + "─" * 16 + "├" + "─" * 28, 0x08)
    put(1, 32, "Proposed Message", 0x09)
    put(2, 1, MESSAGE.decode(), 0x03)
    put(3, 1, "─" * 76, 0x08)
    top = 5
    put(top, 28, "╔" + "═" * 23 + "╗", 0x71)
    for i, entry in enumerate(MENU_ENTRIES):
        put(top + 1 + i, 28, "║" + "    %-19s" % entry + "║", 0x71)
    put(top + 5, 28, "╚" + "═" * 10 + "╡VORNA v1.0╞═╝", 0x71)
    put(top + 1, 29, "    %-19s" % MENU_ENTRIES[0], 0x1F)
    return grid


def render(grid):
    """The frame as a careful mirror sends it: clear once, then each row's
    cells with an attribute change only where the attribute changes."""
    out = ["\x1b[?25l", sgr(0x07), "\x1b[H\x1b[2J"]
    current = 0x07
    for r, row in enumerate(grid):
        used = [c for c, cell in enumerate(row) if cell != (" ", 0x07)]
        if not used:
            continue
        out.append("\x1b[%d;%dH" % (r + 1, used[0] + 1))
        for ch, attribute in row[used[0] : used[-1] + 1]:
            if attribute != current:
                out.append(sgr(attribute))
                current = attribute
            out.append(ch)
    out.append("\x1b[0m\x1b[12;1H")
    return "".join(out).encode()


# ------------------------------------------------------- running in a pty


class Run:
    """One program in a fresh pseudo-terminal of 80 x 25."""

    def __init__(self, argv, cwd, env):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        # Kept open so the terminal's modes can be watched from here.
        self.slave = slave
        self.output = bytearray()
        self.last_byte = None
        report_read, report_write = os.pipe()
        self.start = time.monotonic()
        # posix_spawn (vfork) keeps the start cheap; a session leader that
        # opens the pty without O_NOCTTY gets it as its controlling terminal.
        self.helper = os.posix_spawn(
            SPAWN_PROBE,
            [SPAWN_PROBE, "3", cwd] + argv,
            env,
            setsid=True,
            file_actions=[
                (os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                (os.POSIX_SPAWN_DUP2, 0, 1),
                (os.POSIX_SPAWN_DUP2, 0, 2),
                (os.POSIX_SPAWN_DUP2, report_write, 3),
            ],
        )
        os.close(report_write)
        self.report = os.fdopen(report_read)
        self.pid = int(self.report.readline().split()[1])
        self.status = None
        self.maxrss = None

    def read_for(self, seconds):
        """Reads whatever arrives within the next `seconds`; returns the time of the last byte."""
        deadline = time.monotonic() + seconds
        last = None
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return last
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return last
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return last
            if not data:
                return last
            self.output += data
            last = self.last_byte = time.monotonic()

    def exited(self):
        if self.status is not None:
            return True
        pid, _ = os.waitpid(self.helper, os.WNOHANG)
        if pid == 0:
            return False
        self.collect_report()
        return True

    def collect_report(self):
        fields = self.report.readline().split()
        self.status = int(fields[1]) if len(fields) > 3 else -1
        self.maxrss = int(fields[3]) if len(fields) > 3 else None
        self.report.close()

    def wait_frame(self, marker, limit=10.0):
        """Seconds from the start to the last byte of the first complete frame,
        or None when the program ended or timed out without drawing it."""
        deadline = self.start + limit
        while time.monotonic() < deadline:
            if marker in self.output.decode("utf-8", "replace"):
                while self.read_for(SETTLE) is not None:
                    pass
                return self.last_byte - self.start
            if self.exited():
                # What it wrote just before it ended may still wait in the pty.
                self.read_for(0.02)
                if marker in self.output.decode("utf-8", "replace"):
                    return self.last_byte - self.start
                return None
            self.read_for(0.005)
        return None

    def wait_raw_mode(self, limit=5.0):
        """Waits until the program has put its terminal into non-canonical mode,
        so typed bytes reach it unchanged (no CR to LF, no echo)."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if not termios.tcgetattr(self.slave)[3] & termios.ICANON:
                return True
            if self.exited():
                return False
            self.read_for(0.0005)
        return False

    def cpu_seconds(self):
        """The child's CPU time so far, from the scheduler's nanosecond count."""
        try:
            with open("/proc/%d/schedstat" % self.pid) as f:
                return int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            with open("/proc/%d/stat" % self.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def send(self, data):
        os.write(self.master, data)

    def wait_exit(self, limit=5.0):
        """Seconds until the process has ended, polled every 0.5 ms."""
        t0 = time.monotonic()
        while time.monotonic() - t0 < limit:
            if self.exited():
                return time.monotonic() - t0
            self.read_for(0.0005)
        return None

    def finish(self):
        if not self.exited():
            os.kill(self.pid, 9)
            os.waitpid(self.helper, 0)
            self.collect_report()
        os.close(self.master)
        os.close(self.slave)

    def peak_kib(self):
        return self.maxrss


# ------------------------------------------------------------ the programs


def dialog_argv(tool):
    items = []
    for i, entry in enumerate(MENU_ENTRIES, 1):
        items += [str(i), entry]
    return [tool, "--menu", "Destination", "12", "40", "4"] + items


class Program:
    def __init__(self, name, argv, marker, typed=b"", interactive=True):
        self.name, self.argv, self.marker = name, argv, marker
        self.typed, self.interactive = typed, interactive
        self.samples = {key: [] for key, _, _ in METRICS}
        self.note = ""


METRICS = [
    ("frame_ms", "time to first frame", "ms"),
    ("frame_bytes", "bytes for that frame", "B"),
    ("menu_bytes", "bytes, last frame alone", "B"),
    ("idle_cpu_pct", "idle menu CPU, 3 s", "% core"),
    ("idle_bytes", "idle menu bytes, 3 s", "B"),
    ("peak_kib", "peak resident memory", "KiB"),
    ("esc_ms", "Esc to end of process", "ms"),
]


def measure_last_frame(program, workdir, env):
    """vorna's preview and menu frame by itself: the bytes sent after the
    empty line that ends the entry. The peers draw one frame only."""
    run = Run(program.argv, workdir, env)
    try:
        if not run.wait_raw_mode():
            return
        run.send(MESSAGE + b"\r")
        run.wait_frame(MESSAGE.decode())
        before = len(run.output)
        run.send(b"\r")
        if run.wait_frame(program.marker) is not None:
            program.samples["menu_bytes"].append(len(run.output) - before)
    finally:
        run.finish()


def measure(program, workdir, env):
    run = Run(program.argv, workdir, env)
    try:
        if program.typed:
            if run.wait_raw_mode():
                run.send(program.typed)
        frame = run.wait_frame(program.marker)
        s = program.samples
        if frame is None:
            program.note = "no frame seen (ended or timed out)"
            s["frame_bytes"].append(len(run.output))
            return run
        s["frame_ms"].append(frame * 1000)
        s["frame_bytes"].append(len(run.output))
        if not program.typed:
            s["menu_bytes"].append(len(run.output))
        if not program.interactive or run.exited():
            return run
        cpu0, bytes0 = run.cpu_seconds(), len(run.output)
        run.read_for(IDLE)
        if run.exited():
            return run
        s["idle_cpu_pct"].append((run.cpu_seconds() - cpu0) / IDLE * 100)
        s["idle_bytes"].append(len(run.output) - bytes0)
        run.send(b"\x1b")
        took = run.wait_exit()
        if took is not None:
            s["esc_ms"].append(took * 1000)
        return run
    finally:
        run.finish()
        if run.peak_kib() is not None:
            program.samples["peak_kib"].append(run.peak_kib())


def build_spawn_probe(root):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spawn_probe.c")
    binary = os.path.join(root, "spawn_probe")
    for flags in (["-static"], []):
        done = subprocess.run(["cc", "-O2"] + flags + ["-o", binary, source], check=False)
        if done.returncode == 0:
            return binary
    sys.exit("cannot build %s with cc" % source)


# --------------------------------------------------------- append cost


def make_workdir(root):
    os.makedirs(os.path.join(root, "NODES"), exist_ok=True)
    with open(os.path.join(root, "vorna.cfg"), "wb") as f:
        f.write(b"NODES\r\nN\r\n")


def prepare_node_file(path, size):
    """A node file of `size` bytes: sparse, with 200 real bytes at its end,
    already on disk, so that vorna's own fsync is all that is timed."""
    with open(path, "wb") as f:
        if size:
            f.truncate(size - 200)
            f.seek(size - 200)
            f.write(b"x" * 198 + b"\r\n")
        f.flush()
        os.fsync(f.fileno())


def send_message(vorna, workdir, strace=None):
    """One message to node 1 with no terminal (keys from standard input)."""
    argv = [vorna]
    if strace:
        argv = [strace, "-f", "-qq", "-y", "-e", "trace=read,pread64", "-o", "trace.txt"] + argv
    t0 = time.monotonic()
    subprocess.run(
        ["setsid", "-w"] + argv,
        cwd=workdir,
        input=MESSAGE + b"\r\r1",
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        check=False,
    )
    return time.monotonic() - t0


def node_bytes_read(trace_path):
    total = 0
    with open(trace_path) as f:
        for line in f:
            if "NODE1.RA>" in line and "=" in line:
                try:
                    total += max(0, int(line.rsplit("=", 1)[1].split()[0]))
                except ValueError:
                    pass
    return total


def append_cost(vorna, root, runs):
    node = os.path.join(root, "NODES", "NODE1.RA")
    results = {}
    for size in (0, GiB):
        results[size] = {"ms": [], "read": None, "grew": None}
    for _ in range(runs):
        for size in (0, GiB):
            prepare_node_file(node, size)
            took = send_message(vorna, root)
            grew = os.path.getsize(node) - size
            results[size]["grew"] = grew
            if grew > 0:
                results[size]["ms"].append(took * 1000)
    strace = shutil.which("strace")
    for size in (0, GiB):
        if strace and results[size]["grew"]:
            prepare_node_file(node, size)
            send_message(vorna, root, strace)
            results[size]["read"] = node_bytes_read(os.path.join(root, "trace.txt"))
    os.remove(node)
    return results


# ------------------------------------------------------------------ table


def summary(values, unit):
    if not values:
        return "n/a"
    fmt = "%.1f" if unit in ("ms", "% core") else "%.0f"
    med = statistics.median(values)
    return (fmt + " [" + fmt + "-" + fmt + "]") % (med, min(values), max(values))


def ratio(a, b):
    if not a or not b:
        return "n/a"
    mb = statistics.median(b)
    if mb == 0:
        return "n/a"
    return "%.2f" % (statistics.median(a) / mb)


def print_table(programs, runs):
    vorna = programs[0]
    others = programs[1:]
    head = ["metric", "unit"] + [p.name for p in programs] + ["vorna/" + p.name for p in others]
    rows = []
    for key, label, unit in METRICS:
        row = [label, unit] + [summary(p.samples[key], unit) for p in programs]
        row += [ratio(vorna.samples[key], p.samples[key]) for p in others]
        rows.append(row)
    print("\nMedian [min-max] of %d interleaved runs each, 80 x 25 pty:\n" % runs)
    print_markdown(head, rows)
    for p in programs:
        if p.note:
            print("  %s: %s" % (p.name, p.note))


def print_markdown(head, rows):
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def print_append(results, runs):
    print("\nAppend cost, %d runs each, no terminal (setsid, keys on standard input):\n" % runs)
    head = ["node file", "time ms", "bytes read from node file", "ratio to empty"]
    rows = []
    for size, label in ((0, "0 B"), (GiB, "1 GiB sparse, real tail")):
        r = results[size]
        if not r["ms"]:
            rows.append([label, "n/a (nothing appended)", "n/a", "n/a"])
            continue
        read = "n/a" if r["read"] is None else str(r["read"])
        rows.append([label, summary(r["ms"], "ms"), read, ratio(r["ms"], results[0]["ms"])])
    print_markdown(head, rows)


def print_goals():
    print(
        "\nGoals: frame at most half of dialog's time; peak memory at most 2048 KiB;"
        "\nidle under 1 % of a core and 0 bytes after the frame; Esc to exit within 60 ms;"
        "\n1 GiB append within 1.2 x the empty one, reading at most 128 bytes of it."
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vorna", required=True)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    vorna = os.path.abspath(args.vorna)
    global SPAWN_PROBE

    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("ESCDELAY", None)
    with tempfile.TemporaryDirectory(prefix="vorna-bench-") as root:
        make_workdir(root)
        SPAWN_PROBE = build_spawn_probe(root)
        frame_path = os.path.join(root, "frame.bin")
        with open(frame_path, "wb") as f:
            f.write(render(preview_screen()))

        programs = [Program("vorna", [vorna], MENU_MARKER, typed=MESSAGE + b"\r\r")]
        for tool in ("dialog", "whiptail"):
            if shutil.which(tool):
                programs.append(Program(tool, dialog_argv(tool), MENU_MARKER))
        programs.append(Program("floor", ["cat", frame_path], MENU_MARKER, interactive=False))

        # Until the menu exists vorna draws only its start-up screen.
        probe = Run([vorna], root, env)
        if probe.wait_raw_mode():
            probe.send(MESSAGE + b"\r\r")
        if probe.wait_frame(MENU_MARKER, limit=3.0) is None:
            programs[0].marker = START_MARKER
            programs[0].note = "menu not drawn: measured up to the start-up screen"
        probe.finish()

        for i in range(args.runs):
            for program in programs:
                measure(program, root, env)
            if programs[0].marker == MENU_MARKER:
                measure_last_frame(programs[0], root, env)
            sys.stderr.write("\rrun %d/%d" % (i + 1, args.runs))
        sys.stderr.write("\n")
        print_table(programs, args.runs)
        print_append(append_cost(vorna, root, args.runs), args.runs)
        print_goals()


if __name__ == "__main__":
    main()
