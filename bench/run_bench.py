#!/usr/bin/env python3
"""Benchmarks vorna against dialog, whiptail and C floors, action by action.

Every program runs in a fresh 80 x 25 pseudo-terminal, started through
spawn_probe (which reports the moment of exec, the moment of exit and
ru_maxrss), and the runs are interleaved: one run of every program, then the
next round, each round starting one program further on, so that no program
always runs first or always after the same one. A frame is found by its content, never by its exact bytes: once
the output, stripped of escape sequences and blanks, holds the frame's marker
text, the frame ends with the last byte before SETTLE seconds of silence.

vorna's typical run: wait for the start-up screen, type two lines key by key
(each key's echo awaited), an empty line (the preview and the menu), Down,
Enter (the message goes to node 2). The peers run `--inputbox` (the screen
that takes a typed line, like vorna's start-up screen) and `--menu` (the
light bar). The floors are one C program (floor.c), built static and built
dynamically against the shared libraries vorna as packaged needs; it writes
vorna's start-up frame, waits for a key, appends vorna's message bytes to a
node file and syncs it. The table shows medians with min and max. Figures
never make it fail.
"""

import argparse
import fcntl
import mmap
import os
import pty
import re
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

from slow_link import SlowLink

ROWS, COLUMNS = 25, 80
RESIZED_ROWS, RESIZED_COLUMNS = 30, 100
SETTLE = 0.15
KEY_SETTLE = 0.03
IDLE = 3.0
GiB = 1 << 30
LINES = [b"Back in 5 minutes", b"Rebooting the BBS machine"]
START_MARKER = "blank line to quit"
MENU_MARKER = "Abort"
INPUT_PROMPT = "Type your message"
MENU_ENTRIES = ["Send to Node 1", "Send to Node 2", "Send to Node 3", "[Esc] to Abort"]
NODE_HISTORY = (b"x" * 78 + b"\r\n") * 20
SPAWN_PROBE = None  # built from spawn_probe.c at start
PLAIN_TERM = "tmux-256color"  # a description without background-colour erase

# The goals the work aims at, as figures to compare with (never enforced).
LEAST_WHOLE_RUN = 3800
LEAST_FIRST_FRAME = 720
ALL_BLANKS_FRAME = 2609  # the start-up frame that writes every blank


# ------------------------------------------------------- running in a pty

ESCAPE = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()*+-./].|.)|[\x00-\x1f]")


def visible(data):
    """What a frame says: its text without escape sequences, control bytes
    or blanks, so that a writer that skips blanks by moving the cursor is
    recognised as well as one that writes them."""
    text = ESCAPE.sub(b"", bytes(data)).decode("utf-8", "replace")
    return re.sub(r"\s", "", text)


def squeezed(marker):
    return re.sub(r"\s", "", marker)


