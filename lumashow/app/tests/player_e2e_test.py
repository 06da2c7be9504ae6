#!/usr/bin/env python3
"""The player as a user meets it: the real lumashow.exe under Wine on a
virtual display of its own, with a null sound sink of its own, driven with
the X mouse and keyboard and X drag-and-drop (see player_driver.py).

usage: player_e2e_test.py --bin BUILD/bin [--prefix WINEPREFIX] [unittest args]
Every test class starts its own display, desktop and sink, so classes can run
in parallel.
"""
import argparse
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402

BIN = None
PREFIX = None

# A folder name of 60 characters with spaces: the program folder below it is
# well over 128 characters long.
LONG_FOLDER = "Program Files With A Rather Long Name For Clipdeck Movies 01"

# Waits are for conditions; their limits are generous because the machine
# may be busy with other work (they cost nothing when things go well).
PATIENCE = 2.5


def video_point(state):
    """A point inside the picture of the video area: the movie is shown
    centred, and the lines of text sit at the bottom."""
    left, top, right, bottom = pd.Session.rect(state, "video.rect")
    return (left + right) // 2, top + (bottom - top) * 2 // 5


def shown_second(session, state):
    """Second index (0..7) whose colour the video area shows, or None."""
    x, y = video_point(state)
    shot = session.screenshot()
    colour = shot.average((x - 4, y - 4, x + 4, y + 4))
    index, distance = pd.nearest_second_colour(colour)
    return index if distance < 60 else None


class PlayerCase(unittest.TestCase):
    """One display, desktop and sink per class; one player per test."""
    repeat = False

    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(os.path.dirname(BIN), "e2e", cls.__name__)
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        program = os.path.join(cls.work, LONG_FOLDER, LONG_FOLDER, "Clipdeck")
        cls.session = pd.Session(BIN, PREFIX, cls.work, program_dir=program, repeat=cls.repeat).start()
        cls.movies = os.path.join(cls.work, "movies with spaces")
        os.makedirs(cls.movies)

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def tearDown(self):
        self.session.close_player()

    def movie(self, name, seconds, **kw):
        path = os.path.join(self.movies, name)
        if not os.path.exists(path):
            self.session.make_movie(path, seconds, **kw)
        return path

    def skin(self, name):
        """A picture of the player's skin, as a Picture."""
        return pd.read_bmp(os.path.join(self.session.program_dir, "skin", "xpstyle", name))

    def start(self, raw_args=""):
        self.session.launch(raw_args)
        state = self.session.wait_window(40 * PATIENCE)
        self.assertTrue(state, "the player window did not appear")
        return state

    def wait_state(self, condition, timeout=15, message=""):
        state = pd.wait_for(lambda: (lambda s: s if s.get("found") == "1" and condition(s) else None)(
            self.session.state()), timeout * PATIENCE, 0.15)
        self.assertTrue(state, message or "state not reached")
        return state

    def open_dialogs(self):
        """The file dialogs up: dialog windows that are not the player's own boxes."""
        return [w for w in self.session.windows() if w["class"] == "#32770" and w["title"] not in ("Clipdeck", "")]

    def wait_open_dialog(self, message="the open dialog did not appear"):
        dialogs = pd.wait_for(self.open_dialogs, 15, 0.2)
        self.assertTrue(dialogs, message)
        return dialogs

    def click_enabled(self, name, timeout=15):
        """Clicks a control the way a user can: once it shows and takes clicks."""
        state = self.wait_state(lambda s: s.get(name + ".enabled") == "1" and s.get(name + ".visible") == "1",
                                timeout, "%s never became clickable" % name)
        self.session.click_centre(self.session.rect(state, name + ".rect"))
        return state

    def wait_sound(self, loud, seconds=0.5, timeout=10, message=""):
        """Waits until the last `seconds` the sink played are loud (or quiet),
        judged over new recording each time, so a stall of the machine only
        makes the wait longer."""
        def reached():
            level = self.sound_in_last(seconds)
            return level > 500 if loud else level < 200
        self.assertTrue(pd.wait_for(reached, timeout * PATIENCE, 0.1),
                        message or ("no sound" if loud else "sound goes on"))

    def sink_seconds_pass(self, seconds):
        """Waits until the sink has played `seconds` more, which it does in
        real time while the player runs."""
        target = self.session.recording.seconds() + seconds
        pd.wait_for(lambda: self.session.recording.seconds() >= target, 10 * seconds * PATIENCE, 0.1)

    def playing(self, state):
        return state.get("play.enabled") == "0"

    def idle(self, state):
        return state.get("play.enabled") == "1"

    def settled(self, state):
        """Playing a movie, with the buttons back from the busy state."""
        return self.playing(state) and state.get("stop.enabled") == "1"

    def boxes(self, title=None):
        return [w for w in self.session.windows()
                if w["class"] == "#32770" and w["title"] != "Clipdeck" and (title is None or w["title"] == title)]

    def wait_box(self, title, timeout=10):
        boxes = pd.wait_for(lambda: self.boxes(title), timeout * PATIENCE, 0.2)
        self.assertTrue(boxes, "no %r box appeared" % title)
        return boxes[0]


