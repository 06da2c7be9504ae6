#!/usr/bin/env python3
"""The player when a user's files, folders and skin are not what it expects:
the real lumashow.exe under Wine on a display of its own (see
player_driver.py), worked with the X mouse and keyboard. A skin folder that
is missing or damaged, a picture far too large, a listed movie that
vanished, hundreds of files dropped at once, relative paths, a language
file without a window title, a name typed without its extension, names
outside the code page given on a command line, dropped or chosen in the add
dialog, and paths over 255 characters.

usage: robust_e2e_test.py --bin BUILD/bin [--prefix WINEPREFIX] [unittest args]
Screenshots are kept in BUILD/e2e/<group>/.
"""
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_e2e_test as e2e  # noqa: E402

WS_CAPTION = 0x00C00000


def write_mono_bmp(path, width, height):
    """A 1-bit BMP of width x height pixels, grey and white stripes: small on
    disk, however many pixels it claims."""
    stride = (width + 31) // 32 * 4
    row = bytes([0xF0]) * stride
    pixels = row * height
    header_bytes = 14 + 40 + 8
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", header_bytes + len(pixels), 0, 0, header_bytes))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 2))
        f.write(bytes([128, 128, 128, 0, 255, 255, 255, 0]))
        f.write(pixels)


def wide_args(text):
    """Launcher variables for a command line with letters outside the code
    page: its UTF-8 bytes in hex, which the launcher hands over through the
    wide CreateProcessW."""
    return {"CLIPDECK_RAW_ARGS_UTF8HEX": text.encode("utf-8").hex()}


def shown_in_code_page(path):
    """A Windows path as a narrow message shows it on a Western code page."""
    return "".join(c if ord(c) < 128 else "?" for c in pd.windows_path(path))


def dark_pixels(shot, rect, limit=70):
    return e2e.count_pixels(shot, rect, lambda p: max(p) < limit)


class RobustCase(e2e.DialogCase):
    def program_copy(self, name, change):
        """A copy of the program folder whose skin `change(skin_folder)` alters."""
        other = os.path.join(self.work, name)
        if os.path.exists(other):
            shutil.rmtree(other)
        shutil.copytree(self.session.program_dir, other)
        change(os.path.join(other, "skin", "xpstyle"))
        return other

    def start_with_box(self, raw_args, expected_text):
        """Starts the player, answers the one error box it shows at start
        (whose text must be expected_text) and returns its state once the
        window is up."""
        self.session.launch(raw_args)
        box = self.wait_box("Error", 30)
        self.assertEqual(box["text"], expected_text)
        shot = os.path.join(self.work, "box-%d.png" % int(time.monotonic() * 1000))
        self.session.screenshot(shot)
        self.session.key("Return")
        state = self.session.wait_window(30 * e2e.PATIENCE)
        self.assertTrue(state, "the player window did not appear")
        # Every box of the start-up is up once the player has worked through
        # what it sent and posted itself while starting.
        self.assertTrue(self.session.settle(30 * e2e.PATIENCE), "the player does not answer")
        self.assertEqual(self.boxes("Error"), [], "more than one box at start")
        return state

    def assert_controls_inside(self, state):
        """Every control lies inside the window's client area."""
        ox, oy = self.session.rect(state, "client_origin")
        width, height = self.session.rect(state, "client_size")
        for name in ("video", "seek", "play", "pause", "stop", "add", "prev", "next", "list"):
            left, top, right, bottom = self.session.rect(state, name + ".rect")
            self.assertTrue(ox <= left and right <= ox + width and oy <= top and bottom <= oy + height,
                            "%s at %s is outside the client area %s" % (name, (left, top, right, bottom),
                                                                       (ox, oy, ox + width, oy + height)))

    def assert_on_screen(self, state):
        left, top, right, bottom = self.session.rect(state, "window")
        screen_w, screen_h = self.session.desktop_size
        self.assertTrue(right - left <= screen_w and bottom - top <= screen_h,
                        "the window %s is larger than the screen" % ((left, top, right, bottom),))