# What a terminal answers to the queries vorna makes (its cursor style, its
# device attributes), as an xterm with a steady block does.
TERMINAL_ANSWERS = [
    (b"\x1bP$q q\x1b\\", b"\x1bP1$r2 q\x1b\\"),
    (b"\x1b[c", b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"),
]


class Run:
    """One program in a fresh pseudo-terminal of 80 x 25; with `link`
    (baud, lag) behind a slow line, where the terminal also answers the
    program's queries as they reach it."""

    def __init__(self, argv, cwd, env, link=None):
        self.master, slave = pty.openpty()
        self.pty = self.master
        self.link = SlowLink(self.pty, *link) if link else None
        if self.link:
            self.master = self.link.fileno()
        if link and link[0]:
            # The line's speed, as a serial port (or ssh from one) sets it.
            modes = termios.tcgetattr(slave)
            modes[4] = modes[5] = getattr(termios, "B%d" % link[0])
            termios.tcsetattr(slave, termios.TCSANOW, modes)
        self.answered_up_to = 0
        self.resize(ROWS, COLUMNS)
        # Kept open so the terminal's modes can be watched from here.
        self.slave = slave
        self.output = bytearray()
        self.last_byte = None
        report_read, report_write = os.pipe()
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
        fields = {}
        for _ in range(2):
            key, value = self.report.readline().split()
            fields[key] = value
        self.pid = int(fields["pid"])
        self.exec_time = float(fields["exec"])
        self.status = None
        self.maxrss = None
        self.end_time = None
        self.uss_kib = []
        self.hwm_kib = 0

    def resize(self, rows, columns):
        fcntl.ioctl(self.pty, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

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
            if self.link:
                self.answer_queries()

    def answer_queries(self):
        """Answers each query that has reached the terminal, in order, once."""
        while True:
            found = [(self.output.find(q, self.answered_up_to), q, a) for q, a in TERMINAL_ANSWERS]
            found = [f for f in found if f[0] >= 0]
            if not found:
                return
            at, query, answer = min(found)
            self.answered_up_to = at + len(query)
            self.send(answer)

    def settle(self, quiet):
        while self.read_for(quiet) is not None:
            pass
        return self.last_byte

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
        values = dict(zip(fields[::2], fields[1::2]))
        self.status = int(values.get("status", -1))
        self.maxrss = int(values["maxrss"]) if "maxrss" in values else None
        self.end_time = float(values["end"]) if "end" in values else None
        self.report.close()

    def wait_marker(self, marker, since=0, limit=10.0, quiet=SETTLE):
        """The time of the last byte of the first frame after `since` that
        shows `marker`, or None when the program ended or timed out first."""
        wanted = squeezed(marker)
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if wanted in visible(self.output[since:]):
                return self.settle(quiet)
            if self.exited():
                # What it wrote just before it ended may still wait in the pty.
                self.read_for(0.02)
                return self.last_byte if wanted in visible(self.output[since:]) else None
            self.read_for(0.005)
        return None

    def wait_response(self, since, quiet=SETTLE, limit=2.0):
        """Bytes written after `since` once the output has started and gone quiet."""
        deadline = time.monotonic() + limit
        while len(self.output) == since and time.monotonic() < deadline and not self.exited():
            self.read_for(0.005)
        self.settle(quiet)
        return len(self.output) - since

    def unread_input(self):
        """Bytes in the terminal's input queue that no program has read."""
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0]

    def in_raw_mode(self):
        return not termios.tcgetattr(self.slave)[3] & termios.ICANON

    def send(self, data):
        sent = time.monotonic()
        os.write(self.master, data)
        return sent

    def type_keys(self, data):
        """One key at a time, each after the echo of the one before."""
        for i in range(len(data)):
            self.type_at_once(data[i : i + 1], KEY_SETTLE)

    def type_at_once(self, data, quiet=SETTLE):
        before = len(self.output)
        self.send(data)
        self.wait_response(before, quiet)

    def down_key(self):
        # After the keypad-transmit string the terminal sends application cursor keys.
        return b"\x1bOB" if b"\x1b[?1h" in self.output else b"\x1b[B"

    def wakeups(self):
        """Context switches so far: every time the process slept and woke."""
        counts = {}
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                counts[key] = value.strip()
        return int(counts["voluntary_ctxt_switches"]) + int(counts["nonvoluntary_ctxt_switches"])

    def sample_memory(self):
        """Private memory now: pages no other process maps (USS)."""
        try:
            with open("/proc/%d/smaps_rollup" % self.pid) as f:
                fields = dict(re.findall(r"^(\w+):\s+(\d+) kB$", f.read(), re.M))
        except OSError:
            return
        self.uss_kib.append(int(fields.get("Private_Clean", 0)) + int(fields.get("Private_Dirty", 0)))
        # The kernel's summed counters behind ru_maxrss can lag by a few
        # hundred KiB on a machine with many cores; the peak read here cannot.
        with open("/proc/%d/status" % self.pid) as f:
            peak = re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M)
        if peak:
            self.hwm_kib = max(self.hwm_kib, int(peak.group(1)))

    def wait_exit(self, limit=5.0):
        """The moment the process ended, as its probe saw it."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if self.exited():
                self.read_for(0.02)
                return self.end_time
            self.read_for(0.0005)
        return None

    def finish(self):
        if not self.exited():
            os.kill(self.pid, 9)
            os.waitpid(self.helper, 0)
            self.collect_report()
        if self.link:
            self.link.close()
        os.close(self.pty)
        os.close(self.slave)


# ------------------------------------------------------------ the programs

# key, label, unit
METRICS = [
    ("frame_ms", "exec to first frame (vorna: start-up screen)", "ms"),
    ("frame_bytes", "first frame", "B"),
    ("plain_bytes", "first frame, TERM=%s (no bce)" % PLAIN_TERM, "B"),
    ("menu_ms", "exec to first frame of --menu", "ms"),
    ("menu_bytes", "preview + menu frame (peers: --menu frame)", "B"),
    ("resize_bytes", "redraw after a resize to 100 x 30", "B"),
    ("move_bytes", "light-bar move (Down)", "B"),
    ("whole_bytes", "whole typical run", "B"),
    ("idle_wakeups", "idle wake-ups in the menu, %g s" % IDLE, "per s"),
    ("idle_bytes", "bytes written while idle, %g s" % IDLE, "B"),
    ("enter_ms", "Enter in the menu to process end, file synced", "ms"),
    ("uss_kib", "private memory (USS), peak in the menu", "KiB"),
    ("rss_kib", "peak resident memory (RSS)", "KiB"),
]


class Program:
    def __init__(self, name, argv, kind):
        self.name, self.argv, self.kind = name, argv, kind
        self.samples = {key: [] for key, _, _ in METRICS}
        self.notes = set()
        self.first_frame = None
        self.link = None
        self.link_samples = {}  # link name -> key -> samples

    def add(self, key, value):
        if value is not None:
            self.samples[key].append(value)


def prepare_node_file(path):
    """A node file with earlier messages, already on disk, so that the run's
    own append and sync are all that is timed."""
    with open(path, "wb") as f:
        f.write(NODE_HISTORY)
        f.flush()
        os.fsync(f.fileno())


def ms(later, earlier):
    return None if later is None or earlier is None else (later - earlier) * 1000


def finish_run(program, run):
    run.finish()
    program.add("rss_kib", max(run.maxrss or 0, run.hwm_kib) or None)
    if run.uss_kib:
        program.add("uss_kib", max(run.uss_kib))


def first_frame(program, run, marker, keys=("frame_ms", "frame_bytes")):
    """Records the time and the bytes of the program's first frame; False when it never came."""
    shown = run.wait_marker(marker)
    if shown is None:
        program.notes.add("no frame showing %r" % marker)
        return False
    if keys[0]:
        program.add(keys[0], ms(shown, run.exec_time))
    program.add(keys[1], len(run.output))
    program.first_frame = bytes(run.output)
    return True


