#!/usr/bin/env python3
"""The picture shown, saved and stepped through, as a user meets it: the real
lumashow.exe under Wine on a virtual display of its own, with a null sound
sink of its own, driven with real X key presses and the mouse (see
player_driver.py). The movies mark every picture: the upper half is the
second's colour, the lower half a grey for the picture within the second.
Snapshots are read back from the PNG files and compared with the movie's
pictures as amvinfo extracts them.

usage: picture_e2e_test.py --bin BUILD/bin [--prefix WINEPREFIX] [unittest args]
"""
import glob
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_e2e_test as e2e  # noqa: E402
import keys_e2e_test as keys  # noqa: E402

PATIENCE = e2e.PATIENCE
FPS = 10


def later(mark, pictures=1):
    """The mark `pictures` pictures after mark (second colours wrap at 8)."""
    second, frame = mark
    total = second * FPS + frame + pictures
    return (total // FPS) % 8, total % FPS


def picture_mark(shot, state):
    """(second colour index, picture within the second) shown in the video
    area, or None: the picture's upper half gives the first, its lower half's
    grey the second."""
    left, top, right, bottom = pd.Session.rect(state, "video.rect")
    x = (left + right) // 2
    y = top
    while y < bottom and max(shot.pixel(x, y)) <= 15:
        y += 1
    if y >= bottom - 10:
        return None
    upper = shot.average((x - 3, y + 4, x + 3, y + 7))
    y += 8
    while y < bottom and sum(abs(a - b) for a, b in zip(shot.pixel(x, y), upper)) < 40:
        y += 1
    if y >= bottom - 6:
        return None
    lower = shot.average((x - 3, y + 4, x + 3, y + 7))
    second, distance = pd.nearest_second_colour(upper)
    grey = sum(lower) / 3
    frame = min(range(FPS), key=lambda f: abs(pd.frame_grey(f) - grey))
    if distance > 60 or abs(pd.frame_grey(frame) - grey) > 8 or max(lower) - min(lower) > 16:
        return None
    return second, frame


def time_text_area(state):
    """Where the video area draws its time text (bottom right)."""
    left, top, right, bottom = pd.Session.rect(state, "video.rect")
    return right - 90, bottom - 24, right - 1, bottom - 1


class PictureCase(keys.KeysCase):
    def mark(self, state):
        return picture_mark(self.session.screenshot(), state)

    def wait_mark(self, state, expected, message, timeout=8):
        seen = []

        def reached():
            seen.append(self.mark(state))
            return seen[-1] == expected

        if not pd.wait_for(reached, timeout * PATIENCE, 0.1):
            self.fail("%s: picture %s, wanted %s" % (message, seen[-5:], expected))

    def pause_still(self, state):
        """Pauses and returns the mark once the picture holds still."""
        self.session.key("space")
        marks = []

        def still():
            marks.append(self.mark(state))
            time.sleep(0.4)
            return len(marks) >= 3 and marks[-1] is not None and marks[-1] == marks[-2] == marks[-3]

        self.assertTrue(pd.wait_for(still, 10 * PATIENCE, 0.1), "the picture does not stand still: %s" % marks[-6:])
        return marks[-1]

    def step(self, state, key, expected, message):
        self.session.key(key)
        self.wait_mark(state, expected, message)


class PlayerPictureStepTest(PictureCase):
    def test_steps_show_the_next_and_previous_picture_and_space_resumes_from_the_one_shown(self):
        movie = self.movie("marked pictures.amv", 40, frame_marks=True)
        state = self.start_playing(movie)
        mark = self.pause_still(state)
        self.wait_silence("paused")
        self.session.screenshot(os.path.join(self.work, "step-paused.png"))

        for n in range(3):
            mark = later(mark)
            self.step(state, "period", mark, "step %d forward" % (n + 1))
        self.session.screenshot(os.path.join(self.work, "step-three-forward.png"))
        for n in range(2):
            mark = later(mark, -1)
            self.step(state, "comma", mark, "step %d back" % (n + 1))
        self.wait_silence("the sound stays paused while stepping")

        # Across a second: the time text follows the picture, both ways.
        while mark[1] != FPS - 1:
            mark = later(mark)
            self.step(state, "period", mark, "stepping to the second's last picture")
        shot = self.session.screenshot()
        before = shot.region_bytes(time_text_area(state))
        mark = later(mark)
        self.step(state, "period", mark, "step into the next second")
        shot = self.session.screenshot(os.path.join(self.work, "step-next-second.png"))
        after = shot.region_bytes(time_text_area(state))
        self.assertNotEqual(before, after, "the time text did not follow the picture into the next second")
        mark = later(mark, -1)
        self.step(state, "comma", mark, "step back over the second")
        self.assertEqual(self.session.screenshot().region_bytes(time_text_area(state)), before,
                         "the time text did not follow the picture back")
        # A second and more on, past the sound the buffer holds, then Space:
        # the sound goes on from the picture shown, not from where it was
        # paused (two seconds earlier): its tone is that second's.
        mark = self.step_on(state, mark)
        self.resume_and_hear(state, mark, lambda: self.step_on(state, self.pause_still(state)))
        self.session.screenshot(os.path.join(self.work, "step-resumed.png"))

    def step_on(self, state, mark):
        for n in range(FPS + 2):
            mark = later(mark)
            self.step(state, "period", mark, "step on")
        return mark

    def step_back_a_second(self, state, mark):
        first_second = mark[0]
        while mark[0] == first_second:
            mark = later(mark, -1)
            self.step(state, "comma", mark, "step back")
        return mark

    def test_space_after_steps_back_into_the_second_before_plays_that_seconds_sound(self):
        movie = self.movie("marked pictures.amv", 40, frame_marks=True)
        state = self.start_playing(movie)
        mark = self.step_back_a_second(state, self.pause_still(state))
        self.session.screenshot(os.path.join(self.work, "step-back-a-second.png"))
        self.resume_and_hear(state, mark, lambda: self.step_back_a_second(state, self.pause_still(state)))

    def hear_resume(self, state, mark):
        """Space; the tones of the first 0.6 s heard, in 40 ms pieces, and
        whether the platform left gaps in them."""
        heard_from = len(self.session.recording.samples())
        rate = pd.Recording.RATE
        piece = rate // 25
        self.session.key("space")
        # The first picture after the one shown; the recording goes on
        # meanwhile, so the sound is judged from Space all the same.
        def next_picture():
            shown = self.mark(state)
            return shown if shown not in (None, mark) else None
        self.next_shown = pd.wait_for(next_picture, 10 * PATIENCE, 0.02)

        def first_sound():
            samples = self.session.recording.samples()[heard_from:]
            start = next((i for i, v in enumerate(samples) if abs(v) > 2000), None)
            if start is None or len(samples) < start + rate * 6 // 10:
                return None
            return samples[start:start + rate * 6 // 10]

        heard = pd.wait_for(first_sound, 10 * PATIENCE, 0.1)
        self.assertTrue(heard, "no sound after resuming")
        pieces = [heard[i:i + piece] for i in range(0, len(heard) - piece + 1, piece)]
        tones = [round(pd.tone_frequency(p, rate)) for p in pieces]
        return tones, sum(pd.rms(p) < 1500 for p in pieces) > 2

    def resume_and_hear(self, state, mark, pause_and_step):
        """Space; the sound must take up the tone of the picture shown, and the
        pictures go on from it. The first few hundredths of a second heard
        may still be sound the platform had taken before the pause: the tone
        is judged in 40 ms pieces of what is left of the picture's second
        after them (at least a tenth of a second). A busy machine may leave
        gaps in the sound: such a hearing is taken again from a new pause
        (pause_and_step() pauses, steps and gives the mark)."""
        for attempt in range(3):
            tones, gaps = self.hear_resume(state, mark)
            if not gaps:
                break
            mark = pause_and_step()
        self.assertFalse(gaps, "the sound has gaps every time: %s" % tones)
        rate = pd.Recording.RATE
        piece = rate // 25
        wanted = pd.second_tone(mark[0])
        matching = [i for i, tone in enumerate(tones) if abs(tone - wanted) <= 30]
        self.assertTrue(matching and matching[0] * piece <= rate * 15 // 100,
                        "the sound resumed with other tones than %d Hz: %s" % (wanted, tones))
        # From there on, what is left of the second sounds that tone (a busy
        # machine breaks some pieces up with jumps of its own).
        left_of_second = (FPS - mark[1]) * rate // FPS
        stretch = tones[matching[0]:matching[0] + max(1, (left_of_second - matching[0] * piece) // piece - 1)]
        self.assertGreaterEqual(sum(abs(tone - wanted) <= 30 for tone in stretch), 0.5 * len(stretch),
                                "the tone %d Hz does not last: %s" % (wanted, tones))
        # The pictures go on from the one shown: the next one (or one of the
        # next three, where a busy machine skipped late ones) comes first.
        self.assertIn(self.next_shown, [later(mark, n) for n in (1, 2, 3)],
                      "the pictures do not go on from %s" % (mark,))

    def test_steps_do_nothing_while_playing(self):
        movie = self.movie("marked pictures.amv", 40, frame_marks=True)
        state = self.start_playing(movie)
        self.session.key("period", "period", "comma")
        self.assertTrue(self.session.settle(), "the player did not work through the keys")
        self.assertTrue(self.playing(self.session.state()))
        # The sound goes on, and the pictures with it.
        self.wait_sound(True, message="stepping keys stopped the sound")
        first = self.mark(state)
        self.assertTrue(pd.wait_for(lambda: self.mark(state) not in (None, first), 5 * PATIENCE, 0.2),
                        "the picture stands still")


class PlayerPictureSnapshotTest(PictureCase):
    def setUp(self):
        super().setUp()
        # The prefix's Pictures folder leads to the home folder: the test
        # gives it a folder of its own.
        users = [p for p in glob.glob(os.path.join(self.session.prefix, "drive_c", "users", "*"))
                 if os.path.basename(p) != "Public"]
        self.assertEqual(len(users), 1, users)
        self.pictures = os.path.join(users[0], "Pictures")
        if os.path.islink(self.pictures) or os.path.isfile(self.pictures):
            os.remove(self.pictures)
        shutil.rmtree(self.pictures, ignore_errors=True)
        os.makedirs(self.pictures)

    def extracted(self, movie):
        """The movie's pictures as amvinfo decodes them, by number."""
        folder = os.path.join(self.work, "extracted")
        if not os.path.isdir(folder):
            subprocess.run([pd.WINE, os.path.join(self.session.bin_dir, "amvinfo.exe"), "--extract",
                            pd.windows_path(folder), pd.windows_path(movie)], env=self.session.env(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                           timeout=120, check=True)
        return folder

    def movie_picture(self, movie, number):
        names = sorted(n for n in os.listdir(self.extracted(movie)) if n.endswith(".bmp"))
        return pd.read_bmp(os.path.join(self.extracted(movie), names[number]))

    def wait_notice(self, prefix, message):
        state = self.wait_state(lambda s: s.get("video.text", "").startswith(prefix), 10, message)
        return state["video.text"][len(prefix):]

    def save(self, state, name_count):
        """Ctrl+S; the name the player says it saved as."""
        before = set(os.listdir(self.pictures))
        self.session.key("ctrl+s")
        self.assertTrue(pd.wait_for(lambda: len(set(os.listdir(self.pictures)) - before) >= 1, 10 * PATIENCE, 0.2),
                        "no snapshot file")
        new = sorted(set(os.listdir(self.pictures)) - before)
        self.assertEqual(len(new), 1, new)
        state = self.wait_state(lambda s: s.get("video.text", "") == "Saved: " + new[0], 10,
                                "the video area does not say the snapshot was saved as %s" % new[0])
        return new[0]

    def assert_is_picture(self, png_name, movie, mark):
        saved = pd.read_png(os.path.join(self.pictures, png_name))
        self.assertEqual((saved.width, saved.height), (96, 64), "not the movie's own size")
        second = int(png_name.split(" ")[-1].split(".")[0].split("-")[2]) if "(" not in png_name else \
            int(png_name.split(" ")[-2].split("-")[2])
        self.assertEqual(second % 8, mark[0], "the name's time %s is not the picture's" % png_name)
        expected = self.movie_picture(movie, second * FPS + mark[1])
        if saved.pixels != expected.pixels:
            worst = max(abs(a - b) for a, b in zip(saved.pixels, expected.pixels))
            pd.save_picture(saved, os.path.join(self.work, "snapshot-differs.png"))
            self.fail("%s differs from the movie's picture %d.%d by up to %d" % (png_name, second, mark[1], worst))

    def test_ctrl_s_and_the_menu_save_the_picture_shown_at_the_movies_size_never_overwriting(self):
        movie = self.movie("snap movie.amv", 30, frame_marks=True)
        state = self.start_playing(movie)
        # Amplified on the screen: the snapshot keeps the movie's own size.
        self.session.click(*e2e.video_point(state), button=3)
        pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 10, 0.1)
        time.sleep(0.3)
        self.session.key("Return")  # the first item: Amplify
        mark = self.pause_still(state)
        first = self.save(state, 1)
        self.session.screenshot(os.path.join(self.work, "snapshot-saved.png"))
        self.assertRegex(first, r"^snap movie \d+-\d\d-\d\d\.png$")
        self.assert_is_picture(first, movie, mark)
        with open(os.path.join(self.pictures, first), "rb") as f:
            first_bytes = f.read()

        # The same picture again: a numbered name, the first file as it was.
        second = self.save(state, 2)
        self.assertEqual(second, first[:-len(".png")] + " (2).png")
        with open(os.path.join(self.pictures, first), "rb") as f:
            self.assertEqual(f.read(), first_bytes)

        # A stepped picture, saved through the video area's menu (the third
        # item from the end: Snapshot, Save playlist..., Property).
        mark = later(mark)
        self.step(state, "period", mark, "step forward")
        before = set(os.listdir(self.pictures))
        self.session.click(*e2e.video_point(state), button=3)
        self.assertTrue(pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 10, 0.1),
                        "no video menu")
        time.sleep(0.3)
        self.session.key("Up", "Up", "Up", "Return")
        self.assertTrue(pd.wait_for(lambda: set(os.listdir(self.pictures)) - before, 10 * PATIENCE, 0.2),
                        "the menu item saved nothing")
        third = sorted(set(os.listdir(self.pictures)) - before)[0]
        self.wait_state(lambda s: s.get("video.text", "") == "Saved: " + third, 10)
        self.assert_is_picture(third, movie, mark)
        self.assertEqual([n for n in os.listdir(self.pictures) if not n.endswith(".png")], [],
                         "a temporary file was left")

    def test_a_snapshot_that_cannot_be_saved_is_told_and_leaves_no_file(self):
        movie = self.movie("snap movie.amv", 30, frame_marks=True)
        shutil.rmtree(self.pictures)
        with open(self.pictures, "w") as f:  # a file where the folder should be
            f.write("not a folder")
        users = os.path.dirname(self.pictures)
        before = sorted(os.path.relpath(os.path.join(d, n), users)
                        for d, _, names in os.walk(users) for n in names)
        state = self.start_playing(movie)
        self.pause_still(state)
        self.session.key("ctrl+s")
        why = self.wait_notice("Snapshot not saved: ", "the failure is not told in the video area")
        self.session.screenshot(os.path.join(self.work, "snapshot-failed.png"))
        self.assertTrue(why)
        self.assertTrue(self.session.player_running())
        after = sorted(os.path.relpath(os.path.join(d, n), users)
                       for d, _, names in os.walk(users) for n in names)
        new = [n for n in after if n not in before and not n.startswith("AppData")]
        self.assertEqual(new, [], "files left behind")
        with open(self.pictures) as f:
            self.assertEqual(f.read(), "not a folder")


if __name__ == "__main__":
    e2e.run_tests()
