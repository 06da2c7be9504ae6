#!/usr/bin/env python3
"""Plays a movie in the real player without a screen: a virtual display, a
null sound sink of its own, the movie played to its end. Saves what a person
can check afterwards - a screenshot of the window taken mid-movie and a WAV
recording of the sound the player made - and prints their paths and a
one-line summary.

usage: play-headless.py BIN_DIR WINEPREFIX OUT_DIR MOVIE.amv
"""
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "lumashow", "app", "tests"))
import player_driver  # noqa: E402


def main():
    bin_dir, prefix, out_dir, movie = sys.argv[1:5]
    os.makedirs(out_dir, exist_ok=True)
    shot_path = os.path.join(out_dir, "play-midway.png")
    wav_path = os.path.join(out_dir, "play-sound.wav")
    session = player_driver.Session(bin_dir, prefix, os.path.join(out_dir, "session"),
                                    display=os.environ.get("DISPLAY") or None)
    with session:
        session.launch(player_driver.windows_path(movie))
        state = session.wait_window(40)
        if not state:
            print("play: the player window did not appear", file=sys.stderr)
            return 1
        video = session.rect(state, "video.rect")
        window = session.rect(state, "window")
        # A watcher inside Wine follows the seek bar and the Play button
        # until the movie has ended; meanwhile screenshots are taken.
        latest = {"pos": 0, "play": False, "done": False, "started": False}

        def follow():
            def note(sample):
                latest.update(pos=sample["pos"], play=sample["play"])
                latest["started"] = latest["started"] or not sample["play"]
                return latest["started"] and sample["play"] and sample["t"] > 2000
            session.watch(600, 100, until=note)
            latest["done"] = True

        watcher = threading.Thread(target=follow, daemon=True)
        watcher.start()
        length = int(state.get("seek.max", "0"))
        seen = set()
        shots = 0
        midway = None
        while not latest["done"]:
            picture = session.screenshot()
            shots += 1
            seen.add(hash(picture.region_bytes((video[0], video[1], video[2], video[3] - 24))))
            if midway is None and length > 0 and latest["pos"] >= length // 2 and not latest["play"]:
                midway = picture
        watcher.join()
        started = latest["started"]
        picture = midway or session.screenshot()
        player_driver.save_picture(picture, shot_path, window)
        session.close_player()
        session.recording.stop()
        loud = session.recording.loud_windows()
        session.recording.write_wav(wav_path)
    sound_seconds = len(loud) * 0.1
    print("play: screenshot %s" % shot_path)
    print("play: sound recording %s" % wav_path)
    print("play: %s, %d s long: %d different pictures seen in %d screenshots, %.1f s of sound heard"
          % (os.path.basename(movie), length, len(seen), shots, sound_seconds))
    return 0 if started and sound_seconds > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