def reach_menu(program, run, typed):
    """Start-up screen, the two lines, the empty line; True at the menu."""
    if not first_frame(program, run, START_MARKER):
        return False
    if not run.in_raw_mode():
        program.notes.add("start-up screen shown in canonical mode")
        return False
    run.sample_memory()
    for line in LINES:
        typed(line + b"\r")
    before = len(run.output)
    run.send(b"\r")
    if run.wait_marker(MENU_MARKER, since=before) is None:
        program.notes.add("menu not seen")
        return False
    program.add("menu_bytes", len(run.output) - before)
    run.sample_memory()
    return True


def idle_in_menu(program, run):
    woke, written = run.wakeups(), len(run.output)
    run.read_for(IDLE)
    if run.exited():
        return False
    program.add("idle_wakeups", (run.wakeups() - woke) / IDLE)
    program.add("idle_bytes", len(run.output) - written)
    run.sample_memory()
    return True


def move_bar(program, run):
    before = len(run.output)
    run.send(run.down_key())
    program.add("move_bytes", run.wait_response(before))
    run.sample_memory()


def resize_redraw(program, run):
    before = len(run.output)
    run.resize(RESIZED_ROWS, RESIZED_COLUMNS)
    program.add("resize_bytes", run.wait_response(before))


def vorna_typical_run(program, workdir, env):
    """The whole run a sysop makes; returns the bytes it appended to the node file."""
    node = os.path.join(workdir, "NODES", "NODE2.RA")
    prepare_node_file(node)
    run = Run(program.argv, workdir, env)
    try:
        if not reach_menu(program, run, run.type_keys) or not idle_in_menu(program, run):
            return None
        move_bar(program, run)
        pressed = run.send(b"\r")
        ended = run.wait_exit()
        with open(node, "rb") as f:
            appended = f.read()[len(NODE_HISTORY) :]
        if ended is None or run.status != 0 or not appended:
            program.notes.add("the message was not sent")
            return None
        program.add("enter_ms", ms(ended, pressed))
        program.add("whole_bytes", len(run.output))
        return appended
    finally:
        finish_run(program, run)


