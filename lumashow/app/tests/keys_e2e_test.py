#!/usr/bin/env python3
"""The player's keys and volume as a user meets them: the real lumashow.exe
under Wine on a virtual display of its own, with a null sound sink of its
own, driven with real X key presses and the mouse wheel (see
player_driver.py). Effects are seen from outside: the sound level recorded
from the sink's monitor, the picture's colour, the seek bar, the window's
size, the settings file.

usage: keys_e2e_test.py --bin BUILD/bin [--prefix WINEPREFIX] [unittest args]
"""
import math
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_e2e_test as e2e  # noqa: E402

PATIENCE = e2e.PATIENCE
# The test movies' tone is a sine of amplitude 9000: its level at full volume.
FULL_LEVEL = 9000 / math.sqrt(2)
WM_FORWARD_1X, WM_FORWARD_2X = 0x405, 0x406


def heard_ratio(percent):
    """Amplitude of a level relative to full volume: 10 dB less loudness,
    that is half as loud, for every halving of the level."""
    return 10 ** (1000 * math.log2(percent / 100.0) / 2000.0)


def read_settings(session):
    values = {}
    path = os.path.join(session.program_dir, "playsetup.ini")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if "=" in line:
                    key, value = line.strip().split("=", 1)
                    values[key.lower()] = value
    return values


def write_settings(session, **values):
    with open(os.path.join(session.program_dir, "playsetup.ini"), "w") as f:
        f.write("[setup]\r\nrepeat=FALSE\r\nadjust=TRUE\r\n")
        for key, value in values.items():
            f.write("%s=%s\r\n" % (key, value))


def green_pixels(picture, rect):
    """Pixels of the overlay's bright green inside rect."""
    left, top, right, bottom = rect
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            r, g, b = picture.pixel(x, y)
            if g > 200 and r < 80 and b < 80:
                count += 1
    return count


class KeysCase(e2e.PlaylistCase):
    def sound_log(self):
        return os.path.join(self.session.program_dir, "DirectSoundPlayer.txt")

    def start(self, raw_args=""):
        if os.path.exists(self.sound_log()):
            os.remove(self.sound_log())
        return super().start(raw_args)

    def level(self, seconds=0.3):
        samples = self.session.recording.samples()
        return pd.rms(samples[-int(seconds * pd.Recording.RATE):])

    def wait_level(self, low, high, message, timeout=6):
        """Waits until the last 0.3 s of sound lie between low and high."""
        seen = []

        def inside():
            value = self.level()
            seen.append(round(value))
            return low <= value <= high

        if not pd.wait_for(inside, timeout * PATIENCE, 0.15):
            # The player writes this log only when it found no sound output.
            device = " (the player found no sound device)" if os.path.exists(self.sound_log()) else ""
            self.fail("%s: sound level %s, wanted %d..%d%s" % (message, seen[-8:], low, high, device))

    def wait_ratio(self, ratio, message, tolerance=0.15):
        self.wait_level(FULL_LEVEL * ratio * (1 - tolerance), FULL_LEVEL * ratio * (1 + tolerance), message)

    def wait_silence(self, message):
        self.wait_level(0, 150, message)

    def assert_silent_while_playing(self, message):
        """Silence that can fail: the sound the sink played over a stretch in
        which the player's clock, which counts the sound it has played, moved
        on by two seconds or more (its reports come at even seconds)."""
        recorded = len(self.session.recording.samples())
        first = int(self.session.state()["seek.pos"])
        self.wait_state(lambda s: int(s["seek.pos"]) >= first + 4, 15, "%s: playback does not go on" % message)
        samples = self.session.recording.samples()[recorded:]
        self.assertGreater(len(samples), pd.Recording.RATE, "%s: the sink recorded under a second" % message)
        level = pd.rms(samples)
        self.assertLess(level, 150, "%s: sound level %d while playing" % (message, round(level)))

    def focus_video(self, state):
        self.session.click(*e2e.video_point(state))
        time.sleep(0.2)

    def start_playing(self, movie):
        state = self.start(pd.windows_path(movie))
        self.wait_state(self.settled, 15, "the movie did not start")
        self.wait_state(lambda s: int(s["seek.pos"]) >= 2, 15, "the seek bar does not move")
        self.focus_video(state)
        return state

    def wait_settings(self, **expected):
        found = pd.wait_for(lambda: all(read_settings(self.session).get(k) == v for k, v in expected.items()),
                            5 * PATIENCE, 0.2)
        self.assertTrue(found, "settings %s, wanted %s" % (read_settings(self.session), expected))


