#!/usr/bin/env python3
"""The Windows release archives as a user meets them.

ReleaseArchiveTest packs both archives from the builds' bin folders and
reads them back: the check passes on them and names each fault planted in a
copy (a library of the other architecture, a missing library, a library
that lacks an imported name, a stray file), and the encoder's example builds
against the packed header and library for both architectures.

ReleaseOnWindowsTest unpacks the x86_64 archive into a folder whose path has
spaces inside a fresh Wine prefix, runs the read-me's command lines as they
stand in a command prompt in that folder (amvpack from a folder of pictures,
from a YUV4MPEG2 file and from a stream on its standard input, amvinfo, the
example program), plays the movie made from the pictures with the packed
player from the read-me's command line (pictures seen in screenshots, tones
heard on a null sink of the test's own), and opens the movie made from the
stream through the ".amv" association that the packed player registered,
the way Windows' shell runs it (Wine's start.exe and ShellExecute).

usage: release_test.py --bin BUILD/win64/bin [--i686-bin BUILD/win32/bin] [unittest args]
"""
import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest
import wave
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "lumashow", "app", "tests"))
import release  # noqa: E402
import player_driver as pd  # noqa: E402
import player_e2e_test as e2e  # noqa: E402
from handoff_e2e_test import reg_default  # noqa: E402

BIN = None
I686_BIN = None
WINE32 = "/usr/lib/wine/wine"

# The movies' material: second s is flat colour pd.SECOND_COLOURS[s] with
# the tone pd.second_tone(s).
WIDTH, HEIGHT, FPS, RATE = 160, 120, 10, 22050
PICTURE_SECONDS, STREAM_SECONDS = 6, 5
MOVIE_FOLDER = "My Movie"          # C:\My Movie, as the read-me's examples
INSTALL_FOLDER = "My Programs"     # the archive's Clipdeck folder goes in here


def work_folder(name):
    path = os.path.join(os.path.dirname(BIN), "release-test", name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def pack(arch, bin_dir, folder):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "clipdeck-windows-%s.zip" % arch)
    release.make(arch, bin_dir, path)
    return path


def unpack(archive, folder):
    with zipfile.ZipFile(archive) as z:
        z.extractall(folder)
    return os.path.join(folder, release.TOP)


def readme_commands():
    """The command lines the read-me tells its reader to type (after "> ")."""
    with open(os.path.join(ROOT, release.README[1]), encoding="utf-8") as f:
        return [m.group(1) for m in re.finditer(r"^ +> (.+)$", f.read(), re.M)]