def vorna_resize_run(program, workdir, env):
    run = Run(program.argv, workdir, env)
    try:
        # Lines typed in one piece: only the redraw is counted here.
        if reach_menu(Program("", [], ""), run, run.type_at_once):
            resize_redraw(program, run)
    finally:
        run.finish()


def vorna_plain_run(program, workdir, env):
    """The start-up screen where blanks cannot be erased in their colour."""
    run = Run(program.argv, workdir, dict(env, TERM=PLAIN_TERM))
    try:
        first_frame(program, run, START_MARKER, (None, "plain_bytes"))
    finally:
        run.finish()


def peer_menu_run(program, workdir, env):
    run = Run(program.argv, workdir, env)
    try:
        if not first_frame(program, run, MENU_MARKER, ("menu_ms", "menu_bytes")):
            return
        run.sample_memory()
        if not idle_in_menu(program, run):
            return
        move_bar(program, run)
        resize_redraw(program, run)
    finally:
        finish_run(program, run)


def peer_input_run(program, workdir, env):
    argv = [program.argv[0], "--inputbox", INPUT_PROMPT, "8", "60"]
    run = Run(argv, workdir, env)
    try:
        first_frame(program, run, INPUT_PROMPT)
    finally:
        run.finish()


def floor_run(program, workdir, env):
    node = os.path.join(workdir, "FLOOR.RA")
    prepare_node_file(node)
    run = Run(program.argv + [node, os.path.join(workdir, "message.bin")], workdir, env)
    try:
        if not first_frame(program, run, START_MARKER):
            return
        run.sample_memory()
        pressed = run.send(b"\r")
        program.add("enter_ms", ms(run.wait_exit(), pressed))
    finally:
        finish_run(program, run)


def dialog_argv(tool):
    items = []
    for i, entry in enumerate(MENU_ENTRIES, 1):
        items += [str(i), entry]
    return [tool, "--menu", "Destination", "12", "40", "4"] + items


# ---------------------------------------------------------- slow links

# name, baud (None: as fast as the pty), lag each way in seconds
LINKS = [("2400 baud", 2400, 0.0), ("9600 baud", 9600, 0.0), ("300 ms lag", None, 0.3)]
# Longer than any pause inside a frame on these lines.
LINK_SETTLE = 0.6
LINK_LIMIT = 60.0
# Twelve moves round the four entries and one on: the bar ends on entry 2,
# so the last frame has something to show.
BURST = 13

LINK_METRICS = [
    ("first_ms", "exec to first screen shown (vorna: start-up screen, peers: --menu)", "ms"),
    ("first_bytes", "first screen", "B"),
    ("menu_ms", "two lines typed ahead to the menu shown", "ms"),
    ("burst_ms", "%d Downs in one write to the final screen" % BURST, "ms"),
    ("burst_bytes", "%d Downs in one write" % BURST, "B"),
    ("enter_ms", "Enter in the menu to the last byte shown", "ms"),
    ("whole_bytes", "whole run", "B"),
    ("unread_bytes", "terminal answers left unread at the end", "B"),
]