class PlayerRobustSkinTest(RobustCase):
    def test_without_its_skin_folder_the_player_is_plain_and_usable(self):
        movie = self.movie("twenty seconds.amv", 20)
        program = self.session.program_dir
        other = self.program_copy("no skin", lambda skin: shutil.rmtree(os.path.dirname(skin)))
        theme = pd.windows_path(os.path.join(other, "skin", "xpstyle", "theme.ini"))
        self.session.program_dir = other
        try:
            state = self.start_with_box(pd.windows_path(movie), "Can not open file %s!" % theme)
            self.wait_state(self.settled, 15)
            state = self.session.state()
            shot = self.session.screenshot(os.path.join(self.work, "no-skin.png"))
            # The platform's caption above the client area.
            self.assertTrue(int(state["style"], 16) & WS_CAPTION == WS_CAPTION, state["style"])
            self.assertGreater(self.session.rect(state, "client_origin")[1] - self.session.rect(state, "window")[1], 12)
            self.assert_controls_inside(state)
            # Plain push buttons that show their texts, and a track bar that
            # is not a black bar.
            # (Play is disabled while playing: its text is grey.)
            for name in ("play", "pause", "stop", "add", "prev", "next"):
                self.assertGreater(dark_pixels(shot, self.session.rect(state, name + ".rect"),
                                               180 if name == "play" else 70), 8,
                                   "the %s button shows no text" % name)
            seek = self.session.rect(state, "seek.rect")
            area = (seek[2] - seek[0]) * (seek[3] - seek[1])
            self.assertLess(dark_pixels(shot, seek, 30), area // 4, "the seek bar is a black bar")
            # Worked with the mouse: Stop, then Play again.
            self.session.click_centre(self.session.rect(state, "stop.rect"))
            self.wait_state(self.idle, 10, "Stop did not stop")
            self.session.click_centre(self.session.rect(state, "play.rect"))
            self.wait_state(self.settled, 15, "Play did not play")
            # The property box says its theme is missing, then shows the four lines.
            self.choose_last_menu_item(e2e.video_point(state), 3, lambda: self.boxes("Error"))
            self.assertEqual(self.wait_box("Error")["text"], "Can not open file %s!" % theme)
            self.session.key("Return")
            info = pd.wait_for(lambda: not self.boxes("Error") and self.dialog("Movie property"), 5 * e2e.PATIENCE, 0.2)
            self.assertTrue(info, "the property box did not open")
            self.assertEqual([info["controls"][cid]["text"] for cid in (1052, 1053, 1054, 1055)], [
                "Vedio frames per second:       10",
                "Video size:                    96x64",
                "Audio sample rate:             22050,1 channel",
                "Movie time:                    0:20"])
            time.sleep(0.5)
            self.session.screenshot(os.path.join(self.work, "no-skin-property-box.png"))
            self.session.key("Escape")
            self.assertTrue(pd.wait_for(lambda: not self.dialog("Movie property"), 5 * e2e.PATIENCE, 0.2))
        finally:
            self.session.close_player()
            self.session.program_dir = program

    def test_a_damaged_background_is_named_and_the_window_still_holds_every_control(self):
        def damage(skin):
            with open(os.path.join(skin, "dialog-p.bmp"), "r+b") as f:
                f.seek(2)
                f.write(b"\xff" * 60)  # the headers, garbled
        program = self.session.program_dir
        other = self.program_copy("damaged background", damage)
        background = pd.windows_path(os.path.join(other, "skin", "xpstyle", "dialog-p.bmp"))
        self.session.program_dir = other
        try:
            state = self.start_with_box("", "Can not open file %s!" % background)
            self.session.screenshot(os.path.join(self.work, "damaged-background.png"))
            self.assert_controls_inside(state)
            self.assert_on_screen(state)
            self.assertGreater(int(self.session.rect(state, "list.rect")[3] - self.session.rect(state, "list.rect")[1]),
                               60, "the playlist is squeezed")
        finally:
            self.session.close_player()
            self.session.program_dir = program

    def test_a_background_far_too_large_is_refused_and_a_large_one_keeps_the_window_on_the_screen(self):
        # 8192 x 8192 pixels (8 MB as a 1-bit file, 256 MB once decoded).
        program = self.session.program_dir
        huge = self.program_copy("huge background",
                                 lambda skin: write_mono_bmp(os.path.join(skin, "dialog-p.bmp"), 8192, 8192))
        background = pd.windows_path(os.path.join(huge, "skin", "xpstyle", "dialog-p.bmp"))
        # 1500 x 1200: allowed, but larger than this 1024 x 768 screen.
        large = self.program_copy("large background",
                                  lambda skin: write_mono_bmp(os.path.join(skin, "dialog-p.bmp"), 1500, 1200))
        try:
            self.session.program_dir = huge
            state = self.start_with_box("", "Can not open file %s!" % background)
            self.session.screenshot(os.path.join(self.work, "huge-background.png"))
            self.assert_on_screen(state)
            self.assert_controls_inside(state)
            self.session.close_player()

            self.session.program_dir = large
            state = self.start("")
            self.session.screenshot(os.path.join(self.work, "large-background.png"))
            self.assert_on_screen(state)
            # Its caption's close button is on the screen and closes it.
            time.sleep(0.5)
            self.session.click(*e2e.caption_close_centre(self.session.rect(state, "window"), self.skin("close.bmp")))
            self.assertTrue(self.session.wait_exit(10 * e2e.PATIENCE), "the caption's close button is out of reach")
        finally:
            self.session.close_player()
            self.session.program_dir = program


class PlayerRobustPlaylistTest(RobustCase, e2e.PlaylistCase):
    def test_a_vanished_movie_is_told_once_and_the_others_play(self):
        movies = [self.movie("%s.amv" % name, 30) for name in ("stays one", "goes away", "stays two")]
        doomed = os.path.join(self.movies, "goes away copy.amv")
        shutil.copy(movies[1], doomed)
        movies[1] = doomed
        state = self.start("")
        self.drop(state, movies)
        self.wait_green(0)
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        state = self.wait_state(self.idle, 10, "Stop did not stop")
        os.remove(doomed)

        self.play_into_missing_file(state, doomed)
        # Playing goes on behind the box.
        self.assertTrue(self.playing(self.session.state()), "nothing plays while the box is up")
        self.session.screenshot(os.path.join(self.work, "vanished-box.png"))
        self.session.key("Return")
        self.wait_green(0)
        # Next passes the missing row over.
        self.session.click_centre(self.session.rect(state, "next.rect"))
        self.wait_green(2)
        self.session.screenshot(os.path.join(self.work, "vanished-next.png"))
        # Told once: Play again shows no box.
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        self.wait_state(self.idle, 10, "Stop did not stop")
        self.session.click_centre(self.session.rect(state, "play.rect"))
        self.wait_green(0)
        self.assertEqual(self.boxes("Error"), [], "the missing movie was told about twice")

    def test_files_that_are_no_movies_are_named_in_one_notice(self):
        movie = self.movie("a real movie.amv", 30)
        noise = []
        for i in range(3):
            path = os.path.join(self.movies, "random bytes %d.amv" % i)
            with open(path, "wb") as f:
                f.write(os.urandom(4000))
            noise.append(path)
        state = self.start("")
        self.drop(state, [noise[0], movie, noise[1], noise[2]])
        notice = self.wait_box("Warning")
        # (The probe gives a box's text on one line: its line breaks as blanks.)
        self.assertEqual(notice["text"], "Not AMV movies, left out: " + " ".join(pd.windows_path(p) for p in noise))
        self.assertEqual(len(self.boxes()), 1, "more than one box for one drop")
        self.session.screenshot(os.path.join(self.work, "left-out-notice.png"))
        self.assertTrue(self.playing(self.session.state()), "the movie of the drop does not play")
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not self.boxes("Warning"), 5 * e2e.PATIENCE, 0.2))
        self.assertEqual([r[0] for r in self.session.rows()], [pd.windows_path(movie)])

    def test_a_dropped_movie_named_outside_the_code_page_plays(self):
        source = self.movie("plain name.amv", 30)
        named = os.path.join(self.movies, "\u0424\u0438\u043b\u044c\u043c \u96fb\u5f71.amv")
        shutil.copy(source, named)
        state = self.start("")
        self.drop(state, [named])
        state = self.wait_state(lambda s: s["list.rows"] == "1", 10, "the movie was not listed")
        self.assertEqual(self.boxes(), [], "a box instead of the movie")
        self.wait_green(0)
        self.session.screenshot(os.path.join(self.work, "named-outside-code-page.png"))
        # Listed by the short form of its name, which the narrow file functions open.
        row = self.session.rows(state)[0][0]
        self.assertTrue(row.startswith(pd.windows_path(self.movies)[:20]) and "~" in row, row)

    def test_a_drop_refuses_long_paths_and_names_without_a_short_form_in_one_notice(self):
        movie = self.movie("a real movie.amv", 30)
        noise = os.path.join(self.movies, "random bytes.amv")
        with open(noise, "wb") as f:
            f.write(os.urandom(4000))
        # A movie 256 characters long, which the narrow file functions would
        # still open, and one far past MAX_PATH.
        long_paths = []
        for length in (256, 300):
            folder = os.path.join(self.work, "deep %d" % length)
            os.makedirs(folder, exist_ok=True)
            name = "m" * (length - len(pd.windows_path(folder)) - 5) + ".amv"
            long_paths.append(os.path.join(folder, name))
            shutil.copy(movie, long_paths[-1])
            self.assertEqual(len(pd.windows_path(long_paths[-1])), length)
        # Not there to be asked for a short name (it went between the drag and the drop).
        missing = os.path.join(self.movies, "\u041d\u0435\u0442 \u0444\u0438\u043b\u044c\u043c\u0430.amv")
        state = self.start("")
        self.drop(state, [long_paths[0], noise, missing, movie, long_paths[1]])
        notice = self.wait_box("Warning")
        # (The probe gives a box's text on one line: its line breaks as blanks.)
        self.assertEqual(notice["text"], "Not AMV movies, left out: " + pd.windows_path(noise) + "  "
                         "Paths over 255 characters, left out: " + " ".join(pd.windows_path(p) for p in long_paths)
                         + "  No short name for a name the system code page lacks, left out: "
                         + shown_in_code_page(missing))
        self.assertEqual(len(self.boxes()), 1, "more than one box for one drop")
        self.session.screenshot(os.path.join(self.work, "drop-refused-paths.png"))
        self.assertTrue(self.playing(self.session.state()), "the movie of the drop does not play")
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not self.boxes("Warning"), 5 * e2e.PATIENCE, 0.2))
        self.assertEqual([r[0] for r in self.session.rows()], [pd.windows_path(movie)])

    def test_listed_files_with_nothing_to_play_are_named_in_one_notice(self):
        first = self.movie("first two seconds.amv", 2)
        last = self.movie("last movie.amv", 30)
        with open(first, "rb") as f:
            data = f.read()
        movi = data.index(b"movi") + 4
        header_only = os.path.join(self.movies, "header only.amv")
        with open(header_only, "wb") as f:
            f.write(data[:movi])
        junk = os.path.join(self.movies, "junk chunks.amv")
        with open(junk, "wb") as f:
            f.write(data[:movi])
            for i in range(40):
                f.write(b"junk" + struct.pack("<I", 2000) + os.urandom(2000))
        state = self.start("")
        self.drop(state, [first, header_only, junk, last])
        state = self.wait_state(lambda s: s["list.rows"] == "4", 15, "the four files were not listed")
        self.assertEqual(self.boxes(), [], "the header claims a length: the files are listed")
        self.wait_green(0)
        # After the first movie both are passed over together: one notice.
        notice = self.wait_box("Warning", 30)
        self.session.screenshot(os.path.join(self.work, "skipped-notice.png"))
        self.assertEqual(notice["text"], "Nothing to play, skipped: %s %s"
                         % (pd.windows_path(header_only), pd.windows_path(junk)))
        self.assertEqual(len(self.boxes()), 1, "more than one box for one batch")
        self.wait_green(3)
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not self.boxes(), 5 * e2e.PATIENCE, 0.2))
        self.assertTrue(self.playing(self.session.state()), "the last movie does not play on")

    def test_hundreds_of_dropped_files_keep_their_order_and_are_listed_once(self):
        source = self.movie("two seconds.amv", 2)
        folder = os.path.join(self.work, "many")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        names = ["movie %03d.amv" % i for i in range(305)]
        for name in names:
            os.link(source, os.path.join(folder, name))
        paths = [os.path.join(folder, name) for name in names]
        state = self.start("")
        self.drop(state, paths[:300])
        state = self.wait_state(lambda s: s["list.rows"] == "300", 60, "the 300 movies were not listed")
        self.session.screenshot(os.path.join(self.work, "many-dropped.png"))
        self.assertEqual([row[0] for row in self.session.rows(state)], [pd.windows_path(p) for p in paths[:300]])
        # The same ones again with five more: only the five are added, at the end.
        self.drop(state, paths)
        state = self.wait_state(lambda s: s["list.rows"] == "305", 60, "the five new movies were not listed")
        self.assertEqual([row[0] for row in self.session.rows(state)], [pd.windows_path(p) for p in paths])

        # All rows selected and deleted at once; then they can be added again.
        # (Stop is off for the moment between two of these short movies: a
        # click then is clicked again.)
        for attempt in range(5):
            self.session.click_centre(self.session.rect(state, "stop.rect"))
            if pd.wait_for(lambda: self.idle(self.session.state()), 5, 0.3):
                break
        state = self.wait_state(self.idle, 10, "Stop did not stop")
        for attempt in range(3):
            self.session.click(*self.row_point(state, 0))
            time.sleep(0.3)
            self.session.key("shift+End")
            time.sleep(0.5)
            self.session.click(*self.row_point(state, 0), button=3)
            menu = pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 10, 0.1)
            self.assertTrue(menu, "no popup menu on the playlist")
            time.sleep(0.3)
            self.session.key("Down", "Return")
            if pd.wait_for(lambda: self.session.state().get("list.rows") == "0", 20, 0.3):
                break
            self.session.key("Escape")
        self.assertEqual(self.session.state()["list.rows"], "0", "the rows were not deleted")
        self.drop(state, paths[10:13])
        state = self.wait_state(lambda s: s["list.rows"] == "3", 30, "deleted movies could not be added again")
        self.assertEqual([row[0] for row in self.session.rows(state)], [pd.windows_path(p) for p in paths[10:13]])


