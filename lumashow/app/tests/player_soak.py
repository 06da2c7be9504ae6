#!/usr/bin/env python3
"""A soak of the real player: lumashow.exe under Wine on a virtual display and
a null sound sink of its own plays a list of three movies round and round
(Repeat on) for --minutes, while a user made of random choices (a fixed seed
per run, printed) works it with the X mouse and keyboard: seeks with the
seek bar's thumb, pause and resume, fast forward at 2X, 4X and 8X and back to
1X from the video area's menu, next and previous, zoom in, out and back, and
full screen on and off with a double click.

At the end it checks, from outside the program:
  - the program still answers (its window's state is read through messages)
    and closes when asked;
  - its handle count and working set have not grown: the highest values of
    the last third of the run against those of the first third, within
    HANDLE_MARGIN handles and WORKING_SET_MARGIN;
  - the sound log "DirectSoundPlayer.txt" holds no entry (every entry there
    is a failure of the sound output);
  - the sound never stopped while a movie played at 1X: the sink's monitor is
    recorded throughout, and every silence longer than QUIET_LIMIT must lie in
    a pause, a fast forward, the moments after a seek, a stop or a change of
    movie made by the user, or be the pause between two movies: the last
    second's tone of a movie before it, and after it the next movie's first
    tone or an action of the user's that began while it lasted. Full screen
    and zoom excuse nothing.
    Wine's own sound mixer stops now and then when the prefix's Wine server
    gets no processor time, for every program in the prefix. A control,
    tone_window.exe (a DirectSound tone of ours, none of the player's code),
    plays meanwhile in the same prefix on a null sink of its own, recorded
    too: a silence of the player counts only when the control was not silent
    at the same moment. The control's silences are reported apart.

usage: player_soak.py --bin BUILD/win64/bin [--prefix WINEPREFIX] [--minutes N] [--seed N]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402
import player_measure as pm  # noqa: E402

HANDLE_MARGIN = 16            # handles
WORKING_SET_MARGIN = 0.10     # of the first third's highest working set, plus
WORKING_SET_SLACK = 16 << 20  # bytes
QUIET_LIMIT = 0.5             # seconds of silence that count as the sound stopping
                              # (shorter drop-outs happen when the machine is overloaded)
SETTLE = 2.0                  # seconds after an action that changes what plays
CONTROL_QUIET = 0.25          # seconds of the control's silence that show a stall of Wine's
CONTROL_SLACK = 0.3           # seconds the two recordings' clocks may differ by
BETWEEN_MOVIES = 6.0          # longest silence between two movies (the player
                              # waits a second, then opens the next one, which
                              # a busy machine may take a few seconds to do)

# (name, seconds, width, height, pictures/s). The largest first, so that the
# first readings of the working set already include its rings.
MOVIES = (("soak one.amv", 10, 320, 240, 25), ("soak two.amv", 12, 96, 64, 10), ("soak three.amv", 9, 160, 120, 16))


class Soak:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.work = os.path.join(os.path.dirname(args.bin), "soak")
        shutil.rmtree(self.work, ignore_errors=True)
        self.session = pd.Session(args.bin, args.prefix, self.work, repeat=True)
        self.log_path = os.path.join(self.session.program_dir, "DirectSoundPlayer.txt")
        # The player's own timing trace of its sound path, read only to say
        # what the player did around a stop.
        self.trace_path = os.path.join(self.work, "trace.txt")
        # (start, end) monotonic times in which silence is expected.
        self.excused = []
        self.samples = []  # (seconds since start, handles, working set, handles by type)
        self.actions = {}
        self.timeline = []  # (monotonic time, action)
        self.paused = False
        self.fast = False
        self.full_screen = False
        self.since = None  # when the current pause or fast forward began
        self.problems = []
        self.control_sink = self.session.sink + "_control"
        self.control_module = None
        self.control_pid = None

    # Looking ----------------------------------------------------------------
    def state(self):
        state = self.session.state()
        if state.get("found") != "1" or "seek.max" not in state:
            raise RuntimeError("the player does not answer")
        return state

    def sample_process(self, started):
        out = self.session.probe("process")
        values = dict(line.split("=", 1) for line in out.stdout.split() if "=" in line)
        if values.get("found") == "1":
            self.samples.append((time.monotonic() - started, int(values["handles"]),
                                 int(values["working_set"]), values.get("handle_types", "")))

    def excuse(self, start, end):
        self.excused.append((start, end))

    # Acting -----------------------------------------------------------------
    def video_point(self, state):
        left, top, right, bottom = pd.Session.rect(state, "video.rect")
        return (left + right) // 2, top + (bottom - top) * 2 // 5

    def menu(self, state, *keys):
        """Opens the video area's menu with the right button and walks it with keys."""
        x, y = self.video_point(state)
        self.session.click(x, y, button=3)
        if not pd.wait_for(lambda: [w for w in self.session.windows() if w["class"] == "#32768"], 5, 0.1):
            raise RuntimeError("the video menu did not open")
        self.session.key(*keys)

    def forward(self, state, speed):
        # Forward is the seventh item; its sub-menu lists 1X, 2X, 4X, 8X.
        downs = {1: 0, 2: 1, 4: 2, 8: 3}[speed]
        self.menu(state, *(["Down"] * 7 + ["Right"] + ["Down"] * downs + ["Return"]))

    def act(self, state):
        """Does one random thing; returns its name."""
        now = time.monotonic()
        if self.fast:
            # Back to 1X from fast forward, the sound resumes after a moment.
            self.forward(state, 1)
            self.excuse(self.since, time.monotonic() + SETTLE)
            self.fast = False
            return "forward 1X"
        if self.paused:
            self.session.click_centre(pd.Session.rect(state, "pause.rect"))
            self.excuse(self.since, time.monotonic() + SETTLE)
            self.paused = False
            return "resume"
        if self.full_screen:
            x, y = self.video_point(state)
            self.session.click(x, y, double=True)
            self.full_screen = False
            return "leave full screen"
        choice = self.rng.choice(("seek", "seek", "pause", "forward", "next", "previous", "zoom", "full screen",
                                  "stop and play"))
        if choice == "seek":
            thumb = pd.Session.rect(state, "seek.thumb")
            channel = pd.Session.rect(state, "seek.channel")
            y = (thumb[1] + thumb[3]) // 2
            target = self.rng.randint(channel[0] + 2, channel[2] - 2)
            self.excuse(now, now + SETTLE + 1.5)
            self.session.drag(((thumb[0] + thumb[2]) // 2, y), (target, y))
        elif choice == "pause":
            self.session.click_centre(pd.Session.rect(state, "pause.rect"))
            self.paused, self.since = True, now
        elif choice == "forward":
            speed = self.rng.choice((2, 4, 8))
            self.forward(state, speed)
            self.fast, self.since = True, now
            choice = "forward %dX" % speed
        elif choice in ("next", "previous"):
            self.excuse(now, now + SETTLE + 1.0)
            self.session.click_centre(pd.Session.rect(state, "next.rect" if choice == "next" else "prev.rect"))
        elif choice == "zoom":
            item = self.rng.choice((("in", 1), ("out", 2), ("equal", 3)))
            self.menu(state, *(["Down"] * item[1] + ["Return"]))
            choice = "zoom " + item[0]
        elif choice == "full screen":
            x, y = self.video_point(state)
            self.session.click(x, y, double=True)
            self.full_screen = True
        else:
            self.excuse(now, now + SETTLE + 2.0)
            self.session.click_centre(pd.Session.rect(state, "stop.rect"))
            time.sleep(0.5)
            self.session.click_centre(pd.Session.rect(state, "play.rect"))
        return choice

    # The run ----------------------------------------------------------------
    def run(self):
        print("soak: %g minutes, seed %d" % (self.args.minutes, self.args.seed), flush=True)
        with self.session:
            movies = [self.session.make_movie(os.path.join(self.work, name), *rest) for name, *rest in MOVIES]
            control = self.start_control()
            recording = pm.TimedRecording(self.session.sink)
            try:
                self.play(movies, recording)
            finally:
                recording.stop()
                self.stop_control(control)
            self.check_sound(recording, control)
        self.check_growth()
        self.check_log()
        for problem in self.problems:
            print("soak: FAILED: " + problem, flush=True)
        print("soak: %s" % ("passed" if not self.problems else "failed"), flush=True)
        return 1 if self.problems else 0

    def start_control(self):
        """Starts the control tone on its own sink, in the player's prefix and
        virtual desktop (a small window in the bottom-right corner, away from
        everything the soak clicks); returns its recording."""
        out = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=" + self.control_sink],
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError("no sink for the control tone: " + out.stderr)
        self.control_module = out.stdout.strip()
        recording = pm.TimedRecording(self.control_sink)
        program = os.path.join(self.args.bin, "tone_window.exe")
        width, height = self.session.desktop_size
        seconds = int(self.args.minutes * 60) + 120
        self.control_launcher = subprocess.Popen(
            [pd.WINE, "explorer", "/desktop=%s,%dx%d" % (self.session.desktop, width, height),
             pd.windows_path(program), str(width - 24), str(height - 24), "16", "16", str(seconds)],
            env=self.session.env(PULSE_SINK=self.control_sink), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        pd.wait_for(lambda: self.session.program_pid(program) is not None, 30, 0.1)
        self.control_pid = self.session.program_pid(program)
        return recording

    def stop_control(self, recording):
        recording.stop()
        if self.control_pid:
            try:
                os.kill(self.control_pid, 9)
            except OSError:
                pass
            self.control_pid = None
        try:
            self.control_launcher.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.control_launcher.kill()
        if self.control_module:
            subprocess.run(["pactl", "unload-module", self.control_module], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            self.control_module = None

    def control_silences(self, control):
        """(start, end) monotonic times of the control tone's silences."""
        samples = control.samples()
        rate = control.RATE
        first = pm.first_loud(samples, rate)
        if first is None:
            return None
        return [(control.local_time_of(first + int(start * rate)),
                 control.local_time_of(first + int(start * rate)) + length)
                for start, length in pm.quiet_stretches(samples[first:], rate) if length >= CONTROL_QUIET]

    def play(self, movies, recording):
        os.environ["CLIPDECK_TRACE"] = pd.windows_path(self.trace_path)
        self.session.launch(pd.windows_path(movies[0]))
        state = self.session.wait_window(60)
        if not state:
            raise RuntimeError("the player window did not appear")
        left, top, right, bottom = pd.Session.rect(state, "list.rect")
        # The other two are dropped on the playlist (again when a busy
        # machine lost the drop).
        for _ in range(3):
            self.session.drop_files(movies[1:], ((left + right) // 2, (top + bottom) // 2))
            if pd.wait_for(lambda: len(self.session.rows()) >= len(movies), 15, 0.3):
                break
        else:
            raise RuntimeError("the playlist does not hold the three movies")
        started = time.monotonic()
        end = started + self.args.minutes * 60
        next_sample = started
        while time.monotonic() < end:
            if time.monotonic() >= next_sample:
                self.sample_process(started)
                next_sample += max(3.0, self.args.minutes * 60 / 40)
            state = self.state()
            # Full screen moves the window: its controls are out of reach
            # until it is left, so only the double click that leaves is done.
            moment = time.monotonic()
            name = self.act(state)
            self.actions[name] = self.actions.get(name, 0) + 1
            self.timeline.append((moment, name))
            time.sleep(self.rng.uniform(1.5, 4.0))
        # Back to plain playing, then the last readings.
        for _ in range(3):
            if self.fast or self.paused or self.full_screen:
                self.act(self.state())
                time.sleep(1.0)
        self.sample_process(started)
        state = self.state()
        print("soak: %d actions: %s" % (sum(self.actions.values()), ", ".join(
            "%s %d" % item for item in sorted(self.actions.items()))), flush=True)
        print("soak: the player answers after %.0f s (seek bar at %s of %s)"
              % (time.monotonic() - started, state["seek.pos"], state["seek.max"]), flush=True)
        # Silences that begin from here on are not judged. One that began
        # just before may be the pause between two movies: the recording goes
        # on until sound is heard again (the next movie's first tone).
        self.excuse(time.monotonic(), float("inf"))
        pd.wait_for(lambda: pm.loud(recording.tail(recording.RATE // 5), 0, recording.RATE // 5),
                    BETWEEN_MOVIES + 1.0, 0.2)
        self.session.probe("post", "0x10", "0", "0")
        if not self.session.wait_exit(15):
            self.problems.append("the player did not close when asked")

    def check_sound(self, recording, control):
        samples = recording.samples()
        rate = recording.RATE
        first = pm.first_loud(samples, rate)
        if first is None:
            self.problems.append("no sound was heard")
            return
        control_quiet = self.control_silences(control)
        if control_quiet is None:
            self.problems.append("the control tone was not heard")
            control_quiet = []
        shared = []
        stopped = []
        stopped_at = []  # (monotonic time, seconds)
        between = 0
        quiet_total = 0.0
        for start, length in pm.quiet_stretches(samples[first:], rate):
            # When the silence began, by the recording's clock near it: a
            # stretch the recording lost earlier must not move it before the
            # action that caused it.
            begin = recording.local_time_of(first + int(start * rate))
            if length <= QUIET_LIMIT:
                continue
            quiet_total += length
            # A silence that begins while an action takes effect is that
            # action's (a busy machine may take a while to start the sound).
            if any(a <= begin <= b for a, b in self.excused):
                continue
            heard_before = self.second_heard(samples, rate, first + int(start * rate), -1)
            heard_after = self.second_heard(samples, rate, first + int((start + length) * rate), 1)
            if self.between_movies(begin, length, heard_before, heard_after):
                between += 1
                continue
            # Wine's mixer stopped for every program: not the player's.
            if any(a - CONTROL_SLACK <= begin + length and begin <= b + CONTROL_SLACK for a, b in control_quiet):
                shared.append(length)
                continue
            before = [(name, begin - moment) for moment, name in self.timeline if moment <= begin][-2:]
            stopped_at.append((begin, length))
            stopped.append("%.2f s from %.1f s into the recording, between %s and %s (%s)" % (
                length, first / rate + start, self.tone_name(heard_before), self.tone_name(heard_after),
                ", ".join("%s %.1f s before" % item for item in before) or "no action yet"))
        heard = len(samples) / rate - first / rate
        print("soak: %.0f s of recording, %.1f s of it in silences longer than %.2f s, %d of them between two movies"
              % (heard, quiet_total, QUIET_LIMIT, between), flush=True)
        print("soak: the control tone fell silent %d times (%.1f s); player-only silences during 1X play: %d; "
              "silences of the player while the control was silent too: %d (%.1f s)"
              % (len(control_quiet), sum(b - a for a, b in control_quiet), len(stopped), len(shared), sum(shared)),
              flush=True)
        if stopped:
            self.problems.append("the sound stopped during 1X play: " + "; ".join(stopped))
            for begin, length in stopped_at:
                print("soak: the player around the stop at %.1f s: %s" % (begin - recording.time_of(0),
                                                                       self.refills_before(begin, length)), flush=True)
            origin = recording.time_of(0)
            print("soak: actions (seconds into the recording): " + ", ".join(
                "%.1f %s" % (moment - origin, name) for moment, name in self.timeline), flush=True)

    def refills_before(self, begin, length):
        """What the player's trace says about the refills of its sound buffer
        that wrote the silence heard from begin for length seconds (they come
        about a second earlier: the buffer holds one second)."""
        events = read_trace(self.trace_path)
        refills = [e for e in events if e[1] == "notify" and begin - 1.2 <= e[0] <= begin + length - 0.8]
        if not refills:
            return "no refill of the sound buffer (the notification thread did not run)"
        dry = sum(1 for e in refills if e[4] < e[3])
        gap = max([b[0] - a[0] for a, b in zip(refills, refills[1:])] or [0.0])
        waits = [e[2] / 1e3 for e in events if e[1] == "slock.wait" and begin - 1.2 <= e[0] <= begin + length]
        return ("%d refills, %d of them short of sound (the audio ring ran dry), longest time between two %.0f ms, "
                "longest wait for the stream lock %.0f ms" % (len(refills), dry, gap * 1e3, max(waits or [0.0])))

    def between_movies(self, begin, length, heard_before, heard_after):
        """Whether a silence is the pause between two movies: a movie's last
        second was heard before it, and after it either the next movie's
        first second (within BETWEEN_MOVIES) or the user acted while it lasted
        (a pause or a seek then holds the next movie back or starts it
        elsewhere)."""
        if heard_before not in [(seconds - 1) % len(pd.SECOND_COLOURS) for _, seconds, *_ in MOVIES]:
            return False
        if heard_after == 0 and length <= BETWEEN_MOVIES:
            return True
        return any(0 <= a - begin <= min(length, BETWEEN_MOVIES) for a, _ in self.excused)

    @staticmethod
    def second_heard(samples, rate, position, direction):
        """Which second's tone (0..7, see pd.second_tone) sounds in the first
        steady tenth of a second within a second after position (direction 1)
        or before it (-1); None when nothing does."""
        window = rate // 10
        quarter = window // 4
        if direction > 0:
            starts = range(position, min(len(samples) - window, position + rate), quarter)
        else:
            starts = range(position - window, max(-1, position - rate), -quarter)
        for start in starts:
            if all(pm.loud(samples, start + k * quarter, quarter) for k in range(4)):
                powers = [pm.tone_power(samples, start, window, pd.second_tone(s), rate)
                          for s in range(len(pd.SECOND_COLOURS))]
                return max(range(len(powers)), key=lambda s: powers[s])
        return None

    @staticmethod
    def tone_name(second):
        return "nothing" if second is None else "%.0f Hz" % pd.second_tone(second)

    def check_growth(self):
        if len(self.samples) < 3:
            self.problems.append("too few readings of the process (%d)" % len(self.samples))
            return
        third = max(1, len(self.samples) // 3)
        early, late = self.samples[:third], self.samples[-third:]
        handles = max(s[1] for s in early), max(s[1] for s in late)
        working = max(s[2] for s in early), max(s[2] for s in late)
        print("soak: at start %d handles, working set %.1f MB; at the end %d handles, working set %.1f MB"
              % (self.samples[0][1], self.samples[0][2] / 1e6, self.samples[-1][1], self.samples[-1][2] / 1e6),
              flush=True)
        print("soak: handles %d at first, %d at the end (%s); working set %.1f MB at first, %.1f MB at the end"
              % (handles[0], handles[1], " ".join(str(s[1]) for s in self.samples), working[0] / 1e6,
                 working[1] / 1e6), flush=True)
        # By object type (the system's type index:count), so that growth says what it is.
        print("soak: handles by type at the first reading %s, at the last %s"
              % (self.samples[0][3].rstrip(","), self.samples[-1][3].rstrip(",")), flush=True)
        if handles[1] > handles[0] + HANDLE_MARGIN:
            self.problems.append("handles grew from %d to %d" % handles)
        if working[1] > working[0] * (1 + WORKING_SET_MARGIN) + WORKING_SET_SLACK:
            self.problems.append("working set grew from %.1f MB to %.1f MB" % (working[0] / 1e6, working[1] / 1e6))

    def check_log(self):
        if os.path.exists(self.log_path):
            with open(self.log_path, "rb") as f:
                text = f.read()
            if text.strip():
                self.problems.append("the sound log holds entries: %r" % text[:300])


def read_trace(path):
    """The player's trace (CLIPDECK_TRACE) as (monotonic time, event, a, b, c)."""
    events = []
    if not os.path.exists(path):
        return events
    # The clock line before each batch ties its stamps to wall time.
    offset = time.time() - time.monotonic()
    clock = None
    with open(path, errors="replace") as f:
        for line in f:
            fields = line.split()
            if line.startswith("# clock") and len(fields) == 4:
                clock = (int(fields[2]), int(fields[3]))
            elif len(fields) == 6 and clock:
                moment = (int(fields[0]) - clock[0] + clock[1]) / 1e6 - offset
                events.append((moment, fields[2], int(fields[3]), int(fields[4]), int(fields[5])))
    return events


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--prefix", default=None)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    if args.seed is None:
        args.seed = random.randrange(1 << 30)
    if not args.prefix:
        args.prefix = pd.group_prefix(os.environ.get("WINEPREFIX"))
    return Soak(args).run()


if __name__ == "__main__":
    sys.exit(main())