def link_add(program, link, key, value):
    if value is not None:
        program.link_samples.setdefault(link[0], {}).setdefault(key, []).append(value)


def link_burst_and_enter(program, link, run):
    """The burst of Downs and the Enter after it, as seen at the far end."""
    before = len(run.output)
    sent = run.send(run.down_key() * BURST)
    link_add(program, link, "burst_bytes", run.wait_response(before, LINK_SETTLE, LINK_LIMIT))
    link_add(program, link, "burst_ms", ms(run.last_byte, sent))
    before = len(run.output)
    sent = run.send(b"\r")
    if run.wait_exit(LINK_LIMIT) is None:
        program.notes.add("%s: did not end after Enter" % link[0])
        return False
    run.settle(LINK_SETTLE)
    if len(run.output) > before:
        link_add(program, link, "enter_ms", ms(run.last_byte, sent))
    link_add(program, link, "whole_bytes", len(run.output))
    link_add(program, link, "unread_bytes", run.unread_input())
    return True


def link_vorna_run(program, link, workdir, env):
    node = os.path.join(workdir, "NODES", "NODE2.RA")
    prepare_node_file(node)
    run = Run(program.argv, workdir, env, link[1:])
    try:
        shown = run.wait_marker(START_MARKER, limit=LINK_LIMIT, quiet=LINK_SETTLE)
        if shown is None:
            program.notes.add("%s: no start-up screen" % link[0])
            return
        link_add(program, link, "first_ms", ms(shown, run.exec_time))
        link_add(program, link, "first_bytes", len(run.output))
        before = len(run.output)
        sent = run.send(LINES[0] + b"\r" + LINES[1] + b"\r\r")
        menu = run.wait_marker(MENU_MARKER, since=before, limit=LINK_LIMIT, quiet=LINK_SETTLE)
        if menu is None:
            program.notes.add("%s: menu not seen" % link[0])
            return
        link_add(program, link, "menu_ms", ms(menu, sent))
        if link_burst_and_enter(program, link, run):
            with open(node, "rb") as f:
                if len(f.read()) <= len(NODE_HISTORY):
                    program.notes.add("%s: the message was not sent" % link[0])
    finally:
        run.finish()


def link_peer_run(program, link, workdir, env):
    run = Run(program.argv, workdir, env, link[1:])
    try:
        shown = run.wait_marker(MENU_MARKER, limit=LINK_LIMIT, quiet=LINK_SETTLE)
        if shown is None:
            program.notes.add("%s: no menu" % link[0])
            return
        link_add(program, link, "first_ms", ms(shown, run.exec_time))
        link_add(program, link, "first_bytes", len(run.output))
        link_burst_and_enter(program, link, run)
    finally:
        run.finish()


def print_link_tables(programs, runs):
    for name, baud, lag in LINKS:
        speed = "%d B/s" % (baud // 10) if baud else "no bandwidth limit"
        print("\nSlow link: %s (%s, %d ms lag each way); median [min-max] of %d runs;"
              " the terminal answers the queries that reach it:\n" % (name, speed, lag * 1000, runs))
        head = ["action", "unit"] + [p.name for p in programs]
        rows = [[label, unit] + [summary(p.link_samples.get(name, {}).get(key, []), unit)
                                 for p in programs]
                for key, label, unit in LINK_METRICS]
        print_markdown(head, rows)


def run_links(vorna, peers, root, env, runs):
    for i in range(runs):
        for link in LINKS:
            for program in rotated([vorna] + peers, i):
                if program is vorna:
                    link_vorna_run(vorna, link, root, env)
                else:
                    link_peer_run(program, link, root, env)
        sys.stderr.write("\rslow-link round %d/%d" % (i + 1, runs))
    sys.stderr.write("\n")


# ------------------------------------------------------------ the helpers


def rotated(items, by):
    """The items in their order, starting `by` places on."""
    by %= len(items)
    return items[by:] + items[:by]


def compile_c(root, name, output, flags):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".c")
    binary = os.path.join(root, output)
    done = subprocess.run(["cc", "-O2", "-o", binary, source] + flags, check=False)
    return binary if done.returncode == 0 else None


