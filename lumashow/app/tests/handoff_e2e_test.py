#!/usr/bin/env python3
"""Second starts of the real lumashow.exe and its ".amv" association, under
Wine on a display of their own (see player_driver.py): a second start hands
its movie to the running player and ends, brings a minimized player back,
and many starts at once lose no path; every start registers the program as
the opener of ".amv" files (under the user's classes when the machine's
refuse), and the registered command opens a movie whose path has spaces; a
player that vanishes at the hand-off leaves the second start as the player.

usage: handoff_e2e_test.py --bin BUILD/bin [--prefix WINEPREFIX] [unittest args]
"""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_e2e_test as e2e  # noqa: E402

WM_SYSCOMMAND = 0x0112
SC_MINIMIZE = 0xF020


class SecondStartCase(e2e.PlayerCase):
    def second_start(self, raw_args="", program=None):
        """Runs another lumashow.exe on the player's desktop and waits for it:
        (exit code, milliseconds it ran)."""
        exe = os.path.join(program or self.session.program_dir, "lumashow.exe")
        out = subprocess.run([pd.WINE, os.path.join(self.session.bin_dir, "player_probe.exe"), "launch",
                              pd.windows_path(exe)],
                             env=self.session.env(CLIPDECK_RAW_ARGS=raw_args), capture_output=True, text=True,
                             timeout=60, stdin=subprocess.DEVNULL)
        fields = dict(line.split("=", 1) for line in out.stdout.splitlines() if "=" in line)
        self.assertIn("exit", fields, "the second start did not run: %s %s" % (out.stdout, out.stderr))
        return int(fields["exit"]), int(fields["elapsed_ms"])

    def players(self):
        return [w for w in self.session.windows() if w["title"] == "Clipdeck"]

    def settled_rows(self, count, timeout=10):
        """The playlist once it shows `count` rows and every hand-off before
        now has been taken: a marker movie is handed over last, and the player
        takes hand-offs in order, so once the marker is listed a late extra
        row would be too. The rows without the marker."""
        self.wait_state(lambda s: int(s["list.rows"]) >= count, timeout,
                        "the playlist did not reach %d rows" % count)
        self.markers = getattr(self, "markers", 0) + 1
        marker = pd.windows_path(self.movie("marker %d.amv" % self.markers, 3))
        self.second_start(marker)
        self.wait_state(lambda s: marker in [r[0] for r in self.session.rows(s)], timeout,
                        "the marker movie handed over last never showed")
        return [r for r in self.session.rows() if r[0] != marker]