class PlayerKeysVolumeTest(KeysCase):
    def test_volume_keys_mute_and_wheel_are_heard_kept_and_survive_fast_forward_and_pause(self):
        movie = self.movie("sixty seconds.amv", 60)
        write_settings(self.session)  # no volume kept yet: full volume
        state = self.start_playing(movie)
        self.wait_ratio(1.0, "full volume at start")

        # Ten steps down are half as loud as heard: -10 dB.
        self.session.key(*["Down"] * 10)
        self.wait_ratio(heard_ratio(50), "after ten steps down")
        self.wait_settings(volume="50", mute="FALSE")

        # The level shows over the picture's top-left corner for about a second.
        video = self.session.rect(state, "video.rect")
        corner = (video[0] + 5, video[1] + 5, video[0] + 160, video[1] + 40)
        self.session.key("Up")
        shot = self.session.screenshot(os.path.join(self.work, "volume-overlay.png"))
        self.assertGreater(green_pixels(shot, corner), 50, "no volume text over the picture")
        self.assertTrue(pd.wait_for(lambda: green_pixels(self.session.screenshot(), corner) == 0, 3 * PATIENCE, 0.2),
                        "the volume text did not go away")
        self.wait_settings(volume="55")

        # M mutes and unmutes, keeping the level.
        self.session.key("m")
        self.wait_silence("muted")
        self.wait_settings(volume="55", mute="TRUE")
        self.session.key("m")
        self.wait_ratio(heard_ratio(55), "unmuted")
        self.wait_settings(volume="55", mute="FALSE")

        # The wheel over the video area: one notch, one step.
        x, y = e2e.video_point(state)
        self.session.xdotool("mousemove", x, y)
        self.session.xdotool("click", "--repeat", 2, "--delay", 80, 4)  # wheel up
        self.wait_settings(volume="65")
        self.wait_ratio(heard_ratio(65), "after two wheel notches up")
        self.session.xdotool("click", 5)  # wheel down
        self.wait_settings(volume="60")

        # Fast forward still mutes, and normal play comes back at the level set.
        self.session.probe("post", hex(WM_FORWARD_2X), "0", "0")
        self.wait_silence("fast forward")
        self.session.probe("post", hex(WM_FORWARD_1X), "0", "0")
        self.wait_ratio(heard_ratio(60), "back from fast forward")

        # Pause and resume with Space: silent, then the level set again.
        self.focus_video(state)
        self.session.key("space")
        self.wait_silence("paused")
        self.session.key("space")
        self.wait_ratio(heard_ratio(60), "resumed")

        # The level and the mute state are kept across a restart.
        self.session.key("m")
        self.wait_silence("muted before closing")
        self.session.close_player()
        self.assertEqual((read_settings(self.session).get("volume"), read_settings(self.session).get("mute")),
                         ("60", "TRUE"))
        state = self.start_playing(movie)
        self.assert_silent_while_playing("still muted after a restart")
        self.session.key("m")
        self.wait_ratio(heard_ratio(60), "the kept level after a restart")


class PlayerKeysSettingsTest(KeysCase):
    def test_a_damaged_volume_value_means_full_volume(self):
        movie = self.movie("sixty seconds.amv", 60)
        for volume, mute in (("loud", "maybe"), ("-20", "1")):
            write_settings(self.session, volume=volume, mute=mute)
            self.start_playing(movie)
            self.wait_ratio(1.0, "volume=%r mute=%r" % (volume, mute))
            # The first step down goes from full volume.
            self.session.key("Down")
            self.wait_settings(volume="95", mute="FALSE")
            self.session.close_player()

    def test_the_key_watch_still_opens_its_box_between_other_keys(self):
        write_settings(self.session)
        state = self.start("")
        self.focus_video(state)
        self.session.key("Down")
        self.session.type_text("author")
        box = self.wait_box("Information")
        self.assertEqual(box["owner"], "Clipdeck")
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not self.boxes(), 5 * PATIENCE, 0.2))
        self.focus_video(state)
        self.session.key("Up")
        # The keys around the word acted, the word's letters did not.
        self.wait_settings(volume="100", mute="FALSE")
        self.assertTrue(self.idle(self.session.state()))
        self.assertEqual(self.boxes(), [])


class PlayerKeysSeekTest(KeysCase):
    def test_left_and_right_seek_the_movie_by_ten_and_sixty_seconds(self):
        movie = self.movie("ninety seconds.amv", 90)
        state = self.start_playing(movie)

        def seek_and_check(keys, low, high, message):
            self.session.key(*keys)
            found = self.wait_state(lambda s: low <= int(s["seek.pos"]) <= high and s["seek.enabled"] == "1", 15,
                                    "%s: seek bar at %s, wanted %d..%d" % (message, self.session.state()["seek.pos"],
                                                                         low, high))
            second = pd.wait_for(lambda: (lambda i: i if i is not None and (i - low) % 8 <= high - low else None)(
                e2e.shown_second(self.session, found)), 5 * PATIENCE, 0.2)
            self.assertIsNotNone(second, "%s: the picture did not follow" % message)
            return int(found["seek.pos"])

        start = int(self.session.state()["seek.pos"])
        at = seek_and_check(["Right"], start + 8, start + 14, "Right")
        at = seek_and_check(["ctrl+Right"], at + 57, at + 64, "Ctrl+Right")
        at = seek_and_check(["Left"], at - 12, at - 7, "Left")
        seek_and_check(["ctrl+Left"], max(at - 63, 0), at - 56, "Ctrl+Left")

        # The keys still work with the keyboard on the playlist, and do not
        # move its selection.
        self.session.click(*self.row_point(self.session.state(), 0))
        before = self.session.state()
        self.session.key("Right")
        self.wait_state(lambda s: int(s["seek.pos"]) >= int(before["seek.pos"]) + 8, 15,
                        "Right with the playlist focused did not seek")
        self.assertEqual(self.session.rows()[0][2], "1")


