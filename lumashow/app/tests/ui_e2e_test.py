#!/usr/bin/env python3
"""What a user sees and touches, through the real lumashow.exe under Wine on
a display of its own (see player_driver.py), driven by the X mouse and keys:
a second start while a box is open, the whole picture in the video area and
its zoom, the seek bar under a click and a drag, the keys a focused control
keeps, the now-playing mark after deletes, the caption buttons, the add
dialog's owner, the window icon, where the windows open, the thumb at the
end of a movie and the property box's columns.

Screenshots of each step go to the test's work folder (build/.../e2e/<class>).

usage: ui_e2e_test.py --bin BUILD/bin [--prefix WINEPREFIX] [unittest args]
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_e2e_test as e2e  # noqa: E402
import handoff_e2e_test as handoff  # noqa: E402
import keys_e2e_test as keys  # noqa: E402

PATIENCE = e2e.PATIENCE
TIME_TEXT_GREEN = (0, 255, 0)
NOW_PLAYING_SELECTED = (150, 255, 150)


def is_time_text(rgb):
    r, g, b = rgb
    return g > 200 and r < 80 and b < 80


def picture_box(shot, rect):
    """Bounding box (left, top, right, bottom) of the pixels inside rect
    that show one of the test movies' flat second colours, or None."""
    left, top, right, bottom = rect
    found = None
    for y in range(top, bottom, 2):
        for x in range(left, right, 2):
            if pd.nearest_second_colour(shot.pixel(x, y))[1] < 40:
                if found is None:
                    found = [x, y, x, y]
                else:
                    found = [min(found[0], x), min(found[1], y), max(found[2], x), max(found[3], y)]
    if found is None:
        return None
    # Refine to the pixel on the edges found on the coarse grid.
    l, t, r, b = found

    def colour_at(x, y):
        return pd.nearest_second_colour(shot.pixel(x, y))[1] < 40

    mid_y, mid_x = (t + b) // 2, (l + r) // 2
    while l > left and colour_at(l - 1, mid_y):
        l -= 1
    while r < right - 1 and colour_at(r + 1, mid_y):
        r += 1
    while t > top and colour_at(mid_x, t - 1):
        t -= 1
    while b < bottom - 1 and colour_at(mid_x, b + 1):
        b += 1
    return l, t, r + 1, b + 1


def text_mask(shot, rect):
    """The time text's pixels inside rect, as a set of (x, y) relative to it."""
    left, top, right, bottom = rect
    return {(x - left, y - top) for y in range(top, bottom) for x in range(left, right)
            if is_time_text(shot.pixel(x, y))}


class UiCase(handoff.SecondStartCase, e2e.PlaylistCase, e2e.DialogCase):
    def shot(self, name):
        return self.session.screenshot(os.path.join(self.work, name))

    def playing_movie(self, name, seconds, **kw):
        movie = self.movie(name, seconds, **kw)
        state = self.start(pd.windows_path(movie))
        self.wait_state(lambda s: self.settled(s) and int(s["seek.pos"]) >= 2, 20, "the movie did not play")
        return self.session.state()

    def choose_video_menu_item(self, state, downs):
        """Right-clicks the picture and takes the item `downs` rows down."""
        for attempt in range(3):
            self.session.click(*e2e.video_point(state), button=3)
            if pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 5, 0.1):
                time.sleep(0.3)
                self.session.key(*(["Down"] * downs + ["Return"]))
                if pd.wait_for(lambda: not [w for w in self.session.windows() if w["class"] == "#32768"], 5, 0.1):
                    return
            self.session.key("Escape")
        self.fail("the video menu did not open")

    def time_line(self, state):
        """The row band of the bottom-right time text in the video area."""
        left, top, right, bottom = self.session.rect(state, "video.rect")
        return left + (right - left) // 2, bottom - 22, right, bottom