def shared_libraries(binary):
    """The libraries a binary names (NEEDED); empty for a static one."""
    done = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=False)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", done.stdout)


def library_paths(binary):
    """The shared libraries a binary loads, its loader included, as files."""
    done = subprocess.run(["ldd", binary], capture_output=True, text=True, check=False)
    return set(re.findall(r"(/\S+) \(0x", done.stdout)) if done.returncode == 0 else set()


class LibraryHolder:
    """Maps every page of the given libraries for as long as it lives. On a
    running system other processes map libc and its neighbours too; a page
    two processes map is shared, not private. Without a holder, a library
    page only the measured program maps would count as private, and its
    private memory would depend on what else happens to run."""

    def __init__(self, binaries):
        self.maps = []
        for path in sorted(set().union(*(library_paths(b) for b in binaries))):
            with open(path, "rb") as f:
                pages = mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ)
            for offset in range(0, len(pages), mmap.PAGESIZE):
                pages[offset]
            self.maps.append(pages)
        self.paths = len(self.maps)


def link_name(binary):
    return "dynamic" if shared_libraries(binary) else "static"


def write_frame_header(root, frame):
    path = os.path.join(root, "frame.h")
    with open(path, "w") as f:
        f.write("static const unsigned char frame[] = {")
        f.write(",".join(str(b) for b in frame))
        f.write("};\n")
    return path


def build_floors(root, frame, libraries):
    header = write_frame_header(root, frame)
    common = ['-DFRAME_HEADER="%s"' % header]
    floors = []
    static = compile_c(root, "floor", "floor-static", ["-static"] + common)
    if static:
        floors.append(("floor-static", static))
    # Loaded and relocated like the packaged program: the same libraries, kept
    # even where the floor calls none of them.
    wanted = [lib for lib in libraries if not lib.startswith("libc.so")]
    linked = ["-Wl,--no-as-needed"] + ["-l:" + lib for lib in wanted]
    dynamic = compile_c(root, "floor", "floor-dynamic", common + linked)
    if dynamic:
        floors.append(("floor-dynamic", dynamic))
    return floors


def capture_typical_run(vorna, root, env):
    """vorna's start-up frame and the bytes its typical run appends."""
    probe = Program("probe", [vorna], "vorna")
    appended = vorna_typical_run(probe, root, env)
    return probe.first_frame, appended, probe.notes


# --------------------------------------------------------- append cost


def make_workdir(root):
    os.makedirs(os.path.join(root, "NODES"), exist_ok=True)
    with open(os.path.join(root, "vorna.cfg"), "wb") as f:
        f.write(b"NODES\r\nN\r\n")


def prepare_sized_node_file(path, size):
    """A node file of `size` bytes: sparse, with 200 real bytes at its end, already on disk."""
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
        input=LINES[0] + b"\r\r1",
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
    results = {size: {"ms": [], "read": None, "grew": None} for size in (0, GiB)}
    for _ in range(runs):
        for size in (0, GiB):
            prepare_sized_node_file(node, size)
            took = send_message(vorna, root)
            grew = os.path.getsize(node) - size
            results[size]["grew"] = grew
            if grew > 0:
                results[size]["ms"].append(took * 1000)
    strace = shutil.which("strace")
    for size in (0, GiB):
        if strace and results[size]["grew"]:
            prepare_sized_node_file(node, size)
            send_message(vorna, root, strace)
            results[size]["read"] = node_bytes_read(os.path.join(root, "trace.txt"))
    os.remove(node)
    return results


# ------------------------------------------------------------------ table


def median(values):
    return statistics.median(values) if values else None


