"""Drives the real lumashow.exe from outside, the way a user would: it runs
the player under Wine on a virtual display of its own (a Wine virtual
desktop, so Wine draws every frame itself as Windows does), with a null
sound sink of its own whose monitor is recorded, and works it with the
X mouse and keyboard (xdotool) and X drag-and-drop. player_probe.exe reads
the window's geometry and control states from inside Wine and posts the
few messages no input device can produce.

Used by the player's end-to-end tests and by scripts/play. Standard library
only (pictures are read as PPM from ImageMagick's `import`).
"""
import array
import atexit
import contextlib
import math
import os
import shutil
import subprocess
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"

# Colour (r, g, b) and tone of second s of a probe-made movie: s % 8 picks.
SECOND_COLOURS = [(220, 40, 40), (40, 200, 40), (40, 60, 220), (230, 220, 40),
                  (40, 210, 220), (210, 50, 210), (235, 235, 235), (240, 140, 20)]


def frame_grey(frame):
    """Grey level of the lower half of picture `frame` of a second in a
    frame-marked movie (as second_marks.h)."""
    return 30 + 20 * (frame % 10)


def second_tone(second):
    return 400.0 + 100.0 * (second % 8)


def nearest_second_colour(rgb):
    """Index of the second colour closest to rgb and its distance."""
    best = min(range(len(SECOND_COLOURS)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(SECOND_COLOURS[i], rgb)))
    return best, math.sqrt(sum((a - b) ** 2 for a, b in zip(SECOND_COLOURS[best], rgb)))


def windows_path(path):
    """The path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(condition, timeout, interval=0.1):
    """Polls condition() until it returns something true or timeout seconds pass."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            return value
        time.sleep(interval)


class Picture:
    """A screenshot: width, height and RGB bytes."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region_bytes(self, rect):
        left, top, right, bottom = rect
        rows = []
        for y in range(top, bottom):
            i = (y * self.width + left) * 3
            rows.append(self.pixels[i:i + (right - left) * 3])
        return b"".join(rows)

    def average(self, rect):
        data = self.region_bytes(rect)
        n = max(1, len(data) // 3)
        return tuple(sum(data[c::3]) // n for c in range(3))


def read_ppm(data):
    # P6 <w> <h> <max>\n<bytes>
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[pos:pos + width * height * 3])


def read_bmp(path):
    """A 24-bit uncompressed BMP file as a Picture (top row first)."""
    import struct
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack("<I", data[10:14])[0]
    width, height = struct.unpack("<ii", data[18:26])
    bottom_up = height > 0
    height = abs(height)
    stride = (width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for row in range(height):
        source = height - 1 - row if bottom_up else row
        line = data[offset + source * stride:offset + source * stride + width * 3]
        for x in range(width):
            b, g, r = line[x * 3:x * 3 + 3]
            pixels += bytes((r, g, b))
    return Picture(width, height, bytes(pixels))


def read_png(path):
    """An 8-bit RGB or RGBA PNG file (not interlaced) as a Picture: the
    chunks checked, the image data inflated with zlib and its row filters
    undone."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0] != zlib.crc32(kind + body):
            raise ValueError("chunk %r damaged" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("PNG layout %s not read here" % (header,))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    pixels = bytearray()
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                near = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + near) & 255
        for x in range(width):
            pixels += line[x * channels:x * channels + 3]
        previous = line
    return Picture(width, height, bytes(pixels))


def save_picture(picture, path, rect=None):
    """Writes a screenshot (or the part of it inside rect) as PNG."""
    header = b"P6 %d %d 255\n" % (picture.width, picture.height)
    args = ["convert", "ppm:-"]
    if rect:
        left, top, right, bottom = rect
        args += ["-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage"]
    subprocess.run(args + [path], input=header + bytes(picture.pixels), check=True)


def tone_frequency(samples, rate):
    """Dominant frequency of a stretch of 16-bit samples, from its zero crossings."""
    if len(samples) < 2:
        return 0.0
    mean = sum(samples) / len(samples)
    crossings = 0
    previous = samples[0] - mean
    for s in samples[1:]:
        value = s - mean
        if (previous < 0) != (value < 0):
            crossings += 1
        previous = value
    return crossings / 2.0 / (len(samples) / rate)


def rms(samples):
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples))