class PlayerKeysTransportTest(KeysCase):
    def test_space_plays_pauses_and_resumes_and_n_p_go_to_the_next_and_previous_movie(self):
        movies = self.three_movies()
        state = self.start("")
        self.drop(state, movies)
        self.wait_green(0)
        self.session.click_centre(self.session.rect(state, "stop.rect"))
        self.wait_state(self.idle, 10, "Stop did not end playback")

        self.focus_video(state)
        self.session.key("space")
        self.wait_green(0)
        self.wait_level(500, 1e9, "playing after Space")
        self.session.key("space")
        self.wait_silence("paused by Space")
        paused_at = int(self.session.state()["seek.pos"])
        self.sink_seconds_pass(2.2)
        self.assertEqual(int(self.session.state()["seek.pos"]), paused_at, "the seek bar moves while paused")
        self.session.key("space")
        self.wait_level(500, 1e9, "resumed by Space")

        for key, row in (("n", 1), ("p", 0), ("p", 2), ("n", 0)):
            self.session.key(key)
            self.wait_green(row)

    def test_f11_and_escape_full_screen_ctrl_o_and_delete(self):
        movies = self.three_movies()
        state = self.start(pd.windows_path(movies[0]))
        self.drop(state, movies[1:])
        state = self.wait_state(lambda s: s["list.rows"] == "3" and self.settled(s), 15)
        window = self.session.rect(state, "window")
        self.focus_video(state)

        # F11 makes the video area cover the screen, Escape brings the window
        # back; neither Escape nor Enter closes it.
        self.session.key("F11")
        full = self.wait_state(lambda s: self.session.rect(s, "video.rect")[:2] == (0, 0), 10, "F11: no full screen")
        video = self.session.rect(full, "video.rect")
        self.assertGreaterEqual((video[2], video[3]), self.session.desktop_size)
        self.session.key("Escape")
        self.wait_state(lambda s: self.session.rect(s, "window") == window, 10, "Escape did not leave full screen")
        self.session.key("Escape", "Return")
        # Keys are handled in the order they come: once a later F11 has shown
        # its full screen, Escape and Return have been handled (and a close
        # they had posted as well).
        self.session.key("F11")
        self.wait_state(lambda s: self.session.rect(s, "video.rect")[:2] == (0, 0), 10,
                        "no full screen after Escape and Return: did they close the player?")
        self.assertTrue(self.session.player_running())
        self.session.key("Escape")
        self.wait_state(lambda s: self.session.rect(s, "window") == window, 10, "Escape did not leave full screen")

        # Delete removes the selected row only while the playlist has the keyboard.
        self.session.click(*self.row_point(state, 2))
        self.wait_state(lambda s: self.session.rows(s)[2][2] == "1", 5, "row not selected")
        self.session.key("Delete")
        self.wait_state(lambda s: s["list.rows"] == "2", 5, "Delete did not remove the row")
        self.session.click(*self.row_point(state, 1))
        self.session.key("Tab")  # the keyboard goes on to the next control
        time.sleep(0.3)
        self.session.key("Delete")

        # Ctrl+O opens the file dialog, whose help lists the keys. The dialog
        # showing proves the Delete before it has been handled.
        self.session.key("ctrl+o")
        dialog = self.wait_open_dialog("Ctrl+O did not open the file dialog")
        self.assertEqual(self.session.state()["list.rows"], "2", "Delete acted without the playlist focused")
        time.sleep(0.5)
        self.session.key("alt+h")  # the dialog's Help button
        help_box = pd.wait_for(lambda: [w for w in self.session.windows() if "Ctrl+O" in w["text"]], 10, 0.2)
        self.assertTrue(help_box, "the help shows no key list")
        self.assertIn("F11", help_box[0]["text"])
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not [w for w in self.session.windows() if "Ctrl+O" in w["text"]],
                                    5 * PATIENCE, 0.2))
        self.session.key("Escape")
        self.assertTrue(pd.wait_for(lambda: not self.boxes(), 5 * PATIENCE, 0.2), "the file dialog did not close")
        self.assertTrue(self.playing(self.session.state()))


if __name__ == "__main__":
    e2e.run_tests()