class PlayerPlaybackTest(PlayerCase):
    def test_movie_on_the_command_line_plays_picture_seek_bar_and_sound(self):
        movie = self.movie("ten seconds.amv", 10)
        state = self.start(pd.windows_path(movie))
        self.assertEqual(self.session.rows(state)[0][:2], [pd.windows_path(movie), "0:10"])

        # The picture follows the movie's seconds and the seek bar moves,
        # sampled from inside Wine until the movie has ended.
        samples = self.session.watch(40 * PATIENCE, 50, until=lambda sample: sample["play"] and sample["t"] > 3000)
        seconds_seen = []
        for sample in samples:
            index, distance = pd.nearest_second_colour(sample["colour"])
            if distance < 60 and (not seconds_seen or seconds_seen[-1] != index):
                seconds_seen.append(index)
        positions = [sample["pos"] for sample in samples]
        # Seconds 8 and 9 show the colours of 0 and 1 again.
        unwrapped, offset = [], 0
        for i, second in enumerate(seconds_seen):
            if i > 0 and second < seconds_seen[i - 1]:
                offset += 8
            unwrapped.append(second + offset)
        self.assertGreaterEqual(len(set(unwrapped)), 8, seconds_seen)
        self.assertEqual(unwrapped, sorted(unwrapped), "pictures out of order: %s" % seconds_seen)
        self.assertGreaterEqual(max(positions), 8, positions)
        self.assertEqual(positions, sorted(positions), "seek bar went back: %s" % positions)
        self.wait_state(self.idle, 10, "the player did not return to idle at the end")

        # The sound is the movie's: each second's tone is heard, and the tones
        # first come in the movie's order. (A busy machine may repeat a piece
        # of the sound buffer now and then, so single stretches may differ.)
        self.session.recording.stop()
        loud = self.session.recording.loud_windows()
        self.assertGreater(len(loud) * 0.1, 8.0, "only %.1f s of sound" % (len(loud) * 0.1))
        heard = {}
        for start, frequency in loud:
            second = min(range(6), key=lambda s: abs(pd.second_tone(s) - frequency))
            if abs(pd.second_tone(second) - frequency) < 25:
                heard.setdefault(second, []).append(start)
        frequencies = [round(f) for _, f in loud]
        for second in range(6):
            self.assertGreaterEqual(len(heard.get(second, [])), 3, "tone of second %d: %s" % (second, frequencies))
        firsts = [heard[second][0] for second in range(6)]
        self.assertEqual(firsts, sorted(firsts), frequencies)


class PlayerSeekTest(PlayerCase):
    def test_seek_by_dragging_the_thumb_lands_on_its_second(self):
        movie = self.movie("twenty seconds.amv", 20)
        self.start(pd.windows_path(movie))
        self.wait_state(lambda s: self.playing(s) and int(s["seek.pos"]) >= 2, 15)
        # The engine moves the thumb every two seconds: take its place just
        # before grabbing it, and grab it again if it moved away under the mouse.
        for attempt in range(3):
            state = self.session.state()
            thumb = self.session.rect(state, "seek.thumb")
            channel = self.session.rect(state, "seek.channel")
            maximum = int(state["seek.max"])
            self.assertEqual(maximum, 20)
            # Where second 14 lies on the track, from the track's own geometry.
            half_thumb = (thumb[2] - thumb[0]) // 2
            track_left, track_right = channel[0] + half_thumb, channel[2] - half_thumb
            target_x = track_left + (track_right - track_left) * 14 // maximum
            y = (thumb[1] + thumb[3]) // 2
            self.session.drag(((thumb[0] + thumb[2]) // 2, y), (target_x, y))
            state = pd.wait_for(lambda: (lambda s: s if int(s.get("seek.pos", "0")) >= 14 else None)(
                self.session.state()), 5, 0.15)
            if state:
                break
            time.sleep(1.1)  # a release within 1000 ms of the last one does not seek
        self.assertTrue(state, "the seek bar did not land on 14 s")
        self.assertLessEqual(int(state["seek.pos"]), 16)
        # The picture of second 14 (colour 14 % 8) or 15 shows within a moment.
        samples = self.session.watch(
            10 * PATIENCE, 50, until=lambda sample: pd.nearest_second_colour(sample["colour"])[0] in (14 % 8, 15 % 8))
        seen = [(sample["pos"], pd.nearest_second_colour(sample["colour"])) for sample in samples[::10]]
        self.assertTrue(samples and pd.nearest_second_colour(samples[-1]["colour"])[0] in (14 % 8, 15 % 8),
                        "the picture did not follow the seek: %s" % seen)


class PlayerWindowTest(PlayerCase):
    def test_closing_with_alt_f4_ends_the_process_and_the_sound(self):
        movie = self.movie("twenty seconds.amv", 20)
        state = self.start(pd.windows_path(movie))
        self.wait_state(lambda s: int(s["seek.pos"]) >= 2, 15)
        x, y = video_point(state)
        self.session.click(x, y)  # the window has the keyboard
        self.session.key("alt+F4")
        self.assertTrue(self.session.wait_exit(10), "Alt+F4 did not end the process")
        closed = time.monotonic()
        time.sleep(1.0)
        self.session.recording.stop()
        samples = self.session.recording.samples()
        after = samples[-int(0.6 * pd.Recording.RATE):]
        self.assertLess(pd.rms(after), 200, "sound still playing after the window closed")
        self.assertGreater(time.monotonic() - closed, 0.9)

    def test_typing_author_shows_the_credits_box(self):
        state = self.start("")
        x, y = video_point(state)
        self.session.click(x, y)
        self.session.type_text("autho")
        time.sleep(0.5)
        self.assertEqual(self.boxes(), [], "the box came before the word was complete")
        self.session.type_text("r")
        box = self.wait_box("Information")
        self.assertEqual(box["owner"], "Clipdeck")
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not self.boxes(), 5, 0.2))
        self.assertTrue(self.session.player_running())

    def test_right_click_on_the_video_opens_its_menu_and_double_click_while_idle_does_nothing(self):
        state = self.start("")
        x, y = video_point(state)
        window = self.session.rect(state, "window")
        self.session.click(x, y, double=True)
        time.sleep(0.8)
        self.assertEqual(self.session.rect(self.session.state(), "window"), window, "went full screen while idle")
        self.session.click(x, y, button=3)
        menu = pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 5, 0.1)
        self.assertTrue(menu, "no popup menu on the video area")
        self.session.key("Escape")

    def test_enter_and_escape_do_not_close_the_window(self):
        movie = self.movie("six seconds.amv", 6)
        state = self.start(pd.windows_path(movie))
        x, y = video_point(state)
        self.session.click(x, y)
        self.session.key("Return", "Escape")
        time.sleep(0.8)
        self.assertTrue(self.session.player_running())
        self.assertEqual(self.session.state().get("found"), "1")