class PlayerHandOffTest(SecondStartCase):
    def test_second_start_with_a_movie_adds_it_once_and_plays_an_idle_player(self):
        movie = self.movie("handed over movie.amv", 20)
        state = self.start("")
        self.assertEqual(state["list.rows"], "0")

        code, elapsed = self.second_start(pd.windows_path(movie))
        self.assertLess(elapsed, 10000, "the second start took %d ms" % elapsed)
        rows = self.settled_rows(1)
        self.assertEqual([r[0] for r in rows], [pd.windows_path(movie)])
        self.wait_state(self.playing, 10, "the idle player did not start playing the handed-over movie")
        self.assertEqual(len(self.players()), 1, "a second player window opened")

        # The same path again: nothing is added, the player keeps playing.
        code, elapsed = self.second_start(pd.windows_path(movie))
        self.assertLess(elapsed, 10000)
        rows = self.settled_rows(1)
        self.assertEqual([r[0] for r in rows][:1], [pd.windows_path(movie)])
        self.assertNotIn(pd.windows_path(movie), [r[0] for r in rows][1:], "the same path was added twice")
        self.assertTrue(self.playing(self.session.state()))
        self.assertEqual(len(self.players()), 1)

    def test_second_start_without_argument_brings_a_minimized_window_back(self):
        state = self.start("")
        window = self.session.rect(state, "window")
        self.session.probe("post", str(WM_SYSCOMMAND), str(SC_MINIMIZE), "0")
        self.wait_state(lambda s: s["iconic"] == "1", 10, "the window did not minimize")

        code, elapsed = self.second_start("")
        self.assertLess(elapsed, 10000)
        state = self.wait_state(lambda s: s["iconic"] == "0" and s["visible"] == "1", 10,
                                "the minimized window was not restored")
        self.assertEqual(self.session.rect(state, "window"), window)
        self.assertEqual(state["list.rows"], "0")
        self.assertTrue(self.idle(state), "a start without a movie began playing")
        self.assertEqual(len(self.players()), 1)

    def test_ten_second_starts_at_once_queue_every_path_once(self):
        source = self.movie("one of ten.amv", 4)
        paths = []
        for i in range(10):
            path = os.path.join(self.movies, "queued movie %02d.amv" % i)
            shutil.copy(source, path)
            paths.append(path)
        self.start("")
        starts = [subprocess.Popen([pd.WINE, os.path.join(self.session.bin_dir, "player_probe.exe"), "launch",
                                    pd.windows_path(os.path.join(self.session.program_dir, "lumashow.exe"))],
                                   env=self.session.env(CLIPDECK_RAW_ARGS=pd.windows_path(p)),
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                   text=True)
                  for p in paths]
        for start in starts:
            output, _ = start.communicate(timeout=90)
            self.assertIn("exit=", output)
        rows = self.settled_rows(10, 20)
        self.assertEqual(sorted(r[0] for r in rows), sorted(pd.windows_path(p) for p in paths))
        self.assertEqual(len(self.players()), 1)
        self.wait_state(self.playing, 10, "the idle player did not start playing")


    def test_a_player_that_vanishes_at_the_hand_off_leaves_the_second_start_as_the_player(self):
        # A window titled like the player that goes away when the path is
        # handed to it, as a player does that is closing just then.
        movie = self.movie("kept movie.amv", 20)
        session = self.session
        decoy = subprocess.Popen([pd.WINE, "explorer", "/desktop=%s,%dx%d" % ((session.desktop,) + session.desktop_size),
                                  pd.windows_path(os.path.join(session.bin_dir, "player_probe.exe")),
                                  "vanishing-player"],
                                 env=session.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 stdin=subprocess.DEVNULL)
        try:
            decoy_windows = lambda: [w for w in session.windows() if w["class"] == "ClipdeckVanishingPlayer"]
            self.assertTrue(pd.wait_for(decoy_windows, 20 * e2e.PATIENCE, 0.2), "the vanishing window did not come up")

            session.launch(pd.windows_path(movie))
            self.assertTrue(pd.wait_for(lambda: not decoy_windows(), 20 * e2e.PATIENCE, 0.2),
                            "the second start never handed its path over")
            # The second start did not end and lost nothing: it is the player now.
            state = self.wait_state(lambda s: s.get("visible") == "1" and int(s["list.rows"]) >= 1, 20,
                                    "the second start did not become the player")
            self.assertTrue(session.player_running())
            rows = self.settled_rows(1)
            self.assertEqual([r[0] for r in rows], [pd.windows_path(movie)])
            self.wait_state(self.playing, 10, "the movie does not play")
            self.assertEqual(len(self.players()), 1)
        finally:
            # The desktop's launcher ends with the last window on it.
            session.close_player()
            try:
                decoy.wait(timeout=15)
            except subprocess.TimeoutExpired:
                decoy.kill()
                decoy.wait(timeout=5)


def reg_default(session, key):
    """The default value of a registry key as `reg query` shows it, or None."""
    out = subprocess.run([pd.WINE, "reg", "query", key, "/ve"], env=session.env(), capture_output=True,
                         text=True, timeout=60, stdin=subprocess.DEVNULL)
    for line in out.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1] == "REG_SZ":
            return parts[2] if len(parts) == 3 else ""
    return None