# Material ------------------------------------------------------------------
def write_bmp(path, rgb):
    """A 24-bit bottom-up BMP of one flat colour."""
    stride = (WIDTH * 3 + 3) // 4 * 4
    row = bytes((rgb[2], rgb[1], rgb[0])) * WIDTH + b"\0" * (stride - WIDTH * 3)
    pixels = row * HEIGHT
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def ycbcr(rgb):
    """BT.601 limited-range Y, Cb, Cr of an RGB colour."""
    r, g, b = rgb
    return (round(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
            round(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
            round(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255))


def write_y4m(path, seconds):
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n" % (WIDTH, HEIGHT, FPS))
        for second in range(seconds):
            y, cb, cr = ycbcr(pd.SECOND_COLOURS[second % 8])
            frame = b"FRAME\n" + bytes([y]) * (WIDTH * HEIGHT) + bytes([cb]) * (WIDTH * HEIGHT // 4) + \
                bytes([cr]) * (WIDTH * HEIGHT // 4)
            f.write(frame * FPS)


def write_wav(path, seconds):
    samples = bytearray()
    phase = 0.0
    for second in range(seconds):
        step = 2 * math.pi * pd.second_tone(second) / RATE
        for _ in range(RATE):
            samples += struct.pack("<h", int(9000 * math.sin(phase)))
            phase += step
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(samples))


def with_subsystem(image, subsystem):
    offset = struct.unpack_from("<I", image, 0x3C)[0]
    changed = bytearray(image)
    struct.pack_into("<H", changed, offset + 24 + 68, subsystem)
    return bytes(changed)


class ReleaseArchiveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = work_folder(cls.__name__)
        cls.archives = {"x86_64": pack("x86_64", BIN, cls.work)}
        if I686_BIN:
            cls.archives["i686"] = pack("i686", I686_BIN, cls.work)

    def test_both_archives_hold_the_release_and_pass_their_check(self):
        for arch, archive in self.archives.items():
            with self.subTest(arch=arch):
                self.assertEqual(release.check(arch, archive), [])
                with zipfile.ZipFile(archive) as z:
                    names = z.namelist()
                    readme = z.read("Clipdeck/README.txt")
                for name in ("Clipdeck/lumashow.exe", "Clipdeck/vidsrc.dll", "Clipdeck/skin/xpstyle/theme.ini",
                             "Clipdeck/amvpack.exe", "Clipdeck/amvinfo.exe", "Clipdeck/vidpack.dll",
                             "Clipdeck/encoder/vidpack.h", "Clipdeck/encoder/write_amv.c"):
                    self.assertIn(name, names)
                self.assertIn(b"\r\n  > amvpack --fps 10", readme)
        if "i686" not in self.archives:
            self.skipTest("no i686 build given")
        # The player finds the decoder's functions by name, and callers the
        # encoder's: both architectures export the same names.
        for name in ("vidsrc.dll", "vidpack.dll"):
            exports = []
            for arch, archive in sorted(self.archives.items()):
                folder = unpack(archive, os.path.join(self.work, "exports-" + arch))
                exports.append(release.imports_and_exports(release.ARCHES[arch][2] + "objdump",
                                                           os.path.join(folder, name))[1])
            self.assertTrue(exports[0])
            self.assertEqual(exports[0], exports[1], name)

    def test_packing_the_same_build_again_gives_the_same_bytes(self):
        again = pack("x86_64", BIN, os.path.join(self.work, "again"))
        with open(again, "rb") as a, open(self.archives["x86_64"], "rb") as b:
            self.assertTrue(a.read() == b.read(), "the archive changed between two packings")

    def test_check_names_each_planted_fault(self):
        source = self.archives["x86_64"]
        other = self.archives.get("i686")
        with zipfile.ZipFile(source) as z:
            vidsrc = z.read("Clipdeck/vidsrc.dll")
            player = z.read("Clipdeck/lumashow.exe")
        cases = [
            ("missing encoder", {"Clipdeck/vidpack.dll": None},
             ["missing: Clipdeck/vidpack.dll"]),
            ("encoder without its names", {"Clipdeck/vidpack.dll": vidsrc},
             ["vidpack.dll does not export AmvEncoder, AmvEncoderClose, AmvEncoderInit, AmvHeaderEncoder"]),
            ("stray file", {"Clipdeck/notes.txt": b"x"}, ["unexpected: Clipdeck/notes.txt"]),
            ("console player", {"Clipdeck/lumashow.exe": with_subsystem(player, 3)},
             ["lumashow.exe: subsystem 3, not 2"]),
            ("bare line feeds", {"Clipdeck/README.txt": b"one\ntwo\r\n"},
             ["README.txt has line feeds without carriage returns"]),
        ]
        if other:
            with zipfile.ZipFile(other) as z:
                cases.append(("32-bit decoder", {"Clipdeck/vidsrc.dll": z.read("Clipdeck/vidsrc.dll")},
                              ["vidsrc.dll: PE machine/magic 0x14c/0x10b, not 0x8664/0x20b"]))
        for label, changes, expected in cases:
            with self.subTest(label):
                path = os.path.join(self.work, "faulty.zip")
                with zipfile.ZipFile(source) as z, zipfile.ZipFile(path, "w") as out:
                    for info in z.infolist():
                        if info.filename in changes:
                            continue
                        out.writestr(info, z.read(info))
                    for name, data in changes.items():
                        if data is not None:
                            out.writestr(name, data)
                self.assertEqual(release.check("x86_64", path), expected)

    def test_example_builds_against_the_packed_header_and_library(self):
        # The read-me's gcc line, with the cross compiler of each architecture.
        gcc_line = [c for c in readme_commands() if c.startswith("gcc ")]
        self.assertEqual(len(gcc_line), 1)
        for arch, archive in self.archives.items():
            with self.subTest(arch=arch):
                folder = unpack(archive, os.path.join(self.work, "example-" + arch))
                args = gcc_line[0].replace("\\", "/").split()
                args[0] = release.ARCHES[arch][2] + "gcc"
                out = subprocess.run(args, cwd=folder, capture_output=True, text=True)
                self.assertEqual(out.returncode, 0, out.stderr)
                exe = os.path.join(folder, "write_amv.exe")
                with open(exe, "rb") as f:
                    self.assertEqual(release.pe_machine(f.read()), release.ARCHES[arch][:2])
                imports, _ = release.imports_and_exports(release.ARCHES[arch][2] + "objdump", exe)
                self.assertEqual(imports.get("vidpack.dll"),
                                 {"AmvEncoderInit", "AmvHeaderEncoder", "AmvEncoder", "AmvEncoderClose"})


class ReleaseOnWindowsTest(e2e.PlayerCase):
    @classmethod
    def setUpClass(cls):
        cls.work = work_folder(cls.__name__)
        archive = pack("x86_64", BIN, cls.work)
        # A fresh prefix first; then the archive goes into its drive C:.
        prefix = os.path.join(cls.work, "wineprefix")
        cls.drive_c = os.path.join(prefix, "drive_c")
        program = os.path.join(cls.drive_c, INSTALL_FOLDER, release.TOP)
        cls.session = UnpackedSession(BIN, prefix, cls.work, program_dir=program).start()
        cls.program = unpack(archive, os.path.join(cls.drive_c, INSTALL_FOLDER))
        cls.program_windows = "C:\\%s\\%s" % (INSTALL_FOLDER, release.TOP)
        cls.movies = os.path.join(cls.drive_c, MOVIE_FOLDER)
        os.makedirs(os.path.join(cls.movies, "pictures"))

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()
        subprocess.run([pd.WINESERVER, "-k"], env=cls.session.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def tearDown(self):
        self.close_player()

    def close_player(self):
        # A player started by the shell is not the session's launcher's child.
        if self.session.state().get("found") == "1":
            self.session.probe("post", "0x10", "0", "0")
            pd.wait_for(lambda: self.session.state().get("found") != "1", 15, 0.2)
        self.session.close_player()

    def in_prompt(self, lines, timeout=180):
        """Runs command lines one after another in one command prompt in the
        program folder, stopping at the first that fails; the prompt's
        output, split at each line's start: [(line, output)], and the exit
        status."""
        batch = os.path.join(self.drive_c, "release-steps.bat")
        with open(batch, "w", newline="\r\n") as f:
            f.write('@echo off\ncd /d "%s"\n' % self.program_windows)
            for n, line in enumerate(lines):
                f.write("echo ### %d\n%s\nif errorlevel 1 exit /b 1\n" % (n, line))
        out = subprocess.run([pd.WINE, "cmd", "/c", "C:\\release-steps.bat"], env=self.session.env(),
                             capture_output=True, text=True, timeout=timeout, stdin=subprocess.DEVNULL)
        pieces = re.split(r"^### (\d+)\s*$", out.stdout, flags=re.M)
        outputs = [(lines[int(n)], text) for n, text in zip(pieces[1::2], pieces[2::2])]
        return outputs, out.returncode, out.stdout + out.stderr

    def screen_seconds(self, seconds, name):
        """Second indices the video area shows in screenshots, in order, on
        the movie's first pass: until its last second shows, the picture goes
        back to an earlier second (Repeat is on at a first start, so the list
        plays round again) or the movie's time has passed twice over. Saves
        one screenshot."""
        state = self.session.state()
        x, y = e2e.video_point(state)
        seen, saved = [], False
        end = time.monotonic() + (2 * seconds + 10) * e2e.PATIENCE
        while time.monotonic() < end:
            shot = self.session.screenshot()
            index, distance = pd.nearest_second_colour(shot.average((x - 4, y - 4, x + 4, y + 4)))
            if distance >= 60 or (seen and seen[-1] == index):
                continue
            if seen and index < seen[-1]:
                break
            seen.append(index)
            if len(seen) == 3 and not saved:
                pd.save_picture(shot, os.path.join(self.work, name))
                saved = True
            if index == seconds - 1:
                break
        return seen

    def test_readme_commands_make_movies_that_the_unpacked_player_plays_and_opens(self):
        for second in range(PICTURE_SECONDS):
            for i in range(FPS):
                write_bmp(os.path.join(self.movies, "pictures", "frame%04d.bmp" % (second * FPS + i + 1)),
                          pd.SECOND_COLOURS[second])
        write_wav(os.path.join(self.movies, "sound.wav"), PICTURE_SECONDS)
        write_y4m(os.path.join(self.movies, "clip.y4m"), STREAM_SECONDS)

        # Every command line of the read-me, as it stands, in a command
        # prompt; the compiler line with the cross compiler.
        commands = readme_commands()
        kinds = [c.split()[0] for c in commands]
        self.assertEqual(sorted(set(kinds)), ["amvinfo", "amvpack", "gcc", "lumashow", "type", "write_amv"])
        gcc = [c for c in commands if c.startswith("gcc ")][0].replace("\\", "/").split()
        out = subprocess.run(["x86_64-w64-mingw32-gcc"] + gcc[1:], cwd=self.program, capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        prompt = [c for c in commands if c.split()[0] not in ("gcc", "lumashow")]
        outputs, status, text = self.in_prompt(prompt)
        self.assertEqual(status, 0, text)
        self.assertEqual([line for line, _ in outputs], prompt, text)

        movies = (("holiday.amv", PICTURE_SECONDS), ("clip.amv", STREAM_SECONDS),
                  ("piped.amv", STREAM_SECONDS), ("example.amv", 2))
        outputs, status, text = self.in_prompt(['amvinfo "C:\\%s\\%s"' % (MOVIE_FOLDER, m) for m, _ in movies])
        self.assertEqual(status, 0, text)
        for (movie, seconds), (_, output) in zip(movies, outputs):
            with self.subTest(movie):
                info = {k.strip(): v.strip() for k, v in
                        (line.split(":", 1) for line in output.splitlines() if ":" in line)}
                self.assertEqual(info["duration"].split()[0], "0:00:%02d" % seconds, info)
                if movie != "example.amv":
                    self.assertEqual(info["picture size"], "%d x %d" % (WIDTH, HEIGHT))
                    self.assertEqual(int(info["pictures"]), seconds * FPS)
        parts = os.listdir(os.path.join(self.movies, "parts"))
        self.assertEqual(len([p for p in parts if p.endswith(".bmp")]), PICTURE_SECONDS * FPS)

        # The read-me's player line: the pictures are seen and the tones heard.
        player_line = [c for c in commands if c.startswith("lumashow ")][0]
        state = self.start(player_line[len("lumashow "):])
        self.assertEqual(self.session.rows(state)[0][0], "C:\\%s\\holiday.amv" % MOVIE_FOLDER)
        seen = self.screen_seconds(PICTURE_SECONDS, "holiday.png")
        self.assertGreaterEqual(len(set(seen)), 4, "seconds seen on screen: %s" % seen)
        self.assertEqual(seen, sorted(seen), "pictures out of order: %s" % seen)
        self.session.recording.stop()
        heard = self.heard_seconds()
        self.assertGreaterEqual(len(heard), 4, "seconds heard: %s" % heard)
        firsts = [heard[s] for s in sorted(heard)]
        self.assertEqual(firsts, sorted(firsts), "tones out of order: %s" % heard)
        self.close_player()

        # The association the packed player registered at its start names
        # the unpacked program; the shell's open of the streamed movie runs
        # that command line, and the movie plays.
        exe = pd.windows_path(os.path.join(self.program, "lumashow.exe"))
        self.assertEqual(reg_default(self.session, r"HKCR\.amv"), "amvfile")
        self.assertEqual(reg_default(self.session, r"HKCR\amvfile\Shell\Open\Command"), '"%s" %%1' % exe)
        movie = "C:\\%s\\clip.amv" % MOVIE_FOLDER
        shell = subprocess.Popen([pd.WINE, "explorer", "/desktop=%s,%dx%d" % ((self.session.desktop,)
                                                                             + self.session.desktop_size),
                                  "start", movie], env=self.session.env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        try:
            state = self.session.wait_window(40 * e2e.PATIENCE)
            self.assertTrue(state, "opening the movie through the association started no player")
            # The list of the earlier start is kept; the opened movie joins it.
            kept = "C:\\%s\\holiday.amv" % MOVIE_FOLDER
            self.assertEqual([r[0].lower() for r in self.session.rows(state)], [kept.lower(), movie.lower()])
            seen = self.screen_seconds(STREAM_SECONDS, "clip.png")
            self.assertGreaterEqual(len(set(seen)), 3, "seconds seen on screen: %s" % seen)
            self.assertEqual(seen, sorted(seen), "pictures out of order: %s" % seen)
        finally:
            self.close_player()
            try:
                shell.wait(timeout=20)
            except subprocess.TimeoutExpired:
                shell.kill()

    def heard_seconds(self):
        """{second: start of its first stretch} for each second whose tone
        the null sink played in at least two 100 ms stretches."""
        stretches = {}
        for start, frequency in self.session.recording.loud_windows():
            second = min(range(PICTURE_SECONDS), key=lambda s: abs(pd.second_tone(s) - frequency))
            if abs(pd.second_tone(second) - frequency) < 25:
                stretches.setdefault(second, []).append(start)
        return {s: starts[0] for s, starts in stretches.items() if len(starts) >= 2}

    def test_i686_tools_run_when_32_bit_wine_is_present(self):
        if not I686_BIN:
            self.skipTest("no i686 build given")
        folder = unpack(pack("i686", I686_BIN, self.work), os.path.join(self.work, "i686"))
        if not os.path.exists(WINE32):
            self.skipTest("no 32-bit Wine on this machine")
        for args in (["amvpack.exe", "--help"], ["amvinfo.exe", "--help"]):
            out = subprocess.run([WINE32, os.path.join(folder, args[0])] + args[1:], env=self.session.env(),
                                 capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
            self.assertIn("usage: " + args[0][:-4], out.stdout + out.stderr)


class UnpackedSession(pd.Session):
    """A session whose program folder is the unpacked archive, left as it is."""

    def _install_program(self, repeat):
        pass

    def state(self):
        # The first window of a fresh prefix may keep its thread busy for a
        # while (Wine sets up fonts and sound on first use), and the probe's
        # messages to it wait: such a look counts as "not yet".
        try:
            return super().state()
        except subprocess.TimeoutExpired:
            return {}

    def start(self):
        super().start()
        # Without a sink of its own the player's sound goes to a sink others
        # play into, or nowhere: load it again once before giving up.
        if not self.sink_module:
            out = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + self.sink],
                                 capture_output=True, text=True)
            if out.returncode != 0:
                raise RuntimeError("no null sink of the test's own: " + out.stderr)
            self.sink_module = out.stdout.strip()
        return self


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--i686-bin", default="")
    args, rest = parser.parse_known_args()
    BIN = os.path.abspath(args.bin)
    e2e.BIN = BIN
    if args.i686_bin and os.path.isfile(os.path.join(args.i686_bin, "amvpack.exe")):
        I686_BIN = os.path.abspath(args.i686_bin)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