def summary(values, unit):
    if not values:
        return ""
    fmt = {"ms": "%.2f", "per s": "%.1f"}.get(unit, "%.0f")
    if min(values) == max(values):
        return fmt % values[0]
    return (fmt + " [" + fmt + "-" + fmt + "]") % (median(values), min(values), max(values))


def print_markdown(head, rows):
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def print_table(programs, runs, filesystem):
    print(
        "\nMedian [min-max] of %d interleaved runs each, 80 x 25 pty, TERM=xterm-256color,"
        " node files on %s:\n" % (runs, filesystem)
    )
    head = ["action", "unit"] + [p.name for p in programs]
    rows = [[label, unit] + [summary(p.samples[key], unit) for p in programs]
            for key, label, unit in METRICS]
    print_markdown(head, rows)
    for p in programs:
        for note in sorted(p.notes):
            print("  %s: %s" % (p.name, note))


def ratio_text(a, b, goal=None):
    if a is None or not b:
        return "n/a"
    return "%.2f" % (a / b) + (" (goal <= %s)" % goal if goal else "")


# label, vorna's figure, the figure it is compared with ("floor" is the floor
# linked as that vorna is), the goal
BYTE_ACTIONS = [
    ("frame_bytes", "first frame"),
    ("menu_bytes", "menu frame"),
    ("resize_bytes", "resize"),
    ("move_bytes", "light-bar move"),
]
GOALS = (
    [
        ("whole run bytes / %d B least found" % LEAST_WHOLE_RUN, "whole_bytes", LEAST_WHOLE_RUN,
         "1.2, about 4,500 B"),
        ("first frame bytes / %d B least found" % LEAST_FIRST_FRAME, "frame_bytes", LEAST_FIRST_FRAME, "1.2"),
        ("first frame bytes without bce / %d B" % ALL_BLANKS_FRAME, "plain_bytes", ALL_BLANKS_FRAME, "1"),
    ]
    + [("%s bytes / %s's" % (action, peer), key, (peer, key), "1")
       for peer in ("dialog", "whiptail") for key, action in BYTE_ACTIONS]
    + [
        ("Enter to exit / C floor linked the same way", "enter_ms", ("floor", "enter_ms"), "1.3"),
        ("exec to frame / C floor linked the same way", "frame_ms", ("floor", "frame_ms"), "2"),
        ("exec to frame / static C floor", "frame_ms", ("floor-static", "frame_ms"), None),
    ]
    + [("first frame time / %s %s" % (peer, box), "frame_ms", (peer, key), "0.5")
       for peer in ("dialog", "whiptail") for box, key in (("--inputbox", "frame_ms"), ("--menu", "menu_ms"))]
)


def print_goals(vornas, by_name):
    def figure(name, key):
        return median(by_name[name].samples[key]) if name in by_name else None

    def compared(vorna, against):
        if not isinstance(against, tuple):
            return against
        name, key = against
        return figure("floor-" + vorna.link if name == "floor" else name, key)

    print("\nGoal ratios (medians of this run; figures, not checks):\n")
    head = ["ratio"] + [v.name for v in vornas]
    rows = [
        [label] + [ratio_text(figure(v.name, key), compared(v, against), goal) for v in vornas]
        for label, key, against, goal in GOALS
    ]
    rows.append(["idle wake-ups per second (goal 0)"] + [summary(v.samples["idle_wakeups"], "per s") for v in vornas])
    print_markdown(head, rows)


def print_append(results, runs, name):
    print("\nAppend cost of %s, %d runs each, no terminal (setsid, keys on standard input):\n" % (name, runs))
    head = ["node file", "time ms", "bytes read from node file"]
    rows = []
    for size, label in ((0, "0 B"), (GiB, "1 GiB sparse, real tail")):
        r = results[size]
        if not r["ms"]:
            rows.append([label, "n/a (nothing appended)", "n/a"])
            continue
        rows.append([label, summary(r["ms"], "ms"), "n/a" if r["read"] is None else str(r["read"])])
    print_markdown(head, rows)