class OwnPrefixCase(SecondStartCase):
    """Runs in a Wine prefix of its own, so that the registry it looks at
    holds only what its own players wrote: other groups' players register
    their own folders at every start."""
    program_folder = ("Clipdeck",)  # below the class's work folder
    player_build = None             # a folder of bin/ with another build of lumashow.exe

    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(os.path.dirname(e2e.BIN), "e2e", cls.__name__)
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        program = os.path.join(cls.work, *cls.program_folder)
        prefix = os.path.join(cls.work, "wineprefix")
        cls.session = pd.Session(e2e.BIN, prefix, cls.work, program_dir=program).start()
        if cls.player_build:
            shutil.copy(os.path.join(e2e.BIN, cls.player_build, "lumashow.exe"), os.path.join(program, "lumashow.exe"))
        cls.movies = os.path.join(cls.work, "movies with spaces")
        os.makedirs(cls.movies)

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()
        subprocess.run([pd.WINESERVER, "-k"], env=cls.session.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    @staticmethod
    def expected(program):
        exe = pd.windows_path(os.path.join(program, "lumashow.exe"))
        return ["amvfile", "advance media video", exe + ",0", "Open", '"%s" %%1' % exe]


class PlayerAssociationTest(OwnPrefixCase):
    program_folder = (e2e.LONG_FOLDER, e2e.LONG_FOLDER, "Clipdeck")

    def entries(self):
        return [reg_default(self.session, key) for key in (
            r"HKCR\.amv", r"HKCR\amvfile", r"HKCR\amvfile\DefaultIcon", r"HKCR\amvfile\Shell",
            r"HKCR\amvfile\Shell\Open\Command")]

    def test_every_start_registers_its_own_copy_and_the_command_opens_a_path_with_spaces(self):
        state = self.start("")
        self.assertEqual(self.boxes(), [], "a box came up at start")
        program = self.session.program_dir
        self.assertGreater(len(pd.windows_path(program)), 128)
        self.assertEqual(self.entries(), self.expected(program))
        self.session.close_player()

        # A copy in another folder takes the association over at its start.
        other = os.path.join(self.work, "another copy")
        shutil.rmtree(other, ignore_errors=True)
        shutil.copytree(program, other)
        self.session.program_dir = other
        try:
            self.start("")
            self.assertEqual(self.entries(), self.expected(other))
        finally:
            self.session.close_player()
            self.session.program_dir = program

        # The registered command, with %1 replaced by a movie path with
        # spaces as the shell does, plays that movie.
        movie = self.movie("opened from the shell.amv", 10)
        command = self.entries()[4]
        exe, _, tail = command[1:].partition('" ')
        self.assertEqual(tail, "%1")
        self.assertTrue(os.path.exists(os.path.join(other, "lumashow.exe")))
        self.session.program_dir = other
        try:
            state = self.start(tail.replace("%1", pd.windows_path(movie)))
            self.assertEqual([r[0] for r in self.session.rows(state)], [pd.windows_path(movie)])
            self.wait_state(self.playing, 10, "the movie opened through the association did not play")
        finally:
            self.session.close_player()
            self.session.program_dir = program


class PlayerRefusedClassesTest(OwnPrefixCase):
    """The player built with machine classes that refuse every write, as
    they do for a user without administrator rights."""
    program_folder = ("Clipdeck for one user",)
    player_build = "refused-classes"

    def test_the_entries_go_to_the_users_classes_without_a_box(self):
        # A "failed to reg" box would keep the window from coming up.
        state = self.start("")
        self.assertEqual(self.boxes(), [], "a box came up at start")
        self.assertTrue(self.idle(state))
        keys = [".amv", "amvfile", r"amvfile\DefaultIcon", r"amvfile\Shell", r"amvfile\Shell\Open\Command"]
        self.assertEqual([reg_default(self.session, "HKCU\\Software\\Classes\\" + key) for key in keys],
                         self.expected(self.session.program_dir))
        self.assertEqual([reg_default(self.session, "HKLM\\Software\\Classes\\" + key) for key in keys],
                         [None] * 5, "the machine's classes were written")


if __name__ == "__main__":
    e2e.run_tests()
