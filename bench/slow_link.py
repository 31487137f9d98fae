"""A slow or distant line between the terminal and a program's pty.

The proxy reads the pty master as promptly as sshd or a terminal server
would, and hands each direction's bytes on no faster than the line carries
them (baud / 10 bytes a second: a start bit, eight data bits, a stop bit)
and no sooner than `lag` seconds after they went out. The bench talks to
the near end of a socket pair as it would talk to the pty master. A
thread of its own, so the program sees the line's pace whatever the bench
is doing.
"""

import collections
import os
import select
import socket
import threading
import time

# A piece is what the line carries in about this long: bytes trickle in
# as on a real line rather than arriving a frame at a time.
PIECE_SECONDS = 0.01


class Direction:
    """One way along the line: what is on it and when each piece arrives."""

    def __init__(self, source, sink, rate, lag):
        self.source, self.sink = source, sink
        self.rate, self.lag = rate, lag
        self.free_at = 0.0  # when the line has sent everything so far
        self.queue = collections.deque()  # (arrival, bytes)
        self.open = True

    def piece_size(self):
        return max(1, int(self.rate * PIECE_SECONDS)) if self.rate else 1 << 16

    def carry(self, data, now):
        step = self.piece_size()
        for i in range(0, len(data), step):
            piece = data[i : i + step]
            start = max(now, self.free_at)
            self.free_at = start + (len(piece) / self.rate if self.rate else 0.0)
            self.queue.append((self.free_at + self.lag, piece))

    def deliver(self, now):
        while self.queue and self.queue[0][0] <= now:
            _, piece = self.queue.popleft()
            try:
                os.write(self.sink, piece)
            except OSError:
                pass  # the far end has gone: the line drops what it carried

    def next_arrival(self):
        return self.queue[0][0] if self.queue else None


class SlowLink(threading.Thread):
    """`baud` None: as fast as the pty; `lag` in seconds, each way."""

    def __init__(self, master, baud=None, lag=0.0):
        super().__init__(daemon=True)
        self.master = master
        self.near, far = socket.socketpair()
        self.far = far
        rate = baud / 10.0 if baud else None
        self.outward = Direction(master, far.fileno(), rate, lag)  # program -> terminal
        self.inward = Direction(far.fileno(), master, rate, lag)  # terminal -> program
        self.stopping = False
        self.start()

    def fileno(self):
        return self.near.fileno()

    def run(self):
        directions = (self.outward, self.inward)
        while not self.stopping:
            now = time.monotonic()
            for d in directions:
                d.deliver(now)
            arrivals = [a for a in (d.next_arrival() for d in directions) if a is not None]
            timeout = max(0.0, min(arrivals) - now) if arrivals else 0.05
            readable = [d.source for d in directions if d.open]
            if not readable:
                time.sleep(min(timeout, 0.05))
                continue
            ready, _, _ = select.select(readable, [], [], min(timeout, 0.05))
            now = time.monotonic()
            for d in directions:
                if d.source not in ready:
                    continue
                try:
                    data = os.read(d.source, 4096)
                except OSError:
                    data = b""
                if data:
                    d.carry(data, now)
                else:
                    d.open = False  # the program ended (EIO) or the bench closed its end

    def in_flight(self):
        """Bytes still on the line towards the terminal."""
        return bool(self.outward.queue)

    def close(self):
        self.stopping = True
        self.join(timeout=1.0)
        self.near.close()
        self.far.close()
