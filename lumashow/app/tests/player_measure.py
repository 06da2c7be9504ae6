"""Readings of the running player taken from outside it, for the benchmark
(player_bench.py) and the soak (player_soak.py):
  - ScreenPoint: the colour of a few pixels of the X screen, read straight
    from the X server (a few hundred readings a second, each timed);
  - TimedRecording: the sound a null sink played, recorded from its monitor
    with the moment each piece arrived, so that a sample's time is known on
    the same clock as the screen readings;
  - tone_change, quiet_stretches: where the sound changes from one tone to the
    next, and where it falls silent;
  - ProcessTimes, peak_resident_bytes: processor time of a process and of each
    of its threads, and its peak memory, from /proc.
Standard library only (libX11 through ctypes).
"""
import array
import bisect
import ctypes
import ctypes.util
import math
import os
import re
import subprocess
import threading
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class ScreenPoint:
    """Reads pixels of the root window of an X display."""
    _ALL_PLANES = ctypes.c_ulong(0xFFFFFFFFFFFFFFFF)
    _Z_PIXMAP = 2

    def __init__(self, display):
        self._x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x11.XGetImage.restype = ctypes.c_void_p
        self._x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self._x11.XGetPixel.restype = ctypes.c_ulong
        self._x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self._x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._display = self._x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError("cannot open display " + display)
        self._root = self._x11.XDefaultRootWindow(self._display)

    def colour(self, x, y, radius=1):
        """Average (r, g, b) of the square of side 2 * radius + 1 around (x, y)."""
        side = 2 * radius + 1
        image = self._x11.XGetImage(self._display, self._root, x - radius, y - radius, side, side,
                                    self._ALL_PLANES, self._Z_PIXMAP)
        if not image:
            return (0, 0, 0)
        total = [0, 0, 0]
        for dy in range(side):
            for dx in range(side):
                pixel = self._x11.XGetPixel(image, dx, dy)
                total[0] += (pixel >> 16) & 0xFF
                total[1] += (pixel >> 8) & 0xFF
                total[2] += pixel & 0xFF
        self._x11.XDestroyImage(image)
        return tuple(v // (side * side) for v in total)

    def timed_colour(self, x, y):
        """(time, colour): the reading's time is the middle of the X round trip."""
        before = time.monotonic()
        colour = self.colour(x, y)
        return (before + time.monotonic()) / 2, colour

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None


class TimedRecording:
    """Records a sink's monitor (16-bit mono) and notes when each piece
    arrives. The earliest arrival relative to the sample count gives the
    clock of the recording: sample i sounded at start + i / RATE."""
    RATE = 44100

    def __init__(self, sink):
        self._process = subprocess.Popen(
            ["parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--rate=%d" % self.RATE,
             "--channels=1", "--latency-msec=10"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self._data = bytearray()
        self._start = None  # monotonic time of sample 0
        self._arrivals = []  # (monotonic time, samples recorded by then), in order
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        fd = self._process.stdout.fileno()
        while True:
            chunk = os.read(fd, 8192)
            arrived = time.monotonic()
            if not chunk:
                break
            with self._lock:
                self._data += chunk
                self._arrivals.append((arrived, len(self._data) // 2))
                start = arrived - (len(self._data) // 2) / self.RATE
                if self._start is None or start < self._start:
                    self._start = start

    def stop(self):
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(timeout=5)
        self._reader.join(timeout=5)
        self._process.stdout.close()

    def samples(self):
        with self._lock:
            data = array.array("h")
            data.frombytes(bytes(self._data[:len(self._data) // 2 * 2]))
            return data

    def tail(self, count):
        """The last count samples recorded."""
        with self._lock:
            data = array.array("h")
            end = len(self._data) // 2 * 2
            data.frombytes(bytes(self._data[max(0, end - 2 * count):end]))
            return data

    def time_of(self, index):
        """Monotonic time at which sample `index` sounded."""
        return self._start + index / self.RATE

    def local_time_of(self, index, span=2.0):
        """Monotonic time at which sample `index` sounded, from the pieces
        that arrived within `span` seconds of recording after it: never
        earlier than the truth, and unlike time_of not moved earlier by a
        stretch the recording lost before it (its reader overrun on a busy
        machine, which shifts every later sample of time_of)."""
        with self._lock:
            arrivals = self._arrivals
            first = bisect.bisect_left(arrivals, index, key=lambda a: a[1])
            last = bisect.bisect_right(arrivals, index + span * self.RATE, key=lambda a: a[1])
            candidates = [arrived - (count - index) / self.RATE
                          for arrived, count in arrivals[first:max(last, first + 1)]]
        return min(candidates) if candidates else self.time_of(index)


def tone_power(samples, start, count, frequency, rate):
    """Goertzel power of one frequency over samples[start:start + count]."""
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    previous = before = 0.0
    for s in samples[start:start + count]:
        previous, before = s + coefficient * previous - before, previous
    return previous * previous + before * before - coefficient * previous * before


def tone_change(samples, rate, start, end, old_frequency, new_frequency, window_ms=20, step_ms=1):
    """Sample index in [start, end) where the tone turns from old_frequency to
    new_frequency for good: the middle of the first window in which the new
    tone is loud and the stronger, when it stays so for the next 50 ms (a
    drop-out or a stretch of the wrong tone does not count). None when it
    does not happen."""
    window = rate * window_ms // 1000
    step = max(1, rate * step_ms // 1000)
    steady = rate // 20

    def new_wins(position):
        if not loud(samples, position, window):
            return False
        return tone_power(samples, position, window, new_frequency, rate) > 4 * tone_power(
            samples, position, window, old_frequency, rate)

    position = max(0, start - window // 2)
    last = min(len(samples) - window - steady, end - window // 2)
    while position < last:
        if new_wins(position) and all(new_wins(position + k * window) for k in range(1, steady // window + 1)):
            # Back to where the new tone first became the stronger.
            while position - step >= 0 and tone_power(samples, position - step, window, new_frequency,
                                                      rate) > tone_power(samples, position - step, window,
                                                                         old_frequency, rate):
                position -= step
            return position + window // 2
        position += step
    return None


def loud(samples, start, count, threshold=1500.0):
    chunk = samples[start:start + count]
    if not chunk:
        return False
    return math.sqrt(sum(s * s for s in chunk) / len(chunk)) > threshold


def first_loud(samples, rate, window_ms=5):
    window = rate * window_ms // 1000
    for position in range(0, len(samples) - window, window):
        if loud(samples, position, window):
            return position
    return None


def quiet_stretches(samples, rate, window_ms=20, threshold=1500.0):
    """(start seconds, length seconds) of every silent stretch of the recording."""
    window = rate * window_ms // 1000
    stretches = []
    begin = None
    for position in range(0, len(samples) - window + 1, window):
        if loud(samples, position, window, threshold):
            if begin is not None:
                stretches.append((begin / rate, (position - begin) / rate))
                begin = None
        elif begin is None:
            begin = position
    if begin is not None:
        stretches.append((begin / rate, (len(samples) - begin) / rate))
    return stretches


class ProcessTimes:
    """Processor time (user + system) of a Linux process and of each thread."""

    def __init__(self, pid):
        self.pid = pid

    @staticmethod
    def _seconds(stat_path):
        with open(stat_path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime

    def total(self):
        return self._seconds("/proc/%d/stat" % self.pid)

    def threads(self):
        """{thread id: (name, seconds)} of the threads alive now."""
        result = {}
        folder = "/proc/%d/task" % self.pid
        for tid in os.listdir(folder):
            try:
                with open(os.path.join(folder, tid, "comm")) as f:
                    name = f.read().strip()
                result[int(tid)] = (name, self._seconds(os.path.join(folder, tid, "stat")))
            except OSError:
                pass
        return result


def peak_resident_bytes(pid):
    """The largest resident set the process has had (VmHWM), in bytes."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def wineserver_pid(prefix):
    """The Wine server of this prefix (it works in a folder named after the
    prefix's device and inode), or None."""
    info = os.stat(prefix)
    folder = "server-%x-%x" % (info.st_dev, info.st_ino)
    out = subprocess.run(["pgrep", "wineserver"], capture_output=True, text=True)
    for pid in out.stdout.split():
        try:
            if os.path.basename(os.readlink("/proc/%s/cwd" % pid)) == folder:
                return int(pid)
        except OSError:
            pass
    return None


def thread_name(pid, tid, name):
    """A thread's name as the benchmark reports it: the main thread of a
    Windows program under Wine runs its window, the others carry the name
    their program gave them (or the process's name)."""
    return "ui (main thread)" if tid == pid else name


def server_calls(pid, server_pid, seconds):
    """{thread id: Wine server calls per second} of a running process,
    counted for `seconds` with strace: a Wine thread sends every request to
    its server by writing to a pipe whose other end the server holds. strace
    stops the process at every system call while it watches, so the process
    runs slower meanwhile; a count per second of play is what it gives."""
    server_ends = set()
    for fd in os.listdir("/proc/%d/fd" % server_pid):
        try:
            server_ends.add(os.readlink("/proc/%d/fd/%s" % (server_pid, fd)))
        except OSError:
            pass
    started = time.monotonic()
    out = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-f", "-qq", "-e", "trace=write,writev",
                          "-p", str(pid)], capture_output=True, text=True)
    elapsed = max(time.monotonic() - started, 0.001)
    ends = {}
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            ends[int(fd)] = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            pass
    counts = {}
    for line in out.stderr.splitlines():
        match = re.match(r"(?:\[pid\s+(\d+)\] )?writev?\((\d+),", line)
        if match and ends.get(int(match.group(2))) in server_ends:
            tid = int(match.group(1) or pid)
            counts[tid] = counts.get(tid, 0) + 1
    return {tid: count / elapsed for tid, count in counts.items()}