class PlayerRobustStartTest(RobustCase, e2e.PlaylistCase):
    def second_start(self, raw_args, cwd=None, wide=None):
        """Another lumashow.exe on the player's desktop, started in folder cwd; its exit code."""
        out = self.second_start_process(raw_args, cwd, wide)
        stdout, stderr = out.communicate(timeout=60)
        return self.exit_code(stdout, stderr)

    def second_start_process(self, raw_args, cwd=None, wide=None):
        """The running launcher of a second start; `wide` is a command line
        with letters outside the code page (it replaces raw_args)."""
        exe = os.path.join(self.session.program_dir, "lumashow.exe")
        extra = wide_args(wide) if wide is not None else {}
        return subprocess.Popen([pd.WINE, os.path.join(self.session.bin_dir, "player_probe.exe"), "launch",
                                 pd.windows_path(exe)],
                                env=self.session.env(CLIPDECK_RAW_ARGS=raw_args, **extra), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL, cwd=cwd)

    def exit_code(self, stdout, stderr):
        fields = dict(line.split("=", 1) for line in stdout.splitlines() if "=" in line)
        self.assertIn("exit", fields, "the second start did not run: %s %s" % (stdout, stderr))
        return int(fields["exit"])

    def players(self):
        return [w for w in self.session.windows() if w["title"] == "Clipdeck" and not w["owner"]]

    def test_an_empty_window_title_in_the_language_file_keeps_the_player_and_its_hand_off(self):
        first = self.movie("first movie.amv", 30)
        second = self.movie("second movie.amv", 30)

        def empty_title(skin):
            with open(os.path.join(os.path.dirname(os.path.dirname(skin)), "Clipdeck.ini"), "w") as f:
                f.write("[Option]\r\nUIInfoCount=61\r\n[English]\r\nUIInfo00=\r\n")
        program = self.session.program_dir
        self.session.program_dir = self.program_copy("empty title", empty_title)
        try:
            state = self.start(pd.windows_path(first))
            self.wait_state(self.settled, 15, "the movie on the command line does not play")
            self.assertEqual(len(self.players()), 1)
            self.assertEqual(self.second_start(pd.windows_path(second)), 0)
            state = self.wait_state(lambda s: s["list.rows"] == "2", 15, "the second start's movie was not added")
            self.assertEqual([r[0] for r in self.session.rows(state)], [pd.windows_path(first), pd.windows_path(second)])
            self.assertEqual(len(self.players()), 1)
            self.session.screenshot(os.path.join(self.work, "empty-title.png"))
        finally:
            self.session.close_player()
            self.session.program_dir = program

    def test_relative_paths_are_read_against_the_folder_they_were_given_in(self):
        first = self.movie("first movie.amv", 30)
        other_folder = os.path.join(self.work, "other folder")
        os.makedirs(other_folder, exist_ok=True)
        third = os.path.join(other_folder, "third movie.amv")
        if not os.path.exists(third):
            shutil.copy(first, third)
        here = os.getcwd()
        os.chdir(self.movies)  # the player starts in the movies' folder
        try:
            state = self.start("first movie.amv")
        finally:
            os.chdir(here)
        self.assertEqual(self.session.rows(state)[0][0], pd.windows_path(first))
        self.wait_state(self.settled, 15, "the relative path does not play")
        # A second start in another folder hands over a path of its own folder.
        self.assertEqual(self.second_start("third movie.amv", cwd=other_folder), 0)
        state = self.wait_state(lambda s: s["list.rows"] == "2", 15, "the second start's movie was not added")
        self.assertEqual(self.session.rows(state)[1][0], pd.windows_path(third))
        # The add dialog, used in between, leaves the rows playable.
        self.add_through_dialog(state, [self.movie("second movie.amv", 30)])
        state = self.wait_state(lambda s: s["list.rows"] == "3", 15, "the dialog did not add the movie")
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        state = self.wait_state(self.idle, 10, "Stop did not stop")
        self.session.click_centre(self.session.rect(state, "play.rect"))
        self.wait_green(0)
        self.assertEqual(self.boxes("Error"), [])
        self.session.screenshot(os.path.join(self.work, "relative-paths.png"))

    def test_a_name_typed_without_extension_is_taken_as_a_movie(self):
        movie = self.movie("typed name.amv", 30)
        state = self.start("")
        self.session.click_centre(self.session.rect(state, "add.rect"))
        dialog = self.wait_open_dialog()
        time.sleep(0.5)
        self.session.type_text(pd.windows_path(self.movies))
        self.session.key("Return")
        time.sleep(0.8)
        self.session.type_text("typed name")
        self.session.screenshot(os.path.join(self.work, "typed-name.png"))
        self.session.key("Return")
        state = self.wait_state(lambda s: s["list.rows"] == "1", 15, "the typed name was not added")
        self.assertEqual(self.session.rows(state)[0][0], pd.windows_path(movie))

    def test_the_add_dialog_takes_names_outside_the_code_page_and_tells_what_it_cannot_take(self):
        source = self.movie("plain name.amv", 30)
        # A folder deep enough that one of the names chosen in it passes 255 characters.
        folder = os.path.join(self.work, "f" * 100, "g" * 60)
        os.makedirs(folder, exist_ok=True)
        cyrillic = "\u0424\u0438\u043b\u044c\u043c \u043e\u0434\u0438\u043d.amv"
        missing = "\u041d\u0435\u0442 \u0444\u0438\u043b\u044c\u043c\u0430.amv"
        too_long = "n" * (260 - len(pd.windows_path(folder))) + ".amv"
        for name in (cyrillic, too_long):
            shutil.copy(source, os.path.join(folder, name))
        self.assertGreater(len(pd.windows_path(os.path.join(folder, too_long))), 255)
        state = self.start("")
        self.session.click_centre(self.session.rect(state, "add.rect"))
        title = self.wait_open_dialog()[0]["title"]
        time.sleep(0.5)
        self.session.xdotool("type", "--delay", 15, pd.windows_path(folder))
        self.session.key("Return")
        time.sleep(0.8)
        # Letters outside the keyboard's layout are pasted into the name
        # field (typed through X they need a key mapped for each in turn,
        # which a busy machine loses).
        names = " ".join('"%s"' % name for name in (cyrillic, missing, too_long))
        self.assertIn("ok", self.session.probe("clipboard", names.encode("utf-8").hex()).stdout)
        self.session.key("ctrl+v")
        self.assertTrue(pd.wait_for(lambda: self.name_field(title)[1] == names, 5 * e2e.PATIENCE, 0.2),
                        "the names were not pasted: %r" % self.name_field(title)[1])
        self.session.screenshot(os.path.join(self.work, "dialog-names-outside-code-page.png"))
        self.session.key("Return")
        notice = self.wait_box("Warning", 15)
        self.assertEqual(notice["text"], "Paths over 255 characters, left out: "
                         + pd.windows_path(os.path.join(folder, too_long))
                         + "  No short name for a name the system code page lacks, left out: "
                         + shown_in_code_page(os.path.join(folder, missing)))
        self.assertEqual(len(self.boxes()), 1, "more than one box for one choice")
        self.session.screenshot(os.path.join(self.work, "dialog-refused-paths.png"))
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not self.boxes(), 5 * e2e.PATIENCE, 0.2))
        # The name outside the code page is listed by its short form, and plays.
        rows = [r[0] for r in self.session.rows()]
        self.assertEqual(len(rows), 1, rows)
        self.assertTrue(rows[0].startswith(pd.windows_path(folder)[:20]) and "~" in rows[0], rows[0])
        self.click_enabled("play")
        self.wait_green(0)
        self.assertEqual(self.boxes(), [])

    def start_wide(self, path):
        self.session.launch_environment = wide_args('"%s"' % pd.windows_path(path))
        try:
            return self.start("?")
        finally:
            self.session.launch_environment = {}

    def test_movies_named_outside_the_code_page_play_from_the_command_line_and_a_second_start(self):
        source = self.movie("plain name.amv", 30)
        cyrillic = os.path.join(self.movies, "\u0424\u0438\u043b\u044c\u043c \u043e\u0434\u0438\u043d.amv")
        cjk = os.path.join(self.movies, "\u96fb\u5f71 \u4e8c.amv")
        for named in (cyrillic, cjk):
            shutil.copy(source, named)
        self.start_wide(cyrillic)
        state = self.wait_state(lambda s: s["list.rows"] == "1", 15, "the movie on the command line was not listed")
        self.wait_green(0)
        self.assertEqual(self.boxes(), [], "a box instead of the movie")
        # A second start hands over the short form of its name.
        self.assertEqual(self.second_start("?", wide='"%s"' % pd.windows_path(cjk)), 0)
        state = self.wait_state(lambda s: s["list.rows"] == "2", 15, "the second start's movie was not added")
        self.session.screenshot(os.path.join(self.work, "names-outside-code-page.png"))
        rows = [r[0] for r in self.session.rows(state)]
        for row in rows:
            self.assertTrue(row.startswith(pd.windows_path(self.movies)[:20]) and "~" in row, row)
        self.assertNotEqual(rows[0], rows[1])
        self.assertEqual(self.boxes(), [])
        # The second row plays: Next reaches it.
        self.session.click_centre(self.session.rect(state, "next.rect"))
        self.wait_green(1)

    def test_a_path_over_255_characters_or_without_a_short_name_is_refused_with_a_notice(self):
        source = self.movie("plain name.amv", 30)
        deep = os.path.join(self.work, "d" * 120, "e" * 120)
        os.makedirs(deep, exist_ok=True)
        long_path = os.path.join(deep, "a movie in a deep folder.amv")
        shutil.copy(source, long_path)
        self.assertGreater(len(pd.windows_path(long_path)), 255)
        self.session.launch(pd.windows_path(long_path))
        notice = self.wait_box("Warning", 30)
        self.assertEqual(notice["text"], "Paths over 255 characters, left out: " + pd.windows_path(long_path))
        self.session.screenshot(os.path.join(self.work, "path-too-long.png"))
        self.session.key("Return")
        state = self.session.wait_window(30 * e2e.PATIENCE)
        self.assertTrue(state, "the player window did not appear")
        self.assertTrue(pd.wait_for(lambda: not self.boxes(), 5 * e2e.PATIENCE, 0.2), "a second box")
        self.assertEqual(self.session.state()["list.rows"], "0")

        # A name outside the code page that has no short form (it is not
        # there to be asked for one): the second start says so itself and
        # the player goes on.
        missing = os.path.join(self.movies, "\u041d\u0435\u0442 \u0444\u0438\u043b\u044c\u043c\u0430.amv")
        launcher = self.second_start_process("?", wide='"%s"' % pd.windows_path(missing))
        try:
            notice = self.wait_box("Warning", 30)
            self.assertEqual(notice["text"], "No short name for a name the system code page lacks, left out: "
                             + shown_in_code_page(missing))
            self.session.screenshot(os.path.join(self.work, "no-short-name.png"))
            self.session.key("Return")
            stdout, stderr = launcher.communicate(timeout=60)
        finally:
            if launcher.poll() is None:
                launcher.kill()
        self.assertEqual(self.exit_code(stdout, stderr), 0)
        self.assertEqual(self.session.state()["list.rows"], "0")
        self.assertEqual(len(self.players()), 1)


if __name__ == "__main__":
    e2e.run_tests()

