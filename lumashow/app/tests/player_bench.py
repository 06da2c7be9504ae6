#!/usr/bin/env python3
"""The real player measured from outside, as its user would notice it, each
figure printed with its goal. lumashow.exe runs under Wine on a virtual
display and a null sound sink of this script's own, on movies the script
makes (every second one flat colour with its own tone, see player_driver.py):

  - picture and sound together: while the movie plays, the colour in the
    middle of the video area is read from the X server a few hundred times a
    second and the sink's monitor is recorded; for every second of the movie
    the moment its colour appears is set against the moment its tone starts
    (offset > 0: the picture comes after the sound). Movies at 10, 16 and 25
    pictures/s;
  - start to first picture: from the creation of the process (logged by the
    launcher inside Wine) to the movie's first colour on the screen, against
    the same time for blank_window.exe, a program of ours that only shows a
    window of that colour at the same place (Wine's own start);
  - processor time per second of movie at 320x240 and 1280x960, 25 pictures/s:
    user + system time of the lumashow.exe process (all its threads, split into
    Wine's sound mixing threads and the rest) over a stretch of steady
    playing, nothing else touching the program meanwhile; beside it the same
    for silent_sound.exe, a program of ours that only plays silence through
    DirectSound the way the player does (Wine's own sound path);
  - peak working set while playing each of those movies (Windows' own process
    information, read by player_probe.exe).

Timing figures are the minimum over --runs runs (the machine may be busy
with other work; the medians are shown beside them). The exit status is 0
when every figure was measured, met or not.

usage: player_bench.py --bin BUILD/win64/bin [--prefix WINEPREFIX] [--runs N]
                       [--seconds N] [--only sync,start,cpu,soundpath]
Without --prefix a new Wine prefix is made beside BUILD/win64/bin.
"""
import argparse
import os
import shutil
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_measure as pm  # noqa: E402

SYNC_RATES = (10, 16, 25)
CPU_SIZES = ((320, 240), (1280, 960))
START_GOAL_MS = 300
CPU_GOAL = 0.03  # of one core, for 320x240
# silent_sound.exe settings for --only soundpath: rate, channels,
# notifications a second, primary buffer set as the player sets it.
SOUND_PATH_VARIANTS = (
    (22050, 1, 25, 0, "the floor the player is set against"),
    (22050, 1, 40, 1, "as the player plays a 22050 Hz movie"),
    (22050, 1, 40, 0, "the same without setting the primary buffer"),
    (22050, 1, 10, 0, "fewer notifications"),
    (44100, 2, 40, 1, "the primary buffer's own format"),
    (48000, 2, 40, 0, "the sound server's rate"),
)
# Threads Wine starts for any program playing through DirectSound.
WINE_SOUND_THREADS = ("winepulse", "wine_dsound")


def colour_index(colour):
    index, distance = pd.nearest_second_colour(colour)
    return index if distance < 60 else None


def video_point(state):
    left, top, right, bottom = pd.Session.rect(state, "video.rect")
    return (left + right) // 2, top + (bottom - top) * 2 // 5


