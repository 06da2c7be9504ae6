#!/usr/bin/env python3
"""The playlist beyond one run and one program: the real lumashow.exe under
Wine on a display of its own (see player_driver.py). The playlist kept from
one run to the next (its current entry, its second, files gone meanwhile, a
damaged kept file, the setting that turns it off) and M3U/M3U8 lists dropped,
opened, passed on the command line and saved from the video window's menu.

usage: playlist_e2e_test.py --bin BUILD/bin [--prefix WINEPREFIX] [unittest args]
Screenshots are kept in BUILD/e2e/<group>/.
"""
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_e2e_test as e2e  # noqa: E402
import handoff_e2e_test as handoff  # noqa: E402

KEPT_LIST = "keptlist.m3u8"


class ListCase(e2e.PlaylistCase):
    def kept_path(self):
        return os.path.join(self.session.program_dir, KEPT_LIST)

    def read_kept(self):
        with open(self.kept_path(), "rb") as f:
            return f.read()

    def write_settings(self, extra=""):
        with open(os.path.join(self.session.program_dir, "playsetup.ini"), "w") as f:
            f.write("[setup]\r\nrepeat=FALSE\r\nadjust=TRUE\r\n" + extra)

    def close_and_wait(self):
        self.session.close_player()
        self.assertFalse(self.session.player_running(), "the player did not end")

    def dismiss(self, title):
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: not self.boxes(title), 5 * e2e.PATIENCE, 0.2), "the box stayed")

    def shot(self, name):
        self.session.screenshot(os.path.join(self.work, name))