class PlayerUiHandOffTest(UiCase):
    def test_second_start_while_the_about_box_is_open_leaves_the_box_on_top_and_usable(self):
        movie = self.movie("handed over.amv", 20)
        state = self.start("")
        info = self.open_about_box(state)
        self.second_start(pd.windows_path(movie))
        self.wait_state(lambda s: s["list.rows"] == "1", 10, "the handed-over movie was not listed")
        time.sleep(0.5)
        self.shot("about-box-after-hand-off.png")
        # The box is in front of the player: a click on its OK button reaches it.
        self.session.click_centre(info["controls"][1]["rect"])
        self.assertTrue(pd.wait_for(lambda: not self.dialog("Clipdeck"), 5 * PATIENCE, 0.2),
                        "the About box did not take the click: it is behind the player")
        state = self.wait_state(lambda s: s.get("enabled") == "1", 5, "the player stayed disabled")
        self.wait_state(self.playing, 15, "the handed-over movie does not play")
        # And the player takes the keyboard again.
        self.session.click(*e2e.video_point(state))
        self.session.key("space")
        self.wait_state(lambda s: s.get("pause.enabled") == "1", 10)
        self.shot("player-after-about-box.png")

    def test_second_start_while_the_add_dialog_is_open_leaves_the_dialog_usable(self):
        movie = self.movie("handed over.amv", 20)
        state = self.start("")
        self.session.click_centre(self.session.rect(state, "add.rect"))
        dialog = self.wait_open_dialog()
        self.second_start(pd.windows_path(movie))
        self.wait_state(lambda s: s["list.rows"] == "1", 10, "the handed-over movie was not listed")
        time.sleep(0.5)
        self.shot("add-dialog-after-hand-off.png")
        self.session.key("Escape")
        self.assertTrue(pd.wait_for(lambda: not self.open_dialogs(), 5 * PATIENCE, 0.2),
                        "Escape did not reach the add dialog")
        self.wait_state(lambda s: s.get("enabled") == "1", 5, "the player stayed disabled")


class PlayerUiPictureTest(UiCase):
    def check_whole_picture(self, state, name):
        video = self.session.rect(state, "video.rect")
        shot = pd.wait_for(lambda: (lambda s: s if picture_box(s, video) else None)(self.shot(name)), 10, 0.3)
        self.assertTrue(shot, "no picture in the video area (%s)" % name)
        box = picture_box(shot, video)
        width, height = box[2] - box[0], box[3] - box[1]
        # Aspect kept (4:3), within two pixels of rounding.
        self.assertLessEqual(abs(width * 3 - height * 4), 8, "picture %dx%d is not 4:3 (%s)" % (width, height, name))
        # The time text still shows below the picture, not over it.
        line = self.time_line(state)
        self.assertGreater(len(text_mask(shot, line)), 10, "the time text is gone (%s)" % name)
        self.assertLess(box[3], line[1] + 4, "the picture reaches the time text (%s)" % name)
        # The picture is centred across.
        self.assertLessEqual(abs((box[0] - video[0]) - (video[2] - box[2])), 3, "not centred: %s" % (box,))
        return box, shot

    def test_the_whole_picture_fits_the_area_and_zooms_from_there(self):
        for width, height in ((1280, 960), (320, 240)):
            state = self.playing_movie("picture %dx%d.amv" % (width, height), 20, width=width, height=height, fps=2)
            box, shot = self.check_whole_picture(state, "whole-%dx%d.png" % (width, height))
            video = self.session.rect(state, "video.rect")
            # As large as the area allows: a 4:3 picture in this wider area
            # fills its height, from the top of the video area.
            self.assertLessEqual(box[1] - video[1], 3, "the picture does not start at the top: %s" % (box,))
            # Reduce goes below the fit, Equal comes back to it.
            self.choose_video_menu_item(state, 2)
            reduced = pd.wait_for(lambda: (lambda b: b if b and b[2] - b[0] < (box[2] - box[0]) * 0.8 else None)(
                picture_box(self.session.screenshot(), video)), 5 * PATIENCE, 0.3)
            self.shot("reduced-%dx%d.png" % (width, height))
            self.assertTrue(reduced, "Reduce did not make the picture smaller than the area")
            self.assertAlmostEqual((reduced[2] - reduced[0]) / (box[2] - box[0]), 0.75, delta=0.03)
            self.choose_video_menu_item(state, 3)
            back = pd.wait_for(lambda: (lambda b: b if b and abs((b[2] - b[0]) - (box[2] - box[0])) <= 2 else None)(
                picture_box(self.session.screenshot(), video)), 5 * PATIENCE, 0.3)
            self.assertTrue(back, "Equal did not bring the whole picture back")
            self.session.close_player()