class Recording:
    """The sound a sink played, recorded from its monitor: the left channel,
    16-bit. The player's mono sound reaches both channels at its own level;
    a mono recording would be the servers' mix of the two, which PipeWire
    makes 3 dB louder than PulseAudio did."""
    RATE = 44100

    def __init__(self, sink, path):
        self.path = path
        with open(path, "wb") as out:
            self.process = subprocess.Popen(
                ["parec", "-d", sink + ".monitor", "--raw", "--format=s16le",
                 "--rate=%d" % self.RATE, "--channels=2", "--latency-msec=20"],
                stdout=out, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)

    def samples(self):
        data = array.array("h")
        with open(self.path, "rb") as f:
            raw = f.read()
        data.frombytes(raw[:len(raw) // 4 * 4])
        return data[0::2]

    def seconds(self):
        return len(self.samples()) / self.RATE

    def loud_windows(self, window_ms=100, threshold=500.0):
        """(start seconds, frequency) of every window_ms stretch louder than threshold."""
        samples = self.samples()
        step = self.RATE * window_ms // 1000
        result = []
        for start in range(0, len(samples) - step + 1, step):
            chunk = samples[start:start + step]
            if rms(chunk) > threshold:
                result.append((start / self.RATE, tone_frequency(chunk, self.RATE)))
        return result

    def write_wav(self, path):
        import wave
        with wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(self.RATE)
            out.writeframes(self.samples().tobytes())


class Session:
    """One virtual display, one null sink and one Wine virtual desktop with
    the player's program folder copied where the test wants it."""

    def __init__(self, bin_dir, prefix, work_dir, program_dir=None, repeat=False,
                 desktop_size=(1024, 768), display=None):
        self.bin_dir = os.path.abspath(bin_dir)
        self.prefix = os.path.abspath(prefix)
        self.work_dir = os.path.abspath(work_dir)
        os.makedirs(self.work_dir, exist_ok=True)
        self.program_dir = os.path.abspath(program_dir or os.path.join(self.work_dir, "program"))
        self.desktop_size = desktop_size
        self.desktop = "clipdeck%d" % os.getpid()
        self.sink = "clipdeck_test_%d_%d" % (os.getpid(), int(time.monotonic() * 1000) % 100000)
        self.sink_module = None
        self.launch_environment = {}  # further variables for the programs launch() starts
        # The player keeps its playlist from one run to the next; a test
        # starts from an empty one unless it asks for the kept list.
        self.keep_list = False
        self.xvfb = None
        self.display = display
        self.launcher = None
        self.recording = None
        self._install_program(repeat)

    # Set-up and tear-down -------------------------------------------------
    def _install_program(self, repeat):
        os.makedirs(self.program_dir, exist_ok=True)
        for name in ("lumashow.exe", "vidsrc.dll"):
            shutil.copy2(os.path.join(self.bin_dir, name), self.program_dir)
        skin = os.path.join(self.program_dir, "skin")
        if os.path.exists(skin):
            shutil.rmtree(skin)
        shutil.copytree(os.path.join(self.bin_dir, "skin"), skin)
        with open(os.path.join(self.program_dir, "playsetup.ini"), "w") as f:
            f.write("[setup]\r\nrepeat=%s\r\nadjust=TRUE\r\n" % ("TRUE" if repeat else "FALSE"))

    def start(self):
        if not self.display:
            self.display = self._start_xvfb()
        env = self.env()
        subprocess.run([WINESERVER, "-p"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        subprocess.run([WINE, "wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        out = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + self.sink],
                             capture_output=True, text=True)
        if out.returncode == 0:
            self.sink_module = out.stdout.strip()
        return self

    def _start_xvfb(self):
        for n in range(150, 260):
            if os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
                continue
            proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % self.desktop_size,
                                     "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            display = ":%d" % n
            ok = wait_for(lambda: proc.poll() is None and subprocess.run(
                ["xdpyinfo"], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL).returncode == 0, 5)
            if ok:
                # Two sessions starting together may both pick this number: the
                # one that loses the server's lock ends at once, but the other
                # server may already answer its xdpyinfo. Only a server that
                # is still ours afterwards counts.
                time.sleep(0.3)
                if proc.poll() is None:
                    self.xvfb = proc
                    return display
            proc.kill()
        raise RuntimeError("no virtual display could be started")

    def stop(self):
        try:
            self.close_player()
        finally:
            self._release()

    def _release(self):
        if self.recording:
            self.recording.stop()
        if self.sink_module:
            subprocess.run(["pactl", "unload-module", self.sink_module], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self.sink_module = None
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
            self.xvfb = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def env(self, **extra):
        env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", DISPLAY=self.display or "",
                   CLIPDECK_DESKTOP=self.desktop, PULSE_SINK=self.sink)
        env.update(extra)
        return env

    # Programs -------------------------------------------------------------
    def probe(self, *args, timeout=20):
        # The output comes back through files, not pipes: a process that Wine
        # starts on the probe's behalf inherits its standard output, and a
        # pipe stays open for as long as that process lives, long after the
        # probe itself has ended.
        command = [WINE, os.path.join(self.bin_dir, "player_probe.exe")] + list(args)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(command, env=self.env(), stdout=out, stderr=err, timeout=timeout,
                                  stdin=subprocess.DEVNULL)
            texts = []
            for f in (out, err):
                f.seek(0)
                texts.append(f.read().decode("utf-8", errors="replace").replace("\r\n", "\n"))
            return subprocess.CompletedProcess(command, done.returncode, *texts)

    def make_movie(self, path, seconds, width=96, height=64, fps=10, length_field=None, rate=None,
                   frame_marks=False):
        """length_field: the packed header field (default: the seconds packed).
        frame_marks: the lower half of picture f of a second is grey frame_grey(f)."""
        args = ["frames-movie" if frame_marks else "movie", windows_path(path), str(seconds), str(width),
                str(height), str(fps)]
        if length_field is not None or rate is not None:
            packed = seconds % 60 | (seconds // 60 % 60) << 8 | (seconds // 3600) << 16
            args.append(str(packed if length_field is None else length_field))
        if rate is not None:
            args.append(str(rate))
        out = self.probe(*args, timeout=60)
        if out.returncode != 0:
            raise RuntimeError("movie not made: " + out.stdout + out.stderr)
        return path

    def launch(self, raw_args="", program=None):
        """Starts the player (or another program of ours, a path) with exactly
        raw_args after its name."""
        if self.recording:
            self.recording.stop()
        if not self.keep_list:
            folder = os.path.dirname(program) if program else self.program_dir
            for name in ("keptlist.m3u8", "keptlist.m3u8.new"):
                with contextlib.suppress(FileNotFoundError):
                    os.remove(os.path.join(folder, name))
        self.recording = Recording(self.sink, os.path.join(self.work_dir, "sound.raw"))
        self.launch_time = time.monotonic()
        self.launch_log = os.path.join(self.work_dir, "launch.txt")
        if os.path.exists(self.launch_log):
            os.remove(self.launch_log)
        self.launcher = subprocess.Popen(
            [WINE, "explorer", "/desktop=%s,%dx%d" % ((self.desktop,) + self.desktop_size),
             windows_path(os.path.join(self.bin_dir, "player_probe.exe")), "launch",
             windows_path(program or os.path.join(self.program_dir, "lumashow.exe"))],
            env=self.env(CLIPDECK_RAW_ARGS=raw_args, CLIPDECK_LAUNCH_LOG=windows_path(self.launch_log),
                         **self.launch_environment),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        return self

    def started_at(self):
        """Wall-clock time (time.time()) at which the player process was created."""
        try:
            with open(self.launch_log) as f:
                return float(f.read().split("=", 1)[1])
        except (OSError, ValueError, IndexError):
            return None

    def player_pid(self):
        """Linux process id of this session's lumashow.exe, or None."""
        return self.program_pid(os.path.join(self.program_dir, "lumashow.exe"))

    @staticmethod
    def program_pid(program):
        """Linux process id of the running Windows program `program` (a path), or None."""
        out = subprocess.run(["pgrep", "-f", os.path.basename(program)], capture_output=True, text=True)
        mine = windows_path(program).encode()
        for pid in out.stdout.split():
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    # The program itself, not a launcher that names it.
                    if f.read().split(b"\0")[0] == mine:
                        return int(pid)
            except OSError:
                pass
        return None

    def player_running(self):
        return self.player_pid() is not None

    def wait_window(self, timeout=30):
        """The player's state once its window is shown (initialised)."""
        return wait_for(lambda: (lambda s: s if s.get("visible") == "1" else None)(self.state()), timeout, 0.1)

    def wait_exit(self, timeout=15):
        return wait_for(lambda: not self.player_running(), timeout, 0.1)

    def close_player(self):
        if self.player_running():
            self.probe("post", "0x10", "0", "0")
            if not self.wait_exit(10):
                pid = self.player_pid()
                if pid:
                    os.kill(pid, 9)
        if self.launcher:
            try:
                self.launcher.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.launcher.kill()
            self.launcher = None

    # Looking ----------------------------------------------------------------
    def state(self):
        out = self.probe("state")
        state = {}
        for line in out.stdout.splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                state[key.strip()] = value.strip()
        return state

    def watch(self, seconds, interval_ms=50, until=None):
        """Samples the player from inside Wine every interval_ms for up to
        `seconds`: a list of dicts with t (ms), pos, play, stop and colour.
        `until(sample)` true ends the watch early."""
        process = subprocess.Popen([WINE, os.path.join(self.bin_dir, "player_probe.exe"), "watch",
                                    str(interval_ms), str(int(seconds * 1000))],
                                   env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   stdin=subprocess.DEVNULL, text=True)
        samples = []
        try:
            for line in process.stdout:
                fields = dict(item.split("=", 1) for item in line.split())
                sample = {"t": int(fields["t"]), "pos": int(fields["pos"]), "play": fields["play"] == "1",
                          "stop": fields["stop"] == "1", "colour": tuple(int(v) for v in fields["colour"].split(","))}
                samples.append(sample)
                if until and until(sample):
                    break
        finally:
            if process.poll() is None:
                process.terminate()
            process.wait(timeout=10)
            process.stdout.close()
        return samples

    @staticmethod
    def rect(state, key):
        return tuple(int(v) for v in state[key].split(","))

    def rows(self, state=None):
        state = state or self.state()
        return [state["row%d" % i].split("|") for i in range(int(state.get("list.rows", "0")))]

    def windows(self):
        out = self.probe("windows")
        result = []
        for line in out.stdout.splitlines():
            if line.startswith("window="):
                cls, title, rect, owner, text = (line[len("window="):].split("|") + [""] * 5)[:5]
                result.append({"class": cls, "title": title, "rect": tuple(int(v) for v in rect.split(",")),
                               "owner": owner, "text": text})
        return result

    def screenshot(self, path=None):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env(), capture_output=True).stdout
        if path:
            subprocess.run(["convert", "ppm:-", path], input=data, env=self.env())
        return read_ppm(data)

    # Acting -----------------------------------------------------------------
    def xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def click(self, x, y, button=1, double=False):
        self.xdotool("mousemove", x, y)
        time.sleep(0.05)
        if double:
            self.xdotool("click", "--repeat", 2, "--delay", 80, button)
        else:
            self.xdotool("click", button)

    def click_centre(self, rect, **kw):
        self.click((rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2, **kw)

    def drag(self, start, end, steps=8):
        self.xdotool("mousemove", start[0], start[1])
        time.sleep(0.05)
        self.xdotool("mousedown", 1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", x, y)
            time.sleep(0.03)
        time.sleep(0.1)
        self.xdotool("mouseup", 1)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", 40, text)

    def drop_files(self, paths, at):
        """Drags the files from an X client onto point `at`, as a file manager does."""
        from xdnd_source import drop_files
        return drop_files(self.display, [os.path.abspath(p) for p in paths], at)


@contextlib.contextmanager
def temporary_folder(prefix="clipdeck-e2e-"):
    path = tempfile.mkdtemp(prefix=prefix)
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


SHARED_PROGRAM_FILES = (".dll", ".exe", ".nls", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".tlb", ".ax", ".com")


def group_prefix(template=None):
    """A Wine prefix of this process's own, gone when the process ends, so
    that no test group sees what another left in its prefix or its Wine
    server, whatever order the runner picks. Made from `template` (a prefix
    already booted) when there is one: its files are linked, not copied, all
    but the registry, which the Wine server rewrites (by a new file and a
    rename, which leaves the template's own untouched). Otherwise Session.start
    boots a new one."""
    if template:
        template = os.path.abspath(template)
    folder = tempfile.mkdtemp(prefix="clipdeck-prefix-")
    prefix = os.path.join(folder, "wineprefix")
    if template and os.path.exists(os.path.join(template, "system.reg")):
        if subprocess.run(["cp", "-al", template, prefix], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            # Only the system's program files stay shared; everything a
            # program or Wine may write in place (registry, .ini files,
            # profiles) becomes a copy of the prefix's own.
            for top, _, names in os.walk(prefix):
                for name in names:
                    path = os.path.join(top, name)
                    if os.path.islink(path) or name.lower().endswith(SHARED_PROGRAM_FILES):
                        continue
                    copy = path + ".copy"
                    shutil.copy2(path, copy)
                    os.replace(copy, path)
        else:
            shutil.rmtree(prefix, ignore_errors=True)

    def remove():
        subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)

    atexit.register(remove)
    return prefix