class PlayerKeptListTest(ListCase):
    def setUp(self):
        self.session.keep_list = True
        self.write_settings()
        for name in (KEPT_LIST, KEPT_LIST + ".new"):
            path = os.path.join(self.session.program_dir, name)
            if os.path.exists(path):
                os.remove(path)

    def tearDown(self):
        super().tearDown()
        self.session.keep_list = False
        self.write_settings()

    def test_a_restart_keeps_the_list_with_the_current_entry_selected_and_not_playing(self):
        movies = self.three_movies(30)
        gone = os.path.join(self.movies, "gone by the next start.amv")
        shutil.copy(movies[0], gone)
        state = self.start(pd.windows_path(movies[0]))
        self.drop(state, [movies[1], movies[2], gone])
        state = self.wait_state(lambda s: s["list.rows"] == "4", 10, "the drop was not listed")
        self.double_click_row(state, 1)
        self.wait_state(lambda s: self.settled(s) and int(s["seek.pos"]) >= 12, 40, "the second movie did not play on")
        self.close_and_wait()

        # Written whole, by a new file put in the old one's place.
        text = self.read_kept().decode("utf-8")
        self.assertFalse(os.path.exists(self.kept_path() + ".new"))
        self.assertTrue(text.startswith("#EXTM3U\r\n#EXTINF:30,first movie\r\n%s\r\n" % pd.windows_path(movies[0])), text)
        current = [line for line in text.split("\r\n") if line.startswith("#CLIPDECK-CURRENT:")]
        self.assertEqual(len(current), 1, text)
        index, second = (int(v) for v in current[0].split(":", 1)[1].split(","))
        self.assertEqual(index, 1)
        self.assertGreaterEqual(second, 12)

        # The next start without a file lists it again, the current entry
        # selected, nothing playing, and nothing said of the file gone.
        os.remove(gone)
        state = self.start("")
        self.assertTrue(self.session.settle(), "the player did not settle after its start")
        state = self.session.state()
        self.shot("kept-list-restored.png")
        rows = self.session.rows(state)
        self.assertEqual([r[0] for r in rows], [pd.windows_path(p) for p in movies + [gone]])
        self.assertEqual([r[1] for r in rows], ["0:30"] * 4, "the gone file keeps its length")
        self.assertEqual([r[2] for r in rows], ["0", "1", "0", "0"], "the current entry is not the one selected")
        self.assertTrue(self.idle(state), "the kept list plays at start")
        self.assertEqual(self.boxes(), [], "a box at start")
        self.assertEqual(e2e.green_rows(self.session, state), [])

        # Play goes on with the current entry where it was, sooner than it
        # could have played there from its start; the gone file is told
        # about now that the list is played, once.
        clicked = time.monotonic()
        self.click_enabled("play")
        box = self.wait_box("Error")
        self.assertEqual(box["text"], "Can not open file %s!" % pd.windows_path(gone))
        self.assertEqual(box["owner"], "Clipdeck")
        self.shot("kept-list-gone-told-at-play.png")
        self.dismiss("Error")
        self.wait_green(1)
        self.wait_state(lambda s: int(s["seek.pos"]) >= second - 2, second, "Play did not resume at the kept second")
        self.assertLess(time.monotonic() - clicked, second - 2, "played from the start, not from the kept second")
        self.shot("kept-list-resumed.png")
        self.click_enabled("stop")
        self.wait_state(self.idle, 10, "Stop did not stop")
        self.click_enabled("play")
        self.wait_green(0)
        self.assertEqual(self.boxes(), [], "the gone file was told about twice")
        self.close_and_wait()

        # A start with a file adds it to the kept list and plays it; the
        # list is played, so the gone file is told about again in this run.
        fourth = self.movie("fourth movie.amv", 8)
        state = self.start(pd.windows_path(fourth))
        self.assertEqual(self.wait_box("Error")["text"], "Can not open file %s!" % pd.windows_path(gone))
        self.dismiss("Error")
        state = self.wait_state(lambda s: s["list.rows"] == "5", 10, "the file was not added to the kept list")
        self.assertEqual([r[0] for r in self.session.rows(state)],
                         [pd.windows_path(p) for p in movies + [gone, fourth]])
        self.wait_green(4)

    def test_a_damaged_kept_list_starts_empty_and_the_setting_turns_keeping_off(self):
        movie = self.movie("kept movie.amv", 30)
        self.start(pd.windows_path(movie))
        self.wait_state(self.settled, 15)
        self.close_and_wait()
        good = self.read_kept()
        self.assertIn(pd.windows_path(movie).encode(), good)

        damaged = {
            "cut short": good[:len(good) // 2],
            "one letter changed": good.replace(b"kept movie", b"kept moviE"),
            "zeros": b"\0" * len(good),
            "random bytes": os.urandom(6000),
            "another player's list": b"#EXTM3U\r\n" + pd.windows_path(movie).encode() + b"\r\n",
        }
        for name, data in damaged.items():
            with open(self.kept_path(), "wb") as f:
                f.write(data)
            state = self.start("")
            self.assertEqual(state["list.rows"], "0", name)
            self.assertEqual(self.boxes(), [], name)
            self.close_and_wait()

        # Turned off: the kept list is neither read nor written.
        with open(self.kept_path(), "wb") as f:
            f.write(good)
        self.write_settings("keeplist=FALSE\r\n")
        state = self.start("")
        self.assertEqual(state["list.rows"], "0")
        self.drop(state, [movie])
        self.wait_state(lambda s: s["list.rows"] == "1", 10)
        self.close_and_wait()
        self.assertEqual(self.read_kept(), good)


def listed_as(path):
    """A row's path as the probe reads it: the code page's bytes (Western
    here), shown as UTF-8 with replacement characters."""
    return pd.windows_path(path).encode("cp1252").decode("utf-8", errors="replace")


def m3u8_of(entries):
    """The text the player writes for (path, seconds) entries."""
    lines = ["#EXTM3U"]
    for path, seconds in entries:
        lines.append("#EXTINF:%d,%s" % (seconds, os.path.splitext(os.path.basename(path))[0]))
        lines.append(pd.windows_path(path))
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


class PlayerM3uTest(ListCase, handoff.SecondStartCase):
    def lists_folder(self):
        folder = os.path.join(self.movies, "lists")
        os.makedirs(folder, exist_ok=True)
        return folder

    def test_a_dropped_m3u_adds_its_entries_in_order(self):
        first, second, third = self.three_movies(30)
        cafe = self.movie("caf\u00e9.amv", 4)
        deja = self.movie("d\u00e9j\u00e0 vu.amv", 5)
        folder = self.lists_folder()
        # UTF-8 with its mark, CRLF, comments, #EXTINF, relative entries and
        # one entry that names nothing.
        mixed = os.path.join(folder, "mixed.m3u")
        with open(mixed, "wb") as f:
            f.write(("\ufeff#EXTM3U\r\n# made by hand\r\n#EXTINF:30,Third\r\n..\\third movie.amv\r\n\r\n%s\r\n"
                     "#EXTINF:4,Caf\u00e9\r\n../caf\u00e9.amv\r\nmissing.amv\r\n" % pd.windows_path(first)).encode("utf-8"))
        # The system code page, LF only.
        latin = os.path.join(folder, "latin.m3u")
        with open(latin, "wb") as f:
            f.write("..\\caf\u00e9.amv\n..\\d\u00e9j\u00e0 vu.amv\n".encode("cp1252"))
        # A movie named as a list: refused whole.
        binary = os.path.join(folder, "binary.m3u")
        shutil.copy(first, binary)

        state = self.start("")
        self.drop(state, [mixed, binary, latin, second])
        notice = self.wait_box("Warning")
        self.shot("dropped-lists-notice.png")
        self.assertIn("Not a playlist (not text, or lines or the file too long), nothing added from it: "
                      + pd.windows_path(binary), notice["text"])
        self.assertIn("Not AMV movies, left out: " + pd.windows_path(os.path.join(folder, "missing.amv")),
                      notice["text"])
        self.assertEqual(len(self.boxes()), 1, "more than one box for one drop")
        self.dismiss("Warning")
        state = self.wait_state(self.playing, 10, "the drop did not start playback")
        self.assertEqual([r[:2] for r in self.session.rows(state)],
                         [[listed_as(third), "0:30"], [listed_as(first), "0:30"], [listed_as(cafe), "0:04"],
                          [listed_as(deja), "0:05"], [listed_as(second), "0:30"]])
        self.wait_green(0)
        self.shot("dropped-lists-playing.png")

    def test_a_saved_m3u8_reads_back_the_same_list(self):
        first, second, third = self.three_movies(30)
        cafe = self.movie("caf\u00e9.amv", 4)
        listed = [(first, 30), (cafe, 4), (third, 30), (second, 30)]
        state = self.start("")
        self.drop(state, [path for path, _ in listed])
        state = self.wait_state(lambda s: s["list.rows"] == "4" and self.settled(s), 15)
        self.click_enabled("stop")
        state = self.wait_state(self.idle, 10, "Stop did not stop")

        target = os.path.join(self.lists_folder(), "saved list.m3u8")
        if os.path.exists(target):
            os.remove(target)
        x, y = e2e.video_point(state)
        self.session.click(x, y, button=3)
        self.assertTrue(pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 5, 0.1),
                        "no popup menu on the video area")
        time.sleep(0.3)
        self.shot("video-menu-save-playlist.png")
        self.session.key("Up", "Up", "Return")  # the item above Property
        dialog = self.wait_open_dialog("the save dialog did not appear")
        self.assertEqual(dialog[0]["owner"], "Clipdeck")
        time.sleep(0.5)
        self.session.type_text(pd.windows_path(target))
        self.session.key("Return")
        self.assertTrue(pd.wait_for(lambda: os.path.exists(target) and not self.open_dialogs(), 10 * e2e.PATIENCE, 0.2),
                        "the list was not saved")
        with open(target, "rb") as f:
            self.assertEqual(f.read(), m3u8_of(listed))
        self.assertFalse(os.path.exists(target + ".new"))
        self.close_and_wait()

        # Read back from the command line: the same list, the first entry playing.
        state = self.start(pd.windows_path(target))
        state = self.wait_state(lambda s: s["list.rows"] == "4", 10, "the saved list was not read back")
        self.assertEqual([r[:2] for r in self.session.rows(state)],
                         [[listed_as(p), "%d:%02d" % (s // 60, s % 60)] for p, s in listed])
        self.wait_green(0)
        self.close_and_wait()

        # And through the add dialog, which offers lists too.
        state = self.start("")
        self.add_through_dialog(state, [target])
        state = self.wait_state(lambda s: s["list.rows"] == "4", 15, "the add dialog did not take the list")
        self.assertEqual([r[0] for r in self.session.rows(state)], [listed_as(p) for p, _ in listed])
        self.assertTrue(self.idle(state), "adding through the dialog must not start playback")

    def test_a_list_handed_over_by_a_second_start_adds_its_entries(self):
        first, second, third = self.three_movies(30)
        handed = os.path.join(self.lists_folder(), "handed over.m3u8")
        with open(handed, "wb") as f:
            f.write(b"#EXTM3U\n#EXTINF:30,third\n../third movie.amv\n../second movie.amv\n")
        self.start(pd.windows_path(first))
        self.wait_state(self.settled, 15)
        self.second_start(pd.windows_path(handed))
        rows = self.settled_rows(3)
        self.assertEqual([r[0] for r in rows], [pd.windows_path(p) for p in (first, third, second)])
        self.assertEqual(len(self.players()), 1, "a second player window opened")
        self.assertTrue(self.playing(self.session.state()))


if __name__ == "__main__":
    e2e.run_tests()