class Bench:
    def __init__(self, args):
        self.args = args
        self.bin_dir = os.path.abspath(args.bin)
        self.work = os.path.join(os.path.dirname(self.bin_dir), "bench-player")
        self.session = pd.Session(self.bin_dir, args.prefix, self.work)
        self.screen = None
        self.failed = False

    def movie(self, name, seconds, width, height, fps):
        path = os.path.join(self.work, name)
        if not os.path.exists(path):
            self.session.make_movie(path, seconds, width, height, fps)
        return path

    def launch_and_wait(self, movie):
        # Once more when the window does not come (a busy machine may still
        # be taking the previous desktop down).
        for _ in range(2):
            self.session.launch(pd.windows_path(movie))
            state = self.session.wait_window(60)
            if state:
                return state
            self.session.close_player()
        raise RuntimeError("the player window did not appear for " + movie)

    def report(self, text, met):
        print("%s: %s" % (text, "met" if met else "NOT met"), flush=True)

    def unmeasured(self, text):
        print(text, flush=True)
        self.failed = True

    # Picture and sound together --------------------------------------------
    def sync(self):
        for fps in SYNC_RATES:
            movie = self.movie("sync %d.amv" % fps, 14, 160, 120, fps)
            offsets = []
            for _ in range(self.args.runs):
                offsets.extend(self.sync_run(movie))
            frame_ms = 1000.0 / fps
            if not offsets:
                self.unmeasured("picture/sound offset at %d pictures/s: no second changes seen" % fps)
                continue
            offsets.sort()
            median = statistics.median(offsets)
            self.report("picture/sound offset at %d pictures/s: picture %+.0f ms against the sound (median of %d "
                        "second changes; from %+.0f to %+.0f ms; > 0: picture later); goal: within one picture "
                        "(%.0f ms)" % (fps, median, len(offsets), offsets[0], offsets[-1], frame_ms),
                        abs(median) < frame_ms)

    def sync_run(self, movie):
        recording = pm.TimedRecording(self.session.sink)
        try:
            state = self.launch_and_wait(movie)
            x, y = video_point(state)
            readings = []
            end = time.monotonic() + 12
            while time.monotonic() < end and self.session.player_running():
                readings.append(self.screen.timed_colour(x, y))
                time.sleep(0.002)
            self.session.close_player()
        finally:
            recording.stop()
        # The moment each second's colour first shows (between two readings).
        shown = {}
        second = None
        previous_time = None
        for moment, colour in readings:
            index = colour_index(colour)
            if index is not None:
                if second is None and index == 0:
                    second = 0
                elif second is not None and index == (second + 1) % 8:
                    second += 1
                    shown[second] = (previous_time + moment) / 2
            previous_time = moment
        # The moment each second's tone starts, found from the one before.
        samples = recording.samples()
        rate = recording.RATE
        boundary = pm.first_loud(samples, rate)
        offsets = []
        if boundary is None:
            return offsets
        for k in range(1, max(shown) + 1 if shown else 1):
            # A second lasts a second, or longer when the sound was held up.
            change = pm.tone_change(samples, rate, boundary + rate * 3 // 4, boundary + rate * 4,
                                    pd.second_tone(k - 1), pd.second_tone(k))
            if change is None:
                break
            boundary = change
            # The first two seconds are the start; the pictures of the last
            # may still be on their way.
            if k >= 2 and k in shown:
                offsets.append((shown[k] - recording.time_of(change)) * 1000.0)
        return offsets

    # Start to first picture -------------------------------------------------
    def wait_colour(self, x, y, index, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if colour_index(self.screen.colour(x, y)) == index:
                return time.time()
            time.sleep(0.002)
        return None

    def start(self):
        movie = self.movie("start 320x240.amv", 6, 320, 240, 25)
        state = self.launch_and_wait(movie)  # also warms the caches
        left, top, right, bottom = pd.Session.rect(state, "video.rect")
        x, y = video_point(state)
        self.session.close_player()
        red = pd.SECOND_COLOURS[0]
        blank = os.path.join(self.bin_dir, "blank_window.exe")
        blank_args = "%d %d %d %d %d %d %d" % ((left, top, right - left, bottom - top) + red)
        player_times, wine_times = [], []
        for _ in range(self.args.runs + 1):
            for program, args, times in ((blank, blank_args, wine_times),
                                         (None, pd.windows_path(movie), player_times)):
                pd.wait_for(lambda: colour_index(self.screen.colour(x, y)) != 0, 10, 0.05)
                self.session.launch(args, program=program)
                shown = self.wait_colour(x, y, 0, 30)
                started = self.session.started_at()
                if shown is not None and started is not None:
                    times.append(shown - started)
                if program is None:
                    self.session.close_player()
                else:
                    self.session.launcher.wait(timeout=30)
                    self.session.launcher = None
        if not player_times or not wine_times:
            self.unmeasured("start to first picture: the first colour was not seen")
            return
        beyond = (min(player_times) - min(wine_times)) * 1000.0
        self.report("start to first picture: %.0f ms beyond Wine's start (player %.3f s, empty program of ours "
                    "%.3f s; minimum of %d runs, medians %.3f s and %.3f s); goal: under %d ms beyond Wine's start"
                    % (beyond, min(player_times), min(wine_times), len(player_times),
                       statistics.median(player_times), statistics.median(wine_times), START_GOAL_MS),
                    beyond < START_GOAL_MS)

    # Processor time and memory ----------------------------------------------
    def sound_floor(self, seconds, variant=""):
        """Processor time per second of silent_sound.exe: Wine's own sound path
        (variant: its further arguments, rate channels notifications primary)."""
        program = os.path.join(self.bin_dir, "silent_sound.exe")
        runs = []
        for _ in range(self.args.runs):
            self.session.launch(("%d %s" % (seconds + 4, variant)).strip(), program=program)
            pid = pd.wait_for(lambda: self.session.program_pid(program), 30, 0.1)
            if pid:
                time.sleep(2.0)
                spent = self.cpu_run(pid, seconds)[0]
                # A program playing sound never takes no time at all: such a
                # run watched a process that was not (or no longer) playing.
                if spent > 0:
                    runs.append(spent)
            self.session.launcher.wait(timeout=60)
            self.session.launcher = None
        return min(runs) if runs else None

    def cpu(self):
        seconds = self.args.seconds
        floor = self.sound_floor(seconds)
        if floor is not None:
            print("processor time of Wine's own sound path (silent_sound.exe, an empty program of ours playing "
                  "silence through DirectSound as the player does): %.1f %% of one core; goal: none (the floor "
                  "under the player's figure)" % (floor * 100), flush=True)
        for width, height in CPU_SIZES:
            movie = self.movie("cpu %dx%d.amv" % (width, height), seconds + 8, width, height, 25)
            runs = []
            peak = 0
            for _ in range(self.args.runs):
                state = self.launch_and_wait(movie)
                pid = self.session.player_pid() or int(state.get("pid", "0"))
                # Past the start (the first seconds are decoded ahead before
                # the sound starts): measured from the seek bar's second 2 on.
                pd.wait_for(lambda: int(self.session.state().get("seek.pos", "0")) >= 2, 120, 0.5)
                time.sleep(0.5)
                runs.append(self.cpu_run(pid, seconds))
                figures = self.process_figures()
                peak = max(peak, int(figures.get("peak_working_set", "0")))
                self.session.close_player()
            total, wine_sound, server = min(runs)
            own = total - wine_sound
            text = ("processor time at %dx%d, 25 pictures/s: %.3f s per second of movie (%.1f %% of one core: the "
                    "program's own threads %.1f %%, Wine's sound threads %.1f %%; minimum of %d runs of %d s, "
                    "median %.1f %%); Wine server meanwhile %.1f %%"
                    % (width, height, total, total * 100, own * 100, wine_sound * 100, len(runs), seconds,
                       statistics.median(r[0] for r in runs) * 100, server * 100))
            if floor is not None:
                text += "; beyond Wine's own sound path %.1f %%" % ((total - floor) * 100)
            if (width, height) == CPU_SIZES[0]:
                self.report(text + "; goal: under %.0f %% of one core" % (CPU_GOAL * 100), total < CPU_GOAL)
            else:
                print(text + "; goal: none set (shown for comparison)", flush=True)
            print("peak working set playing %dx%d, 25 pictures/s: %.1f MB; goal: none set (shown for comparison)"
                  % (width, height, peak / 1e6), flush=True)

    def soundpath(self):
        """Wine's own sound path in a few settings: what a program playing
        silence through DirectSound costs, whatever it does itself."""
        for rate, channels, notifications, primary, what in SOUND_PATH_VARIANTS:
            floor = self.sound_floor(self.args.seconds, "%d %d %d %d" % (rate, channels, notifications, primary))
            if floor is None:
                self.unmeasured("processor time of silent_sound.exe (%s): not measured" % what)
                continue
            print("processor time of silent_sound.exe, %d Hz %s, %d notifications a second%s (%s): %.1f %% of one "
                  "core; goal: none (Wine's floor)" % (rate, "stereo" if channels == 2 else "mono", notifications,
                                                        ", primary buffer set to 44100 Hz stereo" if primary else "",
                                                        what, floor * 100), flush=True)

    def cpu_run(self, pid, seconds):
        """(process, Wine's sound threads, Wine server) seconds per second."""
        times = pm.ProcessTimes(pid)
        server_pid = pm.wineserver_pid(self.session.prefix)
        server = pm.ProcessTimes(server_pid) if server_pid else None
        threads0, total0, wall0 = times.threads(), times.total(), time.monotonic()
        server0 = server.total() if server else 0.0
        time.sleep(seconds)
        threads1, total1, wall1 = times.threads(), times.total(), time.monotonic()
        server1 = server.total() if server else 0.0
        wall = wall1 - wall0
        sound = sum(spent - threads0.get(tid, (name, 0.0))[1] for tid, (name, spent) in threads1.items()
                    if name.startswith(WINE_SOUND_THREADS))
        return (total1 - total0) / wall, sound / wall, (server1 - server0) / wall

    def process_figures(self):
        out = self.session.probe("process")
        return dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)

    def run(self):
        with self.session:
            self.screen = pm.ScreenPoint(self.session.display)
            try:
                for name in self.args.only.split(","):
                    getattr(self, name)()
            finally:
                self.screen.close()
        return 1 if self.failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--prefix", default=None)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=15, help="length of each processor time measurement")
    parser.add_argument("--only", default="sync,start,cpu",
                        help="figures to measure: sync, start, cpu; soundpath: Wine's sound path alone in a few settings")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    if not args.prefix:
        # A prefix of its own, new each time: Wine's sound set-up reads every
        # sound device a prefix has ever seen, so an old prefix starts slower.
        args.prefix = os.path.join(os.path.dirname(args.bin), "wineprefix-bench")
        shutil.rmtree(args.prefix, ignore_errors=True)
    return Bench(args).run()


if __name__ == "__main__":
    sys.exit(main())