class PlayerCommandLineTest(PlayerCase):
    def test_path_with_spaces_unquoted_and_quoted_both_play(self):
        movie = self.movie("three seconds.amv", 3)
        for raw in (pd.windows_path(movie), '"%s"' % pd.windows_path(movie)):
            state = self.start(raw)
            rows = self.session.rows(state)
            self.assertEqual([r[0] for r in rows], [pd.windows_path(movie)], raw)
            self.wait_state(self.playing, 10, "not playing with %s" % raw)
            self.session.close_player()

    def test_two_quotes_alone_end_the_program_without_a_window(self):
        self.session.launch('""')
        time.sleep(0.5)
        self.assertTrue(self.session.wait_exit(15), "the program did not end")
        self.assertNotEqual(self.session.state().get("found"), "1")

    def test_no_argument_opens_an_idle_window_with_the_skin_layout(self):
        state = self.start("")
        self.assertEqual(state["list.rows"], "0")
        self.assertEqual(state["play.enabled"], "1")
        # The layout comes from the skin's theme file in the (long) program
        # folder: the Play button's top-left corner is at PLAYBUTTON.
        origin = self.session.rect(state, "client_origin")
        play = self.session.rect(state, "play.rect")
        self.assertEqual((play[0] - origin[0], play[1] - origin[1]), (64, 298))
        video = self.session.rect(state, "video.rect")
        self.assertEqual((video[0] - origin[0], video[1] - origin[1], video[2] - origin[0], video[3] - origin[1]),
                         (10, 10, 342, 260))
        self.assertEqual(state["list.bkcolor"], "0xefebde")


def close_enough(actual, expected, tolerance=10):
    return all(abs(a - b) <= tolerance for a, b in zip(actual, expected))


def caption_close_centre(window, close):
    """Centre of a skinned window's caption close button (close: close.bmp,
    three cells side by side)."""
    left, top, right, _ = window
    # theme.ini: the close button's XCoord 28 counts from the right edge, YCoord 4.
    return right - 28 + close.width // 3 // 2, top + 4 + close.height // 2