def filesystem_of(path):
    """The file system's type as the kernel names it in mountinfo, for the
    mount that holds `path`; stat -f goes by the magic number, which ext4
    shares with ext2 and ext3."""
    device = os.stat(path).st_dev
    wanted = "%d:%d" % (os.major(device), os.minor(device))
    try:
        with open("/proc/self/mountinfo") as f:
            for line in f:
                fields = line.split()
                if fields[2] == wanted and "-" in fields:
                    return fields[fields.index("-") + 1]
    except OSError:
        pass
    done = subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True, check=False)
    return done.stdout.strip() or "an unknown file system"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vorna", action="append", required=True,
                        help="a vorna binary; repeat it to measure several builds side by side")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--link-runs", type=int, default=3,
                        help="runs over each slow link (0: none); each takes seconds")
    parser.add_argument("--workdir", default=".",
                        help="where the node files go (not a tmpfs: syncs are timed)")
    args = parser.parse_args()
    global SPAWN_PROBE

    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("ESCDELAY", None)
    os.makedirs(args.workdir, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="vorna-bench-", dir=os.path.abspath(args.workdir)) as root:
        make_workdir(root)
        SPAWN_PROBE = compile_c(root, "spawn_probe", "spawn_probe", ["-static"]) or compile_c(
            root, "spawn_probe", "spawn_probe", []
        )
        if not SPAWN_PROBE:
            sys.exit("cannot build spawn_probe.c with cc")

        vornas = []
        for path in args.vorna:
            binary = os.path.abspath(path)
            name = "vorna-" + link_name(binary)
            while name in [v.name for v in vornas]:
                name += "'"
            vornas.append(Program(name, [binary], "vorna"))
            vornas[-1].link = link_name(binary)

        frame, message, notes = capture_typical_run(vornas[0].argv[0], root, env)
        if frame is None or message is None:
            sys.exit("vorna's typical run did not complete: " + ", ".join(sorted(notes)))
        with open(os.path.join(root, "message.bin"), "wb") as f:
            f.write(message)
        dynamic = next((v for v in vornas if v.link == "dynamic"), None)
        libraries = shared_libraries(dynamic.argv[0]) if dynamic else []

        peers = [Program(tool, dialog_argv(tool), "peer") for tool in ("dialog", "whiptail")
                 if shutil.which(tool)]
        floors = [Program(name, [binary], "floor")
                  for name, binary in build_floors(root, frame, libraries)]
        programs = vornas + peers + floors
        by_name = {p.name: p for p in programs}
        holder = LibraryHolder([shutil.which(p.argv[0]) or p.argv[0] for p in programs])

        for i in range(args.runs):
            for program in rotated(programs, i):
                if program.kind == "vorna":
                    vorna_typical_run(program, root, env)
                    vorna_resize_run(program, root, env)
                    vorna_plain_run(program, root, env)
                elif program.kind == "peer":
                    peer_input_run(program, root, env)
                    peer_menu_run(program, root, env)
                else:
                    floor_run(program, root, env)
            sys.stderr.write("\rround %d/%d" % (i + 1, args.runs))
        sys.stderr.write("\n")

        for v in vornas:
            libraries_of_v = ", ".join(shared_libraries(v.argv[0])) or "no shared libraries"
            print("%s: %s, %s" % (v.name, v.argv[0], libraries_of_v))
        print("floor-dynamic: %s" % (", ".join(libraries) or "libc only"))
        print("shared libraries held mapped by the bench: %d" % holder.paths)
        print_table(programs, args.runs, filesystem_of(root))
        print_goals(vornas, by_name)
        print_append(append_cost(vornas[0].argv[0], root, args.runs), args.runs, vornas[0].name)
        if args.link_runs > 0:
            run_links(vornas[0], peers, root, env, args.link_runs)
            print_link_tables([vornas[0]] + peers, args.link_runs)


if __name__ == "__main__":
    main()
