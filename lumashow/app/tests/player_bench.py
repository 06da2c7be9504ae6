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
    pictures/s. The player runs with its trace on, whose refills give the
    moment the DirectSound play cursor passed each second: the offset splits
    into how far the cursor ran ahead of the sound (Wine's part) and the
    picture against the cursor (the player's part). tone_window.exe, a
    program of ours that only turns its colour at the play cursor, gives
    Wine's part alone;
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
    information, read by player_probe.exe);
  - the sound path's waits (--only notify): at 320x240 and 1280x960, 25
    pictures/s, a movie of NOTIFY_SECONDS played through with the player's
    trace on; from the trace, the notification thread's longest wait for the
    stream lock (the trace records waits of 2 ms or more) and the longest
    time between two of its refills of the sound buffer, from second 2 on;
  - peak working set (--only memory): lumashow.exe playing 320x240 and
    1280x960 at 25 pictures/s for MEMORY_PLAY_S, against its goals, beside
    tone_window.exe (Wine's own part for a program with a window and sound)
    and the player with no movie;
  - Stop latency (--only stop): STOP_ROUNDS stops during long skips (the
    decode thread's, and in every other round a reopen on the supervisor)
    on a long movie with a decoder library that lacks its skip; how long the
    engine's StopAll kept the window's thread (from the player's trace),
    median and worst;
  - per thread (--only threads): at 320x240 and 1280x960, 25 pictures/s,
    processor time per second of play of each thread of lumashow.exe (the
    program's own: the UI thread, decode, notify, supervisor; Wine's: its
    sound threads and the rest), and the Wine server calls each makes per
    second (counted with strace over a shorter stretch after it);
  - listing many files (--only playlist): processor time of lumashow.exe from
    a drop of 2000 movie files on its idle playlist until the list holds all
    of them (the first of them starts playing meanwhile, which is counted
    too).

Timing figures are the minimum over --runs runs (the start figure: over
--start-runs launches) as the machine may be busy with other work; the
medians are shown beside them, and the load average of the machine at the
start and the end of the measurement. The exit status is 0
when every figure was measured, met or not.

usage: player_bench.py --bin BUILD/win64/bin [--prefix WINEPREFIX] [--runs N]
                       [--seconds N] [--start-runs N]
                       [--only sync,start,cpu,threads,soundpath,notify,memory,stop,playlist]
Without --prefix a new Wine prefix is made beside BUILD/win64/bin.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_measure as pm  # noqa: E402

SYNC_RATES = (10, 16, 25)
CPU_SIZES = ((320, 240), (1280, 960))
START_GOAL_MS = 150
CPU_GOAL = 0.03  # of one core, for 320x240
NOTIFY_SECONDS = 60
NOTIFY_WAIT_GOAL_MS = 20   # at 1280x960
NOTIFY_GAP_GOAL_MS = 60    # at 1280x960
GAP_LIMIT_S = NOTIFY_GAP_GOAL_MS / 1000
MIXER_STOOD_S = 0.030  # the cursor moved this little: Wine's mixer stood (it moves in 10 ms steps)
# silent_sound.exe's settings as the player plays the test movies: 22050 Hz
# mono, 40 notifications a second, primary buffer set.
CONTROL_LOOP_ARGS = "22050 1 40 1"
# Stop during long skips: the movie (seconds, width, height, pictures/s),
# rounds, how long it plays before the thumb is dragged, how long each skip
# runs before the Stop (and a reopen's before its skip begins), the pause
# after a stop, and the goal (worst).
STOP_MOVIE = (2400, 320, 240, 10)
STOP_ROUNDS = 20
STOP_PLAY_S = 1.5
STOP_SKIP_S = 0.3
STOP_REOPEN_S = 1.2
STOP_BUTTON_ID = 1043
STOP_SETTLE_S = 1.0
STOP_GOAL_MS = 200
# Peak working set goals (MB) and how long each movie plays before it is read.
MEMORY_GOALS = (((320, 240), 80), ((1280, 960), 400))
MEMORY_PLAY_S = 20
MEMORY_SETTLE_S = 5
PICTURE_RING_BYTES = 200 * 1024 * 1024  # the player's bound on its picture ring
PLAYLIST_FILES = 2000
PLAYLIST_GOAL_S = 1.0  # processor time to list them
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
# blank_window.exe's arguments for the window that keeps the desktop up:
# 4 x 4 pixels off screen, held for an hour.
KEEPER_ARGS = "-20 -20 4 4 0 0 0 3600000"
STRIP = "x86_64-w64-mingw32-strip"
# Threads Wine starts for any program playing through DirectSound.
WINE_SOUND_THREADS = ("winepulse", "wine_dsound")
# The program's own threads besides the main (UI) one, by the names it gives them.
OWN_THREADS = ("decode", "notify", "supervisor")
# Goals for the program's own threads together, of one core.
OWN_THREADS_GOALS = {(320, 240): 0.015, (1280, 960): 0.09}
SERVER_CALL_SECONDS = 4
START_RUNS = 10


# tone_window.exe's window and the point read in it.
TONE_WINDOW_ARGS = "100 100 160 120 13"
TONE_WINDOW_POINT = (180, 160)
# The test movies' sound: 22050 Hz mono, 16-bit once decoded.
MOVIE_BYTES_PER_SECOND = 44100


def spread(values):
    """Median, range and count of a list of ms figures, as the report prints them."""
    values = sorted(values)
    return "%+.0f ms (median of %d second changes; from %+.0f to %+.0f ms)" % (
        statistics.median(values), len(values), values[0], values[-1])


def cursor_crossings(trace, wall_minus_monotonic):
    """From the player's trace: the monotonic time at which the play cursor
    passed each whole second of sound, interpolated between the two
    refills around it. Each refill ("notify") hands on the bytes the cursor
    has passed since the one before, from the start of play at second 0."""
    events, offset = [], None
    try:
        with open(trace) as f:
            for line in f:
                parts = line.split()
                if line.startswith("# clock") and len(parts) == 4:
                    offset = (int(parts[3]) - int(parts[2])) / 1e6 - wall_minus_monotonic
                elif len(parts) == 6 and parts[2] in ("sound.play", "notify"):
                    events.append((int(parts[0]), parts[2], int(parts[3]), int(parts[4])))
    except (OSError, ValueError):
        return {}
    starts = [e for e in events if e[1] == "sound.play"]
    # Only a single start from second 0: a seek or a restart would begin
    # the count afresh.
    if offset is None or len(starts) != 1 or starts[0][2] != 0:
        return {}
    crossings = {}
    before_time, before_bytes = starts[0][0], 0
    for moment, what, _cursor, refilled in events:
        if what != "notify" or moment < starts[0][0]:
            continue
        played = before_bytes + refilled
        k = before_bytes // MOVIE_BYTES_PER_SECOND + 1
        while k * MOVIE_BYTES_PER_SECOND <= played:
            part = (k * MOVIE_BYTES_PER_SECOND - before_bytes) / max(refilled, 1)
            crossings[k] = (before_time + part * (moment - before_time)) / 1e6 + offset
            k += 1
        before_time, before_bytes = moment, played
    return crossings


def notify_figures(trace):
    """(longest stream lock wait in ms, longest time between two refills in
    ms, refills) of the notification thread, from the movie's second 2 on
    (the refills before it fill the buffer while the first seconds decode)."""
    refills, waits = [], []
    try:
        with open(trace, errors="replace") as f:
            for line in f:
                parts = line.split()
                if len(parts) != 6 or parts[1] != "notify":
                    continue
                if parts[2] == "notify":
                    refills.append(int(parts[0]))
                elif parts[2] == "slock.wait":
                    waits.append((int(parts[0]), int(parts[3])))
    except OSError:
        return 0.0, 0.0, 0
    if len(refills) < 2:
        return 0.0, 0.0, len(refills)
    since = refills[0] + 2_000_000
    steady = [t for t in refills if t >= since]
    gap = max([b - a for a, b in zip(steady, steady[1:])] or [0])
    wait = max([w for t, w in waits if t >= since] or [0])
    return wait / 1e3, gap / 1e3, len(refills)


def wall_refills(trace):
    """The refills ("notify" events) of a trace in wall-clock seconds, each
    with the seconds of sound the play cursor passed since the refill before
    (the sound is MOVIE_BYTES_PER_SECOND)."""
    refills, offset = [], None
    try:
        with open(trace, errors="replace") as f:
            for line in f:
                parts = line.split()
                if line.startswith("# clock") and len(parts) == 4:
                    offset = int(parts[3]) - int(parts[2])
                elif offset is not None and len(parts) == 6 and parts[1:3] == ["notify", "notify"]:
                    refills.append(((int(parts[0]) + offset) / 1e6, int(parts[4]) / MOVIE_BYTES_PER_SECOND))
    except (OSError, ValueError):
        return []
    return refills


def refill_work(trace):
    """The notification thread's refills with their clock tick that took
    20 ms or more ("notify.took"), in ms, from the movie's second 2 on."""
    took, first = [], None
    try:
        with open(trace, errors="replace") as f:
            for line in f:
                parts = line.split()
                if len(parts) != 6 or parts[1] != "notify":
                    continue
                if first is None and parts[2] == "notify":
                    first = int(parts[0])
                elif first is not None and parts[2] == "notify.took" and int(parts[0]) >= first + 2_000_000:
                    took.append(int(parts[3]) / 1e3)
    except (OSError, ValueError):
        return []
    return took


def steady_refills(refills):
    """From 2 s after the first refill on (the start fills the buffer)."""
    return [r for r in refills if r[0] >= refills[0][0] + 2.0] if refills else []


def refill_gaps(refills):
    """(start, end, seconds of sound the cursor passed) between each two refills."""
    return [(a[0], b[0], b[1]) for a, b in zip(refills, refills[1:])]


def stop_events(trace):
    """The window thread's StopAll spans of a trace: dicts of end (wall
    seconds), took (seconds), seek (the target of a seek in progress, -1
    none) and reopen (whether a stream.open at a seek's target on the
    supervisor overlapped it)."""
    stops, opens, offset = [], [], None
    try:
        with open(trace, errors="replace") as f:
            for line in f:
                parts = line.split()
                if line.startswith("# clock") and len(parts) == 4:
                    offset = int(parts[3]) - int(parts[2])
                elif offset is not None and len(parts) == 6:
                    end, took = (int(parts[0]) + offset) / 1e6, int(parts[3]) / 1e6
                    if parts[1] == "ui" and parts[2] == "stop":
                        stops.append({"end": end, "took": took, "seek": int(parts[4])})
                    elif parts[2] == "stream.open" and int(parts[4]) > 0:
                        opens.append((end - took, end))
    except (OSError, ValueError):
        return []
    for stop in stops:
        start = stop["end"] - stop["took"]
        stop["reopen"] = int(any(begin < stop["end"] and start < end for begin, end in opens))
    return stops


def pictures_ahead(width, height, fps):
    """(seconds the player's picture ring keeps ahead, its bytes, the bytes
    of the decode request) for a movie of this size: five seconds of 24-bit
    pictures with their 8-byte tags where they fit in PICTURE_RING_BYTES,
    else the whole seconds that fit, at least one (as movie_stream.cpp)."""
    picture = ((width * 3 + 3) // 4 * 4) * height
    second = fps * (picture + 8)
    target = min(5 * second, max(PICTURE_RING_BYTES, second))
    seconds = max(1, target // second)
    return seconds, target, fps * picture


def is_own(thread):
    # A build that does not name its threads leaves them the process's name.
    return thread.startswith("ui ") or thread in OWN_THREADS or thread == "lumashow.exe"


def own_share(shares):
    """The program's own threads' processor time in {name: (share, calls)}."""
    return sum(share for name, (share, _) in shares.items() if is_own(name))


def load_text(before, after):
    """The machine's load average (1, 5, 15 minutes) at the start and the end of a measurement."""
    return "%.2f %.2f %.2f at the start, %.2f %.2f %.2f at the end" % (before + after)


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
        self.strip_program()
        self.screen = None
        self.keeper = None
        self.failed = False

    def strip_program(self):
        """The player measured as it ships (scripts/package strips it): the
        build's debug information would otherwise be read into memory with
        the program (Wine loads the whole image, about 11 MB of it)."""
        for name in ("lumashow.exe", "vidsrc.dll"):
            subprocess.run([STRIP, "--strip-all", os.path.join(self.session.program_dir, name)], check=True)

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
        # The same measure for tone_window.exe: its colour turns at the play
        # cursor with nothing of the player in between, so its offset is
        # Wine's own (the play cursor against what the sound server plays).
        bare = []
        for _ in range(self.args.runs):
            bare.extend(self.sync_run(None)[0])
        for fps in SYNC_RATES:
            movie = self.movie("sync %d.amv" % fps, 14, 160, 120, fps)
            offsets, leads, own = [], [], []
            for _ in range(self.args.runs):
                run = self.sync_run(movie)
                offsets.extend(run[0])
                leads.extend(run[1])
                own.extend(run[2])
            frame_ms = 1000.0 / fps
            if not offsets:
                self.unmeasured("picture/sound offset at %d pictures/s: no second changes seen" % fps)
                continue
            self.report("picture/sound offset at %d pictures/s: picture %s against the sound (> 0: picture later); "
                        "goal: within one picture (%.0f ms)" % (fps, spread(offsets), frame_ms),
                        abs(statistics.median(offsets)) < frame_ms)
            if leads:
                print("  of which Wine's play cursor ran ahead of the sound by %s, measured in the same runs"
                      % spread(leads), flush=True)
            if own:
                self.report("  picture against the play cursor (the player's own part): %s" % spread(own),
                            abs(statistics.median(own)) < frame_ms)
            else:
                self.unmeasured("  picture against the play cursor: the player's trace gave no cursor times")
        if bare:
            print("a program of ours that turns its colour at the play cursor (tone_window.exe, Wine's own): "
                  "picture %s against the sound" % spread(bare), flush=True)
        else:
            self.unmeasured("tone_window.exe: no second changes seen")

    def sync_run(self, movie):
        """One run of the player on movie (or of tone_window.exe when movie is
        None): (picture against sound, play cursor ahead of sound, picture
        against play cursor) in ms for each second change from the third on.
        The play cursor's times come from the player's trace, so the last two
        are empty for tone_window.exe."""
        trace = os.path.join(self.work, "sync-trace.txt")
        if os.path.exists(trace):
            os.remove(trace)
        wall_minus_monotonic = time.time() - time.monotonic()
        recording = pm.TimedRecording(self.session.sink)
        try:
            if movie is None:
                program = os.path.join(self.bin_dir, "tone_window.exe")
                x, y, running = TONE_WINDOW_POINT + (lambda: self.session.program_pid(program) is not None,)
                self.session.launch(TONE_WINDOW_ARGS, program=program)
                pd.wait_for(running, 30, 0.05)
            else:
                self.session.launch_environment = {"CLIPDECK_TRACE": pd.windows_path(trace)}
                try:
                    state = self.launch_and_wait(movie)
                finally:
                    self.session.launch_environment = {}
                x, y = video_point(state)
                running = self.session.player_running
            readings = []
            end = time.monotonic() + 12
            while time.monotonic() < end and running():
                readings.append(self.screen.timed_colour(x, y))
                time.sleep(0.002)
            if movie is None:
                self.session.launcher.wait(timeout=30)
                self.session.launcher = None
            else:
                self.session.close_player()  # the trace is written as the player ends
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
        crossings = cursor_crossings(trace, wall_minus_monotonic) if movie else {}
        # The moment each second's tone starts, found from the one before.
        samples = recording.samples()
        rate = recording.RATE
        boundary = pm.first_loud(samples, rate)
        offsets, leads, own = [], [], []
        if boundary is None:
            return offsets, leads, own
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
                heard = recording.time_of(change)
                offsets.append((shown[k] - heard) * 1000.0)
                if k in crossings:
                    leads.append((heard - crossings[k]) * 1000.0)
                    own.append((shown[k] - crossings[k]) * 1000.0)
        return offsets, leads, own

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
        load = os.getloadavg()
        for _ in range(self.args.start_runs):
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
        median_beyond = (statistics.median(player_times) - statistics.median(wine_times)) * 1000.0
        self.report("start to first picture: %.0f ms beyond Wine's start, median %.0f ms (player %.3f s, empty "
                    "program of ours %.3f s; minimum of %d launches each, medians %.3f s and %.3f s; load average "
                    "%s); goal: under %d ms beyond Wine's start"
                    % (beyond, median_beyond, min(player_times), min(wine_times), len(player_times),
                       statistics.median(player_times), statistics.median(wine_times),
                       load_text(load, os.getloadavg()), START_GOAL_MS),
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

    # Per thread: processor time and Wine server calls ---------------------------
    def threads(self):
        seconds = self.args.seconds
        for width, height in CPU_SIZES:
            movie = self.movie("cpu %dx%d.amv" % (width, height), seconds + SERVER_CALL_SECONDS + 10, width, height, 25)
            runs = []
            load = os.getloadavg()
            for _ in range(self.args.runs):
                state = self.launch_and_wait(movie)
                pid = self.session.player_pid() or int(state.get("pid", "0"))
                pd.wait_for(lambda: int(self.session.state().get("seek.pos", "0")) >= 2, 120, 0.5)
                time.sleep(0.5)
                spent = self.thread_run(pid, seconds)
                server_pid = pm.wineserver_pid(self.session.prefix)
                calls = pm.server_calls(pid, server_pid, SERVER_CALL_SECONDS) if server_pid else {}
                names = {tid: pm.thread_name(pid, tid, name) for tid, (name, _) in pm.ProcessTimes(pid).threads().items()}
                self.session.close_player()
                by_name = {}
                for name, share in spent.items():
                    by_name.setdefault(name, [0.0, 0.0])[0] += share
                for tid, rate in calls.items():
                    by_name.setdefault(names.get(tid, "thread %d (ended)" % tid), [0.0, 0.0])[1] += rate
                runs.append(by_name)
            if not runs or not any(runs):
                self.unmeasured("threads at %dx%d: not measured" % (width, height))
                continue
            best = min(runs, key=own_share)
            own = own_share(best)
            goal = OWN_THREADS_GOALS[(width, height)]
            self.report("the program's own threads at %dx%d, 25 pictures/s: %.2f %% of one core (minimum of %d runs "
                        "of %d s, median %.2f %%; load average %s); goal: under %.1f %%"
                        % (width, height, own * 100, len(runs), seconds,
                           statistics.median(own_share(r) for r in runs) * 100,
                           load_text(load, os.getloadavg()), goal * 100), own < goal)
            print("  %-22s %8s %14s" % ("thread", "% core", "server calls/s"), flush=True)
            for name, (share, rate) in sorted(best.items(), key=lambda item: (not is_own(item[0]), item[0])):
                print("  %-22s %8.2f %14.0f%s" % (name, share * 100, rate, "" if is_own(name) else "  (Wine's)"),
                      flush=True)
            print("  server calls per second: the program's own threads %.0f (%.1f per picture), Wine's %.0f"
                  % (sum(r for n, (_, r) in best.items() if is_own(n)),
                     sum(r for n, (_, r) in best.items() if is_own(n)) / 25.0,
                     sum(r for n, (_, r) in best.items() if not is_own(n))), flush=True)

    def thread_run(self, pid, seconds):
        """{thread name: processor time per second} of the process over `seconds`."""
        times = pm.ProcessTimes(pid)
        before, wall0 = times.threads(), time.monotonic()
        time.sleep(seconds)
        after, wall = times.threads(), time.monotonic() - wall0
        shares = {}
        for tid, (name, spent) in after.items():
            name = pm.thread_name(pid, tid, name)
            shares[name] = shares.get(name, 0.0) + (spent - before.get(tid, (name, 0.0))[1]) / wall
        return shares

    # The sound path's waits -----------------------------------------------------
    def notify(self):
        trace = os.path.join(self.work, "notify-trace.txt")
        control_log = os.path.join(self.work, "notify-control.txt")
        for width, height in CPU_SIZES:
            movie = self.movie("notify %dx%d.amv" % (width, height), NOTIFY_SECONDS, width, height, 25)
            if os.path.exists(trace):
                os.remove(trace)
            self.session.launch_environment = {"CLIPDECK_TRACE": pd.windows_path(trace)}
            control = self.start_control_loop(NOTIFY_SECONDS + 15, control_log)
            try:
                self.launch_and_wait(movie)
            finally:
                self.session.launch_environment = {}
            pd.wait_for(lambda: int(self.session.state().get("seek.pos", "0")) >= NOTIFY_SECONDS - 2,
                        NOTIFY_SECONDS * 3, 0.5)
            self.session.close_player()  # the trace is written as the player ends
            self.end_control_loop(control)
            wait_ms, gap_ms, refills = notify_figures(trace)
            if refills < 2:
                self.unmeasured("refills at %dx%d: none in the trace" % (width, height))
                continue
            text = ("notification thread at %dx%d, 25 pictures/s (%d refills in %d s): longest wait for the stream "
                    "lock %s, longest time between two refills %.0f ms"
                    % (width, height, refills, NOTIFY_SECONDS,
                       "%.0f ms" % wait_ms if wait_ms else "under 2 ms (none traced)", gap_ms))
            if (width, height) == CPU_SIZES[-1]:
                self.report(text + "; goal: wait at most %d ms, gap at most %d ms"
                            % (NOTIFY_WAIT_GOAL_MS, NOTIFY_GAP_GOAL_MS),
                            wait_ms <= NOTIFY_WAIT_GOAL_MS and gap_ms <= NOTIFY_GAP_GOAL_MS)
            else:
                print(text + "; goal: none set (shown for comparison)", flush=True)
            self.report_gap_split(trace, control_log)
        self.report_control_alone(control_log)

    # Where the sound path's gaps come from ---------------------------------------
    def start_control_loop(self, seconds, log):
        """silent_sound.exe set up as the player sets up its sound, logging its
        refills to log: a notification loop in the same prefix that does
        nothing else, so its gaps are Wine's (and the machine's) alone."""
        if os.path.exists(log):
            os.remove(log)
        return subprocess.Popen(
            [pd.WINE, os.path.join(self.bin_dir, "silent_sound.exe"), str(seconds)] +
            CONTROL_LOOP_ARGS.split() + [pd.windows_path(log)],
            env=self.session.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)

    @staticmethod
    def end_control_loop(control):
        try:
            control.wait(timeout=120)
        except subprocess.TimeoutExpired:
            control.kill()

    def report_gap_split(self, trace, control_log):
        """What the longest refill gaps of the player were: the play cursor
        moves only when Wine's mixer runs, so a gap in which it moved little
        was a stall of the mixer (nothing was owed), and a gap of the control
        loop at the same moment shows Wine's stall for every program."""
        player = steady_refills(wall_refills(trace))
        control = steady_refills(wall_refills(control_log))
        if len(player) < 2:
            return
        gaps = refill_gaps(player)
        longest = max(gaps, key=lambda g: g[1] - g[0])
        moved = max(g[2] for g in gaps)
        long_gaps = [g for g in gaps if g[1] - g[0] > GAP_LIMIT_S]
        stood = [g for g in long_gaps if g[2] <= MIXER_STOOD_S]
        work = refill_work(trace)
        print("  the longest gap (%.0f ms): the play cursor moved %.0f ms meanwhile; the most the cursor moved "
              "between two refills: %.0f ms (how late the thread ever was against the sound); gaps over %.0f ms: "
              "%d, in %d of them the cursor moved %.0f ms or less (Wine's mixer stood still); the thread's own "
              "work per refill (refill, picture hand-off, resync): %s"
              % ((longest[1] - longest[0]) * 1e3, longest[2] * 1e3, moved * 1e3, GAP_LIMIT_S * 1e3,
                 len(long_gaps), len(stood), MIXER_STOOD_S * 1e3,
                 "longest %.0f ms, %d refills of 20 ms or more" % (max(work), len(work)) if work
                 else "every refill under 20 ms"), flush=True)
        if len(control) < 2:
            self.unmeasured("  the control loop beside it (silent_sound.exe) logged no refills")
            return
        all_control = refill_gaps(control)
        control_gaps = [g for g in all_control if g[1] - g[0] > GAP_LIMIT_S]
        shared = [g for g in long_gaps if any(c[0] < g[1] and g[0] < c[1] for c in control_gaps)]
        print("  silent_sound.exe beside it in the same prefix (a notification loop doing nothing else, set up "
              "as the player's): longest gap %.0f ms, the most the cursor moved between two refills %.0f ms, %d "
              "gaps over %.0f ms; of the player's gaps over %.0f ms, %d overlap one of them"
              % (max(g[1] - g[0] for g in all_control) * 1e3, max(g[2] for g in all_control) * 1e3,
                 len(control_gaps), GAP_LIMIT_S * 1e3, GAP_LIMIT_S * 1e3, len(shared)), flush=True)

    def report_control_alone(self, control_log):
        """The same loop with no player running: Wine's own refill gaps at the
        machine's load of the moment."""
        control = self.start_control_loop(NOTIFY_SECONDS, control_log)
        self.end_control_loop(control)
        refills = steady_refills(wall_refills(control_log))
        if len(refills) < 2:
            self.unmeasured("silent_sound.exe alone: no refills logged")
            return
        gaps = refill_gaps(refills)
        longest = max(gaps, key=lambda g: g[1] - g[0])
        print("silent_sound.exe alone for %d s (no player running): longest gap between refills %.0f ms (the "
              "play cursor moved %.0f ms meanwhile), the most the cursor moved between two refills %.0f ms, "
              "%d gaps over %.0f ms; load average now %s"
              % (NOTIFY_SECONDS, (longest[1] - longest[0]) * 1e3, longest[2] * 1e3, max(g[2] for g in gaps) * 1e3,
                 sum(1 for g in gaps if g[1] - g[0] > GAP_LIMIT_S), GAP_LIMIT_S * 1e3,
                 " ".join(open("/proc/loadavg").read().split()[:3])), flush=True)

    # Memory ----------------------------------------------------------------------
    def memory(self):
        """Peak working set of the real player playing each size, against
        its goal, beside two floors: tone_window.exe (an empty program of
        ours with a window and DirectSound playing: Wine's own part) and the
        player with no movie (its window, skin and libraries)."""
        tone = os.path.join(self.bin_dir, "tone_window.exe")
        self.session.launch(TONE_WINDOW_ARGS, program=tone)
        pid = pd.wait_for(lambda: self.session.program_pid(tone), 30, 0.05)
        time.sleep(MEMORY_SETTLE_S)
        wine_floor = pm.peak_resident_bytes(pid) if pid else 0
        self.session.launcher.wait(timeout=60)
        self.session.launcher = None
        self.session.launch("")
        state = self.session.wait_window(60)
        idle = 0
        if state:
            time.sleep(MEMORY_SETTLE_S)
            idle = int(self.process_figures().get("peak_working_set", "0"))
        self.session.close_player()
        print("peak working set of tone_window.exe (an empty program of ours: a window and a DirectSound tone, "
              "Wine's own part): %.1f MB; of lumashow.exe with no movie (window, skin, libraries): %.1f MB"
              % (wine_floor / 1e6, idle / 1e6), flush=True)
        for (width, height), goal in MEMORY_GOALS:
            movie = self.movie("notify %dx%d.amv" % (width, height), NOTIFY_SECONDS, width, height, 25)
            self.launch_and_wait(movie)
            pd.wait_for(lambda: int(self.session.state().get("seek.pos", "0")) >= MEMORY_PLAY_S,
                        MEMORY_PLAY_S * 4, 0.5)
            peak = int(self.process_figures().get("peak_working_set", "0"))
            self.session.close_player()
            ahead = pictures_ahead(width, height, 25)
            self.report("peak working set of lumashow.exe playing %dx%d, 25 pictures/s, for %d s: %.1f MB (the "
                        "picture ring keeps %d s ahead, %.1f MB; the decode request holds one second, %.1f MB); "
                        "goal: at most %d MB" % (width, height, MEMORY_PLAY_S, peak / 1e6, ahead[0], ahead[1] / 1e6,
                                                 ahead[2] / 1e6, goal), 0 < peak <= goal * 1e6)
        print("peak working set of the i686 build: not measured here (this machine's kernel runs no 32-bit "
              "code); its rings and buffers are the same bytes as above", flush=True)

    # Stop during long skips ------------------------------------------------------
    def stop(self):
        """STOP_ROUNDS rounds on a long movie with the decoder library that
        lacks its optional skip (noseek/vidsrc.dll of the build), so that
        reaching a second decodes every second before it: the thumb dragged
        to 90 % (the decode thread skips there), and in every other round
        Ctrl+Left as well (a seek back from that target: the supervisor
        reopens the movie and skips to it); then the Stop button's command
        is posted. From the player's trace: how long the engine's StopAll
        kept the window's thread, for the stops that fell during a skip."""
        noseek = os.path.join(self.bin_dir, "noseek", "vidsrc.dll")
        if not os.path.exists(noseek):
            self.unmeasured("Stop latency: %s is not built" % noseek)
            return
        movie = self.movie("long %dx%d.amv" % STOP_MOVIE[1:3], *STOP_MOVIE)
        trace = os.path.join(self.work, "stop-trace.txt")
        if os.path.exists(trace):
            os.remove(trace)
        shutil.copy2(noseek, self.session.program_dir)
        clicks = []
        self.session.launch_environment = {"CLIPDECK_TRACE": pd.windows_path(trace)}
        try:
            state = self.launch_and_wait(movie)
            for round_index in range(STOP_ROUNDS):
                reopen = round_index % 2 == 1
                pd.wait_for(lambda: int(self.session.state().get("seek.max", "0")) > 0, 30, 0.2)
                time.sleep(STOP_PLAY_S)
                state = self.session.state()
                thumb = pd.Session.rect(state, "seek.thumb")
                channel = pd.Session.rect(state, "seek.channel")
                y = (thumb[1] + thumb[3]) // 2
                target = channel[0] + (channel[2] - channel[0]) * 9 // 10
                self.session.drag(((thumb[0] + thumb[2]) // 2, y), (target, y))
                if reopen:
                    # The supervisor reopens after the pause between movies.
                    self.session.key("ctrl+Left")
                    time.sleep(STOP_REOPEN_S)
                time.sleep(STOP_SKIP_S)
                # The Stop button's command, as its click sends it.
                clicks.append(time.time())
                self.session.probe("post", "0x111", str(STOP_BUTTON_ID), "0")
                time.sleep(STOP_SETTLE_S)
                self.session.click_centre(pd.Session.rect(state, "play.rect"))
        finally:
            self.session.launch_environment = {}
            self.session.close_player()  # the trace is written as the player ends
            shutil.copy2(os.path.join(self.bin_dir, "vidsrc.dll"), self.session.program_dir)
            self.strip_program()
        stops = stop_events(trace)
        during, skips, reopens = [], 0, 0
        for clicked in clicks:
            # The window thread's StopAll that ended first after the click.
            after = [e for e in stops if e["end"] > clicked]
            if not after:
                continue
            event = after[0]
            if event["seek"] < 0:
                continue  # the skip had ended: not a stop during one
            reopens += event["reopen"]
            skips += not event["reopen"]
            during.append((event["took"], event["end"] - clicked))
        if not during:
            self.unmeasured("Stop latency: no stop during a skip found in the trace")
            return
        took = sorted(d[0] * 1e3 for d in during)
        self.report("Stop during long skips (%d of %d stops fell during a skip: %d during the decode thread's, %d "
                    "during a reopen on the supervisor; %d s movie %dx%d at %d pictures/s, decoder without its "
                    "skip): the engine's StopAll kept the window's thread median %.0f ms, worst %.0f ms; goal: worst "
                    "at most %d ms" % ((len(during), len(clicks), skips, reopens) + STOP_MOVIE +
                                       (statistics.median(took), took[-1], STOP_GOAL_MS)),
                    took[-1] <= STOP_GOAL_MS)
        every = sorted(e["took"] * 1e3 for e in stops)
        print("  every StopAll of the window's thread in that run (%d, the close at the end and stops after a skip "
              "had ended included): median %.0f ms, worst %.0f ms" % (len(every), statistics.median(every), every[-1]),
              flush=True)

    # Listing many files --------------------------------------------------------
    def playlist(self):
        source = self.movie("one second.amv", 1, 96, 64, 10)
        folder = os.path.join(self.work, "many")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        paths = [os.path.join(folder, "m%04d.amv" % i) for i in range(PLAYLIST_FILES)]
        for path in paths:
            os.link(source, path)
        runs = []
        for _ in range(self.args.runs):
            self.session.launch("")
            state = self.session.wait_window(60)
            if not state:
                self.unmeasured("listing %d files: the player window did not appear" % PLAYLIST_FILES)
                return
            pid = self.session.player_pid() or int(state.get("pid", "0"))
            times = pm.ProcessTimes(pid)
            left, top, right, bottom = self.session.rect(state, "list.rect")
            before, wall0 = times.total(), time.monotonic()
            self.session.drop_files(paths, ((left + right) // 2, (top + bottom) // 2))
            listed = pd.wait_for(lambda: self.row_count() == PLAYLIST_FILES, 300, 0.2)
            spent, wall = times.total() - before, time.monotonic() - wall0
            self.session.close_player()
            if not listed:
                self.unmeasured("listing %d files: not all were listed within 300 s" % PLAYLIST_FILES)
                return
            runs.append((spent, wall))
        best = min(runs)
        self.report("processor time to list %d dropped files: %.2f s (wall %.1f s; minimum of %d runs, median "
                    "%.2f s); goal: under %.1f s" % (PLAYLIST_FILES, best[0], best[1], len(runs),
                                                     statistics.median(r[0] for r in runs), PLAYLIST_GOAL_S),
                    best[0] < PLAYLIST_GOAL_S)

    def row_count(self):
        """The playlist's row count, or None while the player does not answer."""
        try:
            out = self.session.probe("count").stdout
        except subprocess.TimeoutExpired:
            return None
        return int(out.split("=", 1)[1]) if out.startswith("list.rows=") else None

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

    def keep_desktop(self):
        """Keeps the Wine desktop every launch runs in up for the whole run: a
        tiny window off screen. Without it each launch starts the desktop
        afresh, and that start now and then stalls for about ten seconds
        (Wine's explorer waiting for its RPC service) before any program in
        it can show a window, which would be measured as start time."""
        blank = os.path.join(self.bin_dir, "blank_window.exe")
        self.keeper = subprocess.Popen(
            [pd.WINE, "explorer", "/desktop=%s,%dx%d" % ((self.session.desktop,) + self.session.desktop_size),
             pd.windows_path(blank)] + KEEPER_ARGS.split(),
            env=self.session.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        # Up once the keeper runs (its window comes a moment later).
        pd.wait_for(self.keeper_pid, 60, 0.2)
        time.sleep(1.0)

    def keeper_pid(self):
        out = subprocess.run(["pgrep", "-f", "blank_window.exe " + KEEPER_ARGS], capture_output=True, text=True)
        for pid in out.stdout.split():
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if ("CLIPDECK_DESKTOP=" + self.session.desktop).encode() in f.read():
                        return int(pid)
            except OSError:
                pass
        return None

    def release_desktop(self):
        pid = self.keeper_pid()
        if pid:
            os.kill(pid, 9)
        if self.keeper:
            try:
                self.keeper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.keeper.kill()

    def run(self):
        with self.session:
            self.screen = pm.ScreenPoint(self.session.display)
            self.keep_desktop()
            try:
                for name in self.args.only.split(","):
                    getattr(self, name)()
            finally:
                self.release_desktop()
                self.screen.close()
        return 1 if self.failed else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--prefix", default=None)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=15, help="length of each processor time measurement")
    parser.add_argument("--start-runs", type=int, default=START_RUNS, help="launches for the start figure")
    parser.add_argument("--only", default="sync,start,cpu,threads",
                        help="figures to measure: sync, start, cpu, threads (per thread, with Wine server calls); notify: the sound path's lock waits and refill gaps; soundpath: Wine's sound path alone in a few "
                             "settings; playlist: listing 2000 dropped files; memory: peak working set against its goals; "
                             "stop: Stop latency during long skips")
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