class PlayerSkinTest(PlayerCase):
    """The window wears the skin: compared pixel by pixel with the skin's own pictures."""

    def close_button_centre(self, state):
        return caption_close_centre(self.session.rect(state, "window"), self.skin("close.bmp"))

    def test_frame_fits_the_background_and_is_drawn_from_the_skin(self):
        state = self.start("")
        time.sleep(0.5)
        shot = self.session.screenshot(os.path.join(self.work, "skin.png"))
        left, top, right, bottom = self.session.rect(state, "window")
        origin = self.session.rect(state, "client_origin")
        background = self.skin("dialog-p.bmp")
        self.assertEqual(self.session.rect(state, "client_size"), (background.width, background.height))
        top_strip, left_strip = self.skin("top.bmp"), self.skin("left.bmp")
        caption = top_strip.height // 2
        self.assertEqual(origin[1] - top, caption)
        # The caption band's middle (stretched) part, away from the text and buttons.
        for y in (2, caption // 2, caption - 3):
            self.assertTrue(close_enough(shot.pixel((left + right) // 2 + 40, top + y), top_strip.pixel(40, y)),
                            "caption row %d: %s" % (y, shot.pixel((left + right) // 2 + 40, top + y)))
        # The left border's middle part and the bottom strip.
        self.assertTrue(close_enough(shot.pixel(left + 1, top + caption + 150), left_strip.pixel(1, 34)))
        bottom_strip = self.skin("bottom.bmp")
        self.assertTrue(close_enough(shot.pixel((left + right) // 2, bottom - 2),
                                     bottom_strip.pixel(8, bottom_strip.height // 2 - 2)))
        # The client area shows the background picture where no control covers it.
        for x, y in ((5, 5), (200, 265), (345, 330), (5, 470)):
            self.assertTrue(close_enough(shot.pixel(origin[0] + x, origin[1] + y), background.pixel(x, y)),
                            "background at %d,%d" % (x, y))
        # The close button shows its first cell.
        close = self.skin("close.bmp")
        cx, cy = self.close_button_centre(state)
        self.assertTrue(close_enough(shot.pixel(cx, cy), close.pixel(close.width // 6, close.height // 2), 30))

    def hover_tooltip(self, state, button):
        """Rests the mouse on a transport button; the text of the tooltip
        that shows, or None."""
        left, top, right, bottom = self.session.rect(state, button + ".rect")
        self.session.xdotool("mousemove", (left + right) // 2, (top + bottom) // 2)
        time.sleep(0.1)
        self.session.xdotool("mousemove_relative", "--", 1, 1)
        shown = pd.wait_for(lambda: [w["text"] for w in self.session.windows()
                                     if w["class"] == "tooltips_class32" and w["text"]], 5 * PATIENCE, 0.2)
        return shown[0] if shown else None

    def test_transport_buttons_show_their_tooltips_early_and_late(self):
        # The mouse on a button as soon as the window is up, then on another
        # one a few seconds later (the tooltips are made a moment after start).
        state = self.start("")
        self.assertEqual(self.hover_tooltip(state, "play"), "Play")
        time.sleep(3.0)
        self.assertEqual(self.hover_tooltip(state, "add"), "Add file")
        self.session.close_player()
        # Left alone for a few seconds first, then pointed at.
        self.session.xdotool("mousemove", 0, 0)
        state = self.start("")
        time.sleep(3.0)
        self.assertEqual(self.hover_tooltip(state, "stop"), "Stop")

    def test_the_caption_close_button_ends_the_process_and_the_sound(self):
        movie = self.movie("twenty seconds.amv", 20)
        state = self.start(pd.windows_path(movie))
        self.wait_state(lambda s: int(s["seek.pos"]) >= 2, 15)
        self.session.click(*self.close_button_centre(state))
        self.assertTrue(self.session.wait_exit(10), "the close button did not end the process")
        time.sleep(1.0)
        self.session.recording.stop()
        after = self.session.recording.samples()[-int(0.6 * pd.Recording.RATE):]
        self.assertLess(pd.rms(after), 200, "sound still playing after the window closed")

NOW_PLAYING_GREEN = (0, 155, 0)
# On the focused selection's highlight the mark is a light green.
NOW_PLAYING_SELECTED_GREEN = (150, 255, 150)


def green_rows(session, state):
    """Rows whose text is drawn in the now-playing green."""
    shot = session.screenshot()
    rows = []
    for i in range(int(state.get("list.rows", "0"))):
        key = "row%d.rect" % i
        if key not in state:
            continue
        left, top, right, bottom = session.rect(state, key)
        hits = 0
        for y in range(top, bottom):
            for x in range(left, min(right, left + 200)):
                pixel = shot.pixel(x, y)
                if close_enough(pixel, NOW_PLAYING_GREEN, 39) or close_enough(pixel, NOW_PLAYING_SELECTED_GREEN, 39):
                    hits += 1
        if hits >= 5:
            rows.append(i)
    return rows


class PlaylistCase(PlayerCase):
    def three_movies(self, seconds=30):
        return [self.movie("%s.amv" % name, seconds) for name in ("first movie", "second movie", "third movie")]

    def row_point(self, state, row):
        left, top, right, bottom = self.session.rect(state, "row%d.rect" % row)
        return left + 30, (top + bottom) // 2

    def wait_green(self, row, timeout=15):
        found = pd.wait_for(lambda: (lambda st: st.get("pause.enabled") == "1" and green_rows(self.session, st) == [row])(
            self.session.state()), timeout * PATIENCE, 0.2)
        self.assertTrue(found, "row %d is not marked as playing (green rows %s)"
                        % (row, green_rows(self.session, self.session.state())))

    def play_into_missing_file(self, state, missing):
        """Presses Play and waits for the box that says `missing` cannot be
        opened, owned by the player. A click lost on a busy machine is
        clicked again."""
        for attempt in range(3):
            self.session.click_centre(self.session.rect(state, "play.rect"))
            if pd.wait_for(lambda: self.boxes("Error"), 10, 0.2):
                break
        box = self.wait_box("Error")
        self.assertEqual(box["text"], "Can not open file %s!" % pd.windows_path(missing))
        self.assertEqual(box["owner"], "Clipdeck")
        return box

    def sound_in_last(self, seconds):
        samples = self.session.recording.samples()
        return pd.rms(samples[-int(seconds * pd.Recording.RATE):])

    def double_click_row(self, state, row):
        """Double-clicks a row until it plays: on a busy machine the two
        clicks may arrive too far apart to count as one double click."""
        for attempt in range(3):
            self.session.click(*self.row_point(state, row), double=True)
            if pd.wait_for(lambda: (lambda st: st.get("pause.enabled") == "1" and green_rows(self.session, st) == [row])(
                    self.session.state()), 12, 0.2):
                return
        self.wait_green(row)

    def delete_row(self, state, row, rows_after):
        """Selects a row and deletes it through the list's popup menu."""
        for attempt in range(3):
            self.session.click(*self.row_point(state, row))
            time.sleep(0.3)
            self.session.click(*self.row_point(state, row), button=3)
            menu = pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 10, 0.1)
            self.assertTrue(menu, "no popup menu on the playlist")
            time.sleep(0.3)
            self.session.key("Down", "Return")
            if pd.wait_for(lambda: self.session.state().get("list.rows") == str(rows_after), 8, 0.2):
                return
            self.session.key("Escape")
        self.fail("the row was not deleted")

    def drop(self, state, paths):
        left, top, right, bottom = self.session.rect(state, "list.rect")
        self.assertTrue(self.session.drop_files(paths, ((left + right) // 2, (top + bottom) // 2)),
                        "the drop was not finished")

    def add_through_dialog(self, state, paths):
        self.session.click_centre(self.session.rect(state, "add.rect"))
        dialog = self.wait_open_dialog()
        time.sleep(0.5)
        folder = pd.windows_path(os.path.dirname(paths[0]))
        self.session.type_text(folder)
        self.session.key("Return")
        time.sleep(0.8)
        self.session.type_text(" ".join('"%s"' % os.path.basename(p) for p in paths))
        self.session.key("Return")


class PlayerAddDialogTest(PlaylistCase):
    def test_add_through_the_dialog_lists_the_movies_without_playing(self):
        movies = self.three_movies()
        state = self.start("")
        self.add_through_dialog(state, movies)
        state = self.wait_state(lambda s: s["list.rows"] == "3", 15, "the dialog did not add the three movies")
        self.assertEqual([r[0] for r in self.session.rows(state)], [pd.windows_path(m) for m in movies])
        self.assertEqual([r[1] for r in self.session.rows(state)], ["0:30"] * 3)
        self.assertTrue(self.idle(state), "adding through the dialog must not start playback")
        # Previous and Next do nothing while idle.
        for button in ("next", "prev"):
            self.session.click_centre(self.session.rect(state, button + ".rect"))
        time.sleep(0.8)
        self.assertTrue(self.idle(self.session.state()))
        self.assertEqual(green_rows(self.session, self.session.state()), [])


    def test_the_player_waits_under_the_dialog_and_a_close_from_outside_takes_it_off_the_screen(self):
        movie = self.movie("twenty seconds.amv", 20)
        state = self.start(pd.windows_path(movie))
        self.wait_state(self.settled, 15)
        self.session.click_centre(self.session.rect(state, "add.rect"))
        dialog = self.wait_open_dialog()
        # The dialog is the player's own: the player takes no clicks meanwhile,
        # not even on its caption's close button.
        self.assertEqual(dialog[0]["owner"], "Clipdeck")
        self.session.click(*caption_close_centre(self.session.rect(state, "window"), self.skin("close.bmp")))
        self.assertFalse(self.session.wait_exit(1.5), "the player closed under its dialog")
        self.assertEqual(self.session.state().get("visible"), "1")
        # Closed from outside (the task bar), it stops and leaves the screen.
        self.session.probe("post", "0x10", "0", "0")
        gone = self.wait_state(lambda s: s.get("visible") == "0", 10, "the closed player stayed on the screen")
        self.assertTrue(self.idle(gone), "the closed player still plays")
        # Once the dialog goes, so does the program.
        self.session.key("Escape")
        self.assertTrue(self.session.wait_exit(10 * PATIENCE), "the program did not end with the dialog")


class PlayerTransportTest(PlaylistCase):
    def test_play_pause_next_previous_stop(self):
        movies = self.three_movies()
        state = self.start("")
        self.drop(state, movies)
        self.wait_green(0)
        self.click_enabled("stop")
        self.wait_state(self.idle, 10, "Stop did not end playback")

        self.click_enabled("play")
        self.wait_green(0)
        self.wait_sound(True, message="no sound while playing")

        self.click_enabled("pause")
        self.wait_sound(False, 0.8, message="sound goes on while paused")
        paused_at = int(self.session.state()["seek.pos"])
        self.sink_seconds_pass(2.2)
        self.assertEqual(int(self.session.state()["seek.pos"]), paused_at, "the seek bar moves while paused")
        self.click_enabled("pause")
        self.wait_sound(True, message="no sound after resuming")

        for button, row in (("next", 1), ("prev", 0), ("prev", 2), ("next", 0)):
            self.click_enabled(button)
            self.wait_green(row)

        self.click_enabled("stop")
        state = self.wait_state(self.idle, 10, "Stop did not end playback")
        self.wait_sound(False, message="sound after Stop")
        self.assertEqual(green_rows(self.session, state), [])


class PlayerDropTest(PlaylistCase):
    def test_dropping_a_mix_adds_only_movies_and_starts_playing(self):
        good = self.movie("dropped one.amv", 30)
        upper = self.movie("DROPPED TWO.AMV", 4)
        zero = self.movie("zero length.amv", 3, length_field=0)
        fake = os.path.join(self.movies, "not a movie.amv")
        with open(fake, "w") as f:
            f.write("RIFF this is only text, no movie at all" * 4)
        text = os.path.join(self.movies, "notes.txt")
        with open(text, "w") as f:
            f.write("not a movie")
        state = self.start("")
        self.drop(state, [good, text, upper, fake, zero])
        state = self.wait_state(self.playing, 10, "the drop did not start playback")
        # The two ".amv" files that are no movies are named in one notice.
        notice = self.wait_box("Warning")
        self.assertEqual(notice["text"], "Not AMV movies, left out: %s %s" % (pd.windows_path(fake), pd.windows_path(zero)))
        self.session.key("Return")
        pd.wait_for(lambda: not self.boxes("Warning"), 5, 0.2)
        self.assertEqual([r[:2] for r in self.session.rows(state)],
                         [[pd.windows_path(good), "0:30"], [pd.windows_path(upper), "0:04"]])
        self.wait_green(0)

        # Dropping them again adds nothing.
        # A new movie dropped behind them shows that the drop was taken.
        marker = self.movie("dropped three.amv", 5)
        self.drop(state, [good, upper, marker])
        state = self.wait_state(lambda s: [r[0] for r in self.session.rows(s)][-1:] == [pd.windows_path(marker)], 10,
                                "the drop was not taken")
        self.assertEqual([r[0] for r in self.session.rows()],
                         [pd.windows_path(good), pd.windows_path(upper), pd.windows_path(marker)])

        # Deleting rows while playing: the movie being played goes on.
        self.delete_row(state, 2, 2)
        self.delete_row(state, 1, 1)
        state = self.session.state()
        self.assertEqual(self.session.rows(state)[0][0], pd.windows_path(good))
        self.wait_sound(True, message="the playing movie stopped")
        self.assertTrue(self.playing(self.session.state()))

    def test_dropping_duplicates_only_still_starts_an_idle_player(self):
        good = self.movie("dropped one.amv", 30)
        state = self.start(pd.windows_path(good))
        self.wait_state(self.settled, 15)
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        state = self.wait_state(self.idle, 10)
        self.drop(state, [good])
        state = self.wait_state(self.playing, 10, "a drop of a listed movie did not start playback")
        self.assertEqual(state["list.rows"], "1")


class PlayerPlaylistTest(PlaylistCase):
    def test_double_click_plays_that_row(self):
        movies = self.three_movies()
        state = self.start(pd.windows_path(movies[0]))
        self.drop(state, movies[1:])
        state = self.wait_state(lambda s: s["list.rows"] == "3", 10)
        self.wait_green(0)
        self.double_click_row(state, 2)
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        state = self.wait_state(self.idle, 10)
        self.double_click_row(state, 1)
        self.assertTrue(self.playing(self.session.state()))

    def test_a_movie_that_vanished_before_play_shows_the_error_and_the_rest_plays(self):
        kept = self.movie("kept.amv", 30)
        doomed = os.path.join(self.movies, "vanishing movie.amv")
        shutil.copy(kept, doomed)
        state = self.start(pd.windows_path(kept))
        self.drop(state, [doomed])
        state = self.wait_state(lambda s: s["list.rows"] == "2" and self.settled(s), 15)
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        state = self.wait_state(self.idle, 10)
        os.remove(doomed)
        self.play_into_missing_file(state, doomed)
        self.session.key("Return")
        pd.wait_for(lambda: not self.boxes("Error"), 5, 0.2)
        # The movie that is still there plays.
        self.wait_green(0)
        # Without the missing row, Play works as before.
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        state = self.wait_state(self.idle, 10)
        self.delete_row(state, 1, 1)
        self.session.click_centre(self.session.rect(state, "play.rect"))
        self.wait_green(0)



# The skinned labels' text colour, RGB(0x33, 0x45, 0xE6).
LABEL_TEXT = (0x33, 0x45, 0xE6)
ICON_STATIC = -1  # the About box's icon control has no id of its own


def count_pixels(shot, rect, test):
    left, top, right, bottom = rect
    return sum(1 for y in range(top, bottom) for x in range(left, right) if test(shot.pixel(x, y)))


def reddish(rgb):
    return rgb[0] > 170 and rgb[1] < 110 and rgb[2] < 110


def greenish(rgb):
    return rgb[1] > 120 and rgb[0] < 110 and rgb[2] < 120


def bluish(rgb):
    return rgb[2] > 150 and rgb[0] < 120


class DialogCase(PlayerCase):
    """The player's secondary dialogs, looked at from outside."""

    def name_field(self, title):
        """(rect, text) of an open dialog's file-name field, the one edit
        field in it; (None, None) when there is none."""
        for line in self.session.probe("controls", title).stdout.splitlines():
            if line.startswith("control="):
                _, cls, text, rect, _, _ = line[len("control="):].split("|")
                if cls == "Edit":
                    return tuple(int(v) for v in rect.split(",")), text
        return None, None

    def dialog(self, title):
        """The dialog's frame, client origin and controls (by id), or None."""
        out = self.session.probe("controls", title)
        info, controls = {}, {}
        for line in out.stdout.splitlines():
            if line.startswith("control="):
                cid, cls, text, rect, visible, focus = line[len("control="):].split("|")
                controls[int(cid)] = {"class": cls, "text": text, "rect": tuple(int(v) for v in rect.split(",")),
                                      "visible": visible == "1", "focus": focus == "1"}
            elif "=" in line:
                key, value = line.split("=", 1)
                info[key] = value
        if info.get("found") != "1":
            return None
        info["window"] = tuple(int(v) for v in info["window"].split(","))
        info["client_origin"] = tuple(int(v) for v in info["client_origin"].split(","))
        info["controls"] = controls
        return info

    def choose_last_menu_item(self, point, button, appeared):
        """Right-clicks point, takes the last item of the menu that opens,
        and waits for appeared(); a click or key lost on a busy machine is
        tried again."""
        for attempt in range(3):
            self.session.click(*point, button=button)
            menu = pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 5, 0.1)
            if menu:
                time.sleep(0.3)
                self.session.key("Up", "Return")
                if pd.wait_for(appeared, 5 * PATIENCE, 0.2):
                    return
            self.session.key("Escape")
        self.fail("the menu item did not open its box")

    def open_property_box(self, state):
        self.choose_last_menu_item(video_point(state), 3, lambda: self.dialog("Movie property"))
        return self.dialog("Movie property")

    def open_about_box(self, state):
        left, top, right, _ = self.session.rect(state, "window")
        # A right click on the skinned caption opens the system menu; its
        # last item is "About Clipdeck".
        self.choose_last_menu_item(((left + right) // 2 - 40, top + 12), 3, lambda: self.dialog("Clipdeck"))
        return self.dialog("Clipdeck")

    def caption_matches(self, shot, info):
        left, top, right, _ = info["window"]
        strip = self.skin("top.bmp")
        caption = strip.height // 2
        return all(close_enough(shot.pixel((left + right) // 2 + 40, top + y), strip.pixel(40, y))
                   for y in (2, caption // 2, caption - 3))

    def skinned_screenshot(self, info, name):
        """A screenshot taken once the dialog's skinned caption shows."""
        path = os.path.join(self.work, name)
        shot = pd.wait_for(lambda: (lambda s: s if self.caption_matches(s, info) else None)(
            self.session.screenshot(path)), 5 * PATIENCE, 0.3)
        self.assertTrue(shot, "the dialog's caption is not the skin's (see %s)" % path)
        return shot

    def check_skin(self, shot, info, labels, button, button_colour):
        """Frame, background, labels and icon button drawn from the skin."""
        left, top, right, bottom = info["window"]
        ox, oy = info["client_origin"]
        strip, background = self.skin("top.bmp"), self.skin("Dialog-d.bmp")
        self.assertEqual(oy - top, strip.height // 2, "the caption is not the skin's height")
        width, height = (int(v) for v in info["client_size"].split(","))

        def background_at(x, y):  # client coordinates; the picture is tiled
            return background.pixel(x % background.width, y % background.height)

        for x, y in ((3, 3), (width - 4, 3), (width - 4, height - 4), (3, height - 4)):
            self.assertTrue(close_enough(shot.pixel(ox + x, oy + y), background_at(x, y)),
                            "client %d,%d: %s, not the background" % (x, y, shot.pixel(ox + x, oy + y)))
        for cid in labels:
            rect = info["controls"][cid]["rect"]
            self.assertGreater(count_pixels(shot, rect, lambda p: close_enough(p, LABEL_TEXT, 40)), 10,
                               "label %d shows no text in the label colour" % cid)
            # Right of the text the label shows the background picture.
            x, y = rect[2] - 2, rect[1]
            self.assertTrue(close_enough(shot.pixel(x, y), background_at(x - ox, y - oy)),
                            "label %d: %s, not the background" % (cid, shot.pixel(x, y)))
        rect = info["controls"][button]["rect"]
        self.assertGreater(count_pixels(shot, rect, button_colour), 40, "the button shows no icon")
        # At rest the button is drawn over the background picture: its top
        # rows, above the icon, are the picture itself (a face in the
        # system's button colour differs from it by a few levels only).
        strip = (rect[0], rect[1], rect[2], rect[1] + 2)
        off = [(x, y) for y in range(strip[1], strip[3]) for x in range(strip[0], strip[2])
                if not close_enough(shot.pixel(x, y), background_at(x - ox, y - oy), 1)]
        self.assertEqual(len(off), 0, "button %d is not drawn over the background at %s" % (button, off[:5]))

    def close_each_way(self, open_box, title, button):
        """Closes the box with its button, the caption's close button, Enter
        and Escape, reopening it in between."""
        for how in ("button", "caption", "Return", "Escape"):
            info = open_box()
            if how == "button":
                self.session.click_centre(info["controls"][button]["rect"])
            elif how == "caption":
                # As a user would: once the skinned caption, and its close
                # button, shows (a busy machine may take a moment to paint it).
                self.skinned_screenshot(info, "before-caption-close.png")
                self.session.click(*caption_close_centre(info["window"], self.skin("close.bmp")))
            else:
                self.session.key(how)
            gone = pd.wait_for(lambda: not self.dialog(title), 5 * PATIENCE, 0.2)
            self.assertTrue(gone, "%s did not close the box" % how)
            self.assertTrue(self.session.player_running())


# The property box's close button caption in its template ("Close").
TEMPLATE_CLOSE_CAPTION = "\u5173\u95ed"


class PlayerDialogsTest(DialogCase):
    LINES = [1052, 1053, 1054, 1055]

    def property_lines(self, info):
        return [info["controls"][cid]["text"] for cid in self.LINES]

    def test_property_box_shows_the_movie_and_closes_with_button_enter_and_escape(self):
        # 1 h 2 min 3 s, made cheaply: the smallest pictures, one a second, 8000 Hz sound.
        movie = self.movie("one hour two minutes three seconds.amv", 3723, fps=1, rate=8000)
        state = self.start(pd.windows_path(movie))
        self.assertEqual(self.session.rows(state)[0][1], "62:03")
        self.wait_state(self.settled, 15)
        info = self.open_property_box(state)
        self.assertEqual(info["owner"], "Clipdeck")
        self.assertEqual(self.property_lines(info), [
            "Vedio frames per second:       1",
            "Video size:                    96x64",
            "Audio sample rate:             8000,1 channel",
            "Movie time:                    62:03"])
        self.assertEqual(info["controls"][1057]["text"], "Exit")
        # Centred over the player.
        left, top, right, bottom = info["window"]
        p_left, p_top, p_right, p_bottom = self.session.rect(state, "window")
        self.assertLessEqual(abs((left + right) - (p_left + p_right)), 2)
        self.assertLessEqual(abs((top + bottom) - (p_top + p_bottom)), 2)
        shot = self.skinned_screenshot(info, "property-box.png")
        self.check_skin(shot, info, self.LINES, 1057, reddish)
        self.session.key("Escape")
        self.assertTrue(pd.wait_for(lambda: not self.dialog("Movie property"), 5 * PATIENCE, 0.2))

        self.close_each_way(lambda: self.open_property_box(state), "Movie property", 1057)
        self.assertTrue(self.playing(self.session.state()), "playback stopped with the box")

    def test_property_box_of_a_stereo_movie(self):
        # Our own decoder reads AMV, whose sound is mono: a decoder stand-in
        # that describes a stereo movie of 44100 Hz stands in for another one.
        program = self.session.program_dir
        other = os.path.join(self.work, "stereo decoder")
        if not os.path.exists(other):
            shutil.copytree(program, other)
            shutil.copy(os.path.join(BIN, "fake_vidsrc.dll"), os.path.join(other, "vidsrc.dll"))
        movie = os.path.join(self.movies, "stereo movie.amv")
        header = bytearray(316)
        header[0:28] = b"RIFF\0\0\0\0AMV LIST\0\0\0\0hdrlamvh"
        header[84] = 30
        with open(movie, "wb") as f:
            f.write(bytes(header) + b" fps=12 width=160 height=120 bpp=3 rate=44100 channels=2 bits=16 seconds=30 ")
        self.session.program_dir = other
        try:
            state = self.start(pd.windows_path(movie))
            self.wait_state(self.settled, 15)
            info = self.open_property_box(state)
            self.assertEqual(self.property_lines(info), [
                "Vedio frames per second:       12",
                "Video size:                    160x120",
                "Audio sample rate:             44100,2 channel",
                "Movie time:                    0:30"])
            self.session.key("Escape")
            self.assertTrue(pd.wait_for(lambda: not self.dialog("Movie property"), 5 * PATIENCE, 0.2))
        finally:
            self.session.close_player()
            self.session.program_dir = program

    def check_plain_property_box(self, state, theme, shot_name):
        """Opens the property box of a player whose theme file `theme` (a
        Windows path) is missing: the error box first, then the platform's
        frame with the movie's four lines and the close button's template caption as
        written, not turned into question marks by the code page; Escape
        closes it."""
        self.choose_last_menu_item(video_point(state), 3, lambda: self.boxes("Error"))
        box = self.wait_box("Error")
        self.assertEqual(box["text"], "Can not open file %s!" % theme)
        self.assertEqual(box["owner"], "Movie property")
        self.session.key("Return")
        info = pd.wait_for(lambda: not self.boxes("Error") and self.dialog("Movie property"), 5 * PATIENCE, 0.2)
        self.assertTrue(info, "the box did not open after the message")
        self.assertEqual(self.property_lines(info), [
            "Vedio frames per second:       10",
            "Video size:                    96x64",
            "Audio sample rate:             22050,1 channel",
            "Movie time:                    0:20"])
        self.assertEqual(info["controls"][1057]["text"], TEMPLATE_CLOSE_CAPTION)
        shot = self.session.screenshot(os.path.join(self.work, shot_name))
        self.assertFalse(self.caption_matches(shot, info), "the box wears a skin without its theme file")
        self.session.key("Escape")
        self.assertTrue(pd.wait_for(lambda: not self.dialog("Movie property"), 5 * PATIENCE, 0.2))

    def test_property_box_whose_theme_file_went_away_says_so_and_keeps_its_template_caption(self):
        program = self.session.program_dir
        other = os.path.join(self.work, "theme goes away")
        if os.path.exists(other):
            shutil.rmtree(other)
        shutil.copytree(program, other)
        theme = os.path.join(other, "skin", "xpstyle", "theme.ini")
        movie = self.movie("twenty seconds.amv", 20)
        self.session.program_dir = other
        try:
            state = self.start(pd.windows_path(movie))
            self.wait_state(self.settled, 15)
            os.remove(theme)
            self.check_plain_property_box(state, pd.windows_path(theme), "property-box-theme-gone.png")
            self.assertTrue(self.playing(self.session.state()), "playback stopped with the box")
        finally:
            self.session.close_player()
            self.session.program_dir = program

    def test_property_box_without_a_theme_file_says_so_and_stays_plain(self):
        program = self.session.program_dir
        other = os.path.join(self.work, "no theme")
        if not os.path.exists(other):
            shutil.copytree(program, other)
            os.remove(os.path.join(other, "skin", "xpstyle", "theme.ini"))
        theme = pd.windows_path(os.path.join(other, "skin", "xpstyle", "theme.ini"))
        movie = self.movie("twenty seconds.amv", 20)
        self.session.program_dir = other
        try:
            # The main window says it first, then plays without its skin.
            self.session.launch(pd.windows_path(movie))
            self.assertEqual(self.wait_box("Error", 30)["text"], "Can not open file %s!" % theme)
            self.session.key("Return")
            state = self.session.wait_window(30 * PATIENCE)
            self.assertTrue(state, "the player window did not appear")
            self.wait_state(self.settled, 15)
            self.check_plain_property_box(state, theme, "property-box-no-theme.png")
        finally:
            self.session.close_player()
            self.session.program_dir = program

    def test_alt_space_opens_the_system_menu_of_the_player_and_of_the_about_box(self):
        state = self.start("")
        caption = self.skin("top.bmp").height // 2
        border = self.skin("left.bmp").width // 2

        def menu_below_caption(window):
            """Opens the system menu with Alt+Space; it shows below the left
            end of the skinned caption, as the platform places it."""
            menus = []
            for attempt in range(3):
                self.session.key("alt+space")
                menus = pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"],
                                    5 * PATIENCE, 0.1)
                if menus:
                    break
            self.assertTrue(menus, "Alt+Space opened no menu")
            self.assertEqual(menus[0]["rect"][:2], (window[0] + border, window[1] + caption))

        x, y = video_point(state)
        self.session.click(x, y)  # the player has the keyboard
        menu_below_caption(self.session.rect(state, "window"))
        # Its last item is the About box.
        self.session.key("Up", "Return")
        info = pd.wait_for(lambda: self.dialog("Clipdeck"), 5 * PATIENCE, 0.2)
        self.assertTrue(info, "the About item did not open the About box")
        self.skinned_screenshot(info, "about-box-from-keys.png")
        menu_below_caption(info["window"])
        self.session.key("Escape")
        self.assertTrue(pd.wait_for(lambda: not [w for w in self.session.windows() if w["class"] == "#32768"],
                                    5 * PATIENCE, 0.1), "Escape did not close the menu")
        self.session.key("Escape")
        self.assertTrue(pd.wait_for(lambda: not self.dialog("Clipdeck"), 5 * PATIENCE, 0.2))
        self.assertTrue(self.session.player_running())

    def test_about_box_from_the_system_menu_shows_its_texts_and_closes_with_button_enter_and_escape(self):
        state = self.start("")
        info = self.open_about_box(state)
        self.assertEqual(info["owner"], "Clipdeck")
        # Centred over the player, but kept on the screen.
        left, top, right, bottom = info["window"]
        p_left, p_top, p_right, p_bottom = self.session.rect(state, "window")
        self.assertLessEqual(abs(left - max(0, (p_left + p_right - (right - left)) // 2)), 1)
        self.assertLessEqual(abs(top - max(0, (p_top + p_bottom - (bottom - top)) // 2)), 1)
        self.assertEqual(info["controls"][1050]["text"], "Clipdeck V1.3")
        self.assertEqual(info["controls"][1051]["text"], "(C) 2026 The Clipdeck team")
        self.assertEqual(info["controls"][1]["text"], "OK")
        shot = self.skinned_screenshot(info, "about-box.png")
        self.check_skin(shot, info, [1050, 1051], 1, greenish)
        self.assertGreater(count_pixels(shot, info["controls"][ICON_STATIC]["rect"], bluish), 40,
                           "the program's icon is not shown")
        self.session.key("Escape")
        self.assertTrue(pd.wait_for(lambda: not self.dialog("Clipdeck"), 5 * PATIENCE, 0.2))

        self.close_each_way(lambda: self.open_about_box(state), "Clipdeck", 1)
        self.assertTrue(self.idle(self.session.state()))

def run_tests():
    """The command line of the end-to-end scripts: --bin BUILD/bin [--prefix
    WINEPREFIX], then unittest's own arguments; runs the running script's
    tests."""
    global BIN, PREFIX
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--prefix", default=None)
    args, rest = parser.parse_known_args()
    BIN = os.path.abspath(args.bin)
    # Each run (one group under the test runner) in a prefix of its own.
    PREFIX = args.prefix or pd.group_prefix(os.environ.get("WINEPREFIX"))
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    run_tests()