class PlayerUiSeekBarTest(UiCase):
    def track_x(self, state, second):
        thumb = self.session.rect(state, "seek.thumb")
        channel = self.session.rect(state, "seek.channel")
        half = (thumb[2] - thumb[0]) // 2
        left, right = channel[0] + half, channel[2] - half
        return left + (right - left) * second // int(state["seek.max"]), (thumb[1] + thumb[3]) // 2

    def test_a_click_on_the_bar_seeks_to_the_point_clicked(self):
        state = self.playing_movie("thirty seconds.amv", 30)
        self.assertEqual(int(state["seek.max"]), 30)
        self.session.click(*self.track_x(state, 20))
        state = self.wait_state(lambda s: 19 <= int(s["seek.pos"]) <= 23, 5, "the click did not seek to 20 s")
        self.shot("seek-bar-clicked.png")
        samples = self.session.watch(10 * PATIENCE, 50, until=lambda sample: pd.nearest_second_colour(
            sample["colour"])[0] in (20 % 8, 21 % 8))
        self.assertTrue(samples and pd.nearest_second_colour(samples[-1]["colour"])[0] in (20 % 8, 21 % 8),
                        "the picture did not follow the click")
        # Still there while two more position reports come (the player
        # reports even seconds): the thumb never goes back before the click.
        samples = self.session.watch(15 * PATIENCE, 50, until=lambda sample: sample["pos"] >= 24)
        self.assertTrue(samples and samples[-1]["pos"] >= 24, "the position reports stopped after the click")
        self.assertGreaterEqual(min(sample["pos"] for sample in samples), 19, "the thumb snapped back")

    def test_while_dragging_the_time_text_reads_target_over_length(self):
        state = self.playing_movie("thirty seconds.amv", 30)
        line = self.time_line(state)
        # The last 22 pixels of the line: the length, "0:30", in both texts.
        tail = (line[2] - 27, line[1], line[2] - 5, line[3])
        before = text_mask(self.shot("time-text-playing.png"), tail)
        self.assertGreater(len(before), 10)
        thumb = self.session.rect(state, "seek.thumb")
        start = ((thumb[0] + thumb[2]) // 2, (thumb[1] + thumb[3]) // 2)
        target = self.track_x(state, 14)
        self.session.xdotool("mousemove", *start)
        time.sleep(0.05)
        self.session.xdotool("mousedown", 1)
        try:
            for i in range(1, 9):
                self.session.xdotool("mousemove", start[0] + (target[0] - start[0]) * i // 8, start[1])
                time.sleep(0.03)
            shown = pd.wait_for(lambda: (lambda m: m if m == before else None)(
                text_mask(self.session.screenshot(), tail)), 3 * PATIENCE, 0.2)
            self.shot("time-text-dragging.png")
        finally:
            self.session.xdotool("mouseup", 1)
        self.assertTrue(shown, "while dragging the text no longer ends with the movie's length")
        # The drag seeks on release.
        self.wait_state(lambda s: 13 <= int(s["seek.pos"]) <= 17, 8, "the drag did not seek")


class PlayerUiKeysTest(UiCase):
    def test_focused_list_button_and_seek_bar_keep_their_own_keys(self):
        movies = self.three_movies()
        state = self.start("")
        keys.write_settings(self.session)
        self.drop(state, movies)
        state = self.wait_state(lambda s: self.settled(s) and s["list.rows"] == "3", 20, "the drop did not play")
        # The list: Down moves the selection, the volume stays.
        self.session.click(*self.row_point(state, 0))
        self.wait_state(lambda s: self.session.rows(s)[0][2] == "1", 5, "the row was not selected")
        self.session.key("Down")
        state = self.wait_state(lambda s: [r[2] for r in self.session.rows(s)] == ["0", "1", "0"], 5,
                                "Down did not move the list's selection")
        self.session.key("Down", "Up")
        self.wait_state(lambda s: [r[2] for r in self.session.rows(s)] == ["0", "1", "0"], 5)
        self.assertNotIn("volume", keys.read_settings(self.session), "the list's keys changed the volume")
        self.shot("keys-list.png")
        # A click on the picture gives the keys back to the player.
        self.session.click(*e2e.video_point(state))
        self.session.key("Down")
        self.assertTrue(pd.wait_for(lambda: keys.read_settings(self.session).get("volume") == "95", 5 * PATIENCE, 0.2),
                        "Down after a click on the picture did not turn the volume down")
        self.assertEqual([r[2] for r in self.session.rows()], ["0", "1", "0"])

        # The seek bar: Home moves its thumb to the start and seeks there.
        state = self.wait_state(lambda s: int(s["seek.pos"]) >= 8, 20)
        thumb = self.session.rect(state, "seek.thumb")
        self.session.click_centre(thumb)
        time.sleep(1.2)  # past the thumb's 1000 ms between two seeks
        self.session.key("Home")
        self.wait_state(lambda s: int(s["seek.pos"]) <= 3, 8, "Home on the seek bar did not seek to the start")
        self.assertTrue(self.moving(), "the movie does not play on after Home on the seek bar")

        # A button: a click presses it and gives it the keyboard. Enter on
        # the focused Pause button presses it again (the dialog alone would
        # take Enter for its default command and do nothing).
        self.session.click_centre(self.session.rect(state, "pause.rect"))
        self.assertFalse(self.moving(), "the Pause button did not pause")
        self.session.key("Return")
        self.assertTrue(self.moving(), "Enter did not press the focused Pause button")
        # Space on the focused Stop button presses Stop, where the player's
        # Space would start playing again.
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        self.wait_state(self.idle, 10, "the Stop button did not stop")
        self.session.key("space")
        self.assertFalse(pd.wait_for(lambda: self.playing(self.session.state()), 2, 0.2),
                         "Space on the focused Stop button played instead")
        self.shot("keys-button.png")

    def moving(self):
        """True when the seek bar moves on within a few seconds (the movie
        plays), False when it stays (paused)."""
        time.sleep(0.5)
        start = int(self.session.state()["seek.pos"])
        return bool(pd.wait_for(lambda: int(self.session.state()["seek.pos"]) > start, 5, 0.3))


class PlayerUiNowPlayingTest(UiCase):
    def test_the_mark_stays_on_the_movie_after_deletes_and_reads_when_selected(self):
        movies = self.three_movies()
        state = self.start("")
        self.drop(state, movies)
        state = self.wait_state(lambda s: self.settled(s) and s["list.rows"] == "3", 20)
        self.double_click_row(state, 2)
        self.delete_row(state, 0, 2)
        state = self.session.state()
        self.assertEqual(self.session.rows(state)[1][0], pd.windows_path(movies[2]))
        found = pd.wait_for(lambda: e2e.green_rows(self.session, self.session.state()) == [1], 5 * PATIENCE, 0.2)
        self.shot("now-playing-after-delete.png")
        self.assertTrue(found, "the mark is on rows %s, not on the playing movie's row 1"
                        % e2e.green_rows(self.session, self.session.state()))
        # Selected (the list has the focus): light green on the highlight.
        self.session.click(*self.row_point(state, 1))
        state = self.wait_state(lambda s: self.session.rows(s)[1][2] == "1", 5)
        rect = self.session.rect(state, "row1.rect")
        shot = pd.wait_for(lambda: (lambda s: s if e2e.count_pixels(
            s, rect, lambda p: e2e.close_enough(p, NOW_PLAYING_SELECTED, 40)) >= 5 else None)(
            self.session.screenshot()), 5 * PATIENCE, 0.2)
        self.shot("now-playing-selected.png")
        self.assertTrue(shot, "the selected now-playing row is not drawn in its light green")


class PlayerUiCaptionTest(UiCase):
    def test_close_acts_only_when_pressed_and_released_on_it(self):
        state = self.playing_movie("twenty seconds.amv", 20)
        close = e2e.caption_close_centre(self.session.rect(state, "window"), self.skin("close.bmp"))
        self.session.drag(e2e.video_point(state), close)
        self.assertFalse(self.session.wait_exit(2), "a press on the picture released over Close closed the player")
        self.shot("after-drag-onto-close.png")
        self.session.click(*close)
        self.assertTrue(self.session.wait_exit(10), "a click on Close did not close the player")


class PlayerUiAddDialogTest(UiCase):
    def test_the_add_dialog_is_owned_by_the_player(self):
        state = self.start("")
        self.session.click_centre(self.session.rect(state, "add.rect"))
        dialogs = self.wait_open_dialog()
        self.assertEqual(dialogs[0]["owner"], "Clipdeck")
        # The player waits under it: its Add button opens no second dialog.
        self.assertEqual(self.session.state().get("enabled"), "0")
        # The dialog comes up over the Add button: dragged by its caption to
        # the top of the screen, it leaves the button free for the click.
        add = self.session.rect(state, "add.rect")
        add_centre = ((add[0] + add[2]) // 2, (add[1] + add[3]) // 2)

        def clear_of_add():
            moved = self.open_dialogs()
            return moved and not (moved[0]["rect"][0] <= add_centre[0] < moved[0]["rect"][2]
                                  and moved[0]["rect"][1] <= add_centre[1] < moved[0]["rect"][3])
        for attempt in range(3):  # a drag can be lost on a busy machine: again
            left, top, right, _ = self.open_dialogs()[0]["rect"]
            self.session.drag(((left + right) // 2, top + 10), ((left + right) // 2, 10))
            if pd.wait_for(clear_of_add, 3 * PATIENCE, 0.2):
                break
        self.assertTrue(clear_of_add(), "the dialog still covers the Add button")

        field, _ = self.name_field(dialogs[0]["title"])
        self.assertTrue(field, "the dialog has no name field")
        self.session.click(*add_centre)
        # Input reaches the player's thread in the order it was given: once
        # a click and keys given after it show in the dialog's name field,
        # the click on Add has been handled (a second dialog would have come
        # up in front and taken them).
        self.session.click_centre(field)
        self.session.type_text("zq")

        def typed_or_second_dialog():
            dialogs_now = self.open_dialogs()
            return dialogs_now if len(dialogs_now) != 1 or self.name_field(dialogs_now[0]["title"])[1] == "zq" else None
        self.assertTrue(pd.wait_for(typed_or_second_dialog, 10 * PATIENCE, 0.2), "the keys never reached the dialog")
        self.shot("add-dialog-owned.png")
        self.assertEqual(len(self.open_dialogs()), 1)
        self.session.key("Escape")
        self.wait_state(lambda s: s.get("enabled") == "1", 5, "the player stayed disabled")


class PlayerUiWindowTest(UiCase):
    def test_the_window_shows_the_program_icon(self):
        state = self.start("")
        left, top, _, _ = self.session.rect(state, "window")
        border = self.skin("left.bmp").width
        strip = self.skin("top.bmp")
        slot = (left + border, top + 5, left + border + 16, top + 5 + 16)
        shot = self.shot("caption-icon.png")
        differing = e2e.count_pixels(shot, slot, lambda p: True) - sum(
            1 for y in range(slot[1], slot[3]) for x in range(slot[0], slot[2])
            if e2e.close_enough(shot.pixel(x, y), strip.pixel(min(x - left, strip.width - 1), y - top), 30))
        self.assertGreater(differing, 40, "the caption's icon slot is empty")

    def test_the_window_opens_where_it_was_closed_and_its_boxes_over_it(self):
        width, height = self.session.desktop_size
        state = self.start("")
        window = self.session.rect(state, "window")
        # Centred the first time.
        self.assertLessEqual(abs(window[0] + window[2] - width), 2, window)
        self.assertLessEqual(abs(window[1] + window[3] - height), 2, window)
        # Dragged by its caption, closed, started again: where it was.
        grab = ((window[0] + window[2]) // 2 - 40, window[1] + 12)
        self.session.drag(grab, (grab[0] - 150, grab[1] - 60), steps=12)
        moved = self.wait_state(lambda s: self.session.rect(s, "window")[0] < window[0] - 100, 5,
                                "the caption drag did not move the window")
        moved_rect = self.session.rect(moved, "window")
        self.session.close_player()
        settings = keys.read_settings(self.session)
        self.assertEqual((int(settings["windowleft"]), int(settings["windowtop"])), moved_rect[:2])
        state = self.start("")
        self.assertEqual(self.session.rect(state, "window"), moved_rect)

        # Its boxes open over it (the credits box here).
        self.session.click(*e2e.video_point(state))
        self.session.type_text("author")
        box = pd.wait_for(lambda: [w for w in self.session.windows() if w["title"] == "Information"], 5 * PATIENCE, 0.2)
        self.assertTrue(box, "the credits box did not open")
        self.shot("box-over-the-player.png")
        b = box[0]["rect"]
        self.assertLessEqual(abs((b[0] + b[2]) - (moved_rect[0] + moved_rect[2])), 2)
        self.assertLessEqual(abs((b[1] + b[3]) - (moved_rect[1] + moved_rect[3])), 2)
        self.session.key("Return")
        self.session.close_player()

        # A place off the screen (a screen that has gone) comes back on it.
        keys.write_settings(self.session, windowleft=3000, windowtop=-500)
        state = self.start("")
        left, top, right, bottom = self.session.rect(state, "window")
        self.assertTrue(0 <= left and right <= width and 0 <= top and bottom <= height, (left, top, right, bottom))
        self.assertEqual(right, width)
        self.assertEqual(top, 0)


def value_column(shot, rect):
    """x where a property line's value starts: the first text column after
    the widest run of empty columns inside the line's text."""
    left, top, right, bottom = rect
    columns = [x for x in range(left, right)
               if any(e2e.close_enough(shot.pixel(x, y), e2e.LABEL_TEXT, 60) for y in range(top, bottom))]
    if len(columns) < 2:
        return None
    gaps = [(columns[i + 1] - columns[i], columns[i + 1]) for i in range(len(columns) - 1)]
    return max(gaps)[1]


class PlayerUiSmallTest(UiCase):
    def test_the_thumb_reaches_the_end_of_a_movie(self):
        # Five seconds: the clock's last even second is 4.
        movie = self.movie("five seconds.amv", 5)
        self.start(pd.windows_path(movie))
        state = self.wait_state(self.idle, 30, "the movie did not end")
        self.wait_state(lambda s: s["seek.pos"] == s["seek.max"] == "5", 5,
                        "the thumb stayed at %s of 5" % self.session.state().get("seek.pos"))
        self.shot("thumb-at-the-end.png")

    def test_the_property_box_values_start_in_one_column(self):
        state = self.playing_movie("twenty seconds.amv", 20)
        info = self.open_property_box(state)
        shot = self.skinned_screenshot(info, "property-columns.png")
        columns = [value_column(shot, info["controls"][cid]["rect"]) for cid in e2e.PlayerDialogsTest.LINES]
        self.assertTrue(all(columns), columns)
        self.assertLessEqual(max(columns) - min(columns), 3, "values start at %s" % columns)
        self.session.key("Escape")


if __name__ == "__main__":
    e2e.run_tests()
