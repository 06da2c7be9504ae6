#!/usr/bin/env python3
"""Two figures of the real player, measured from outside as a user would
notice them:
  - the time from the creation of the lumashow.exe process with a movie to its first picture on
    the screen (screenshots of the video area until the movie's first colour
    shows; the screenshot interval, about 50 ms, bounds the resolution);
  - the processor time the player process uses per second of playing a
    320x240, 25 pictures/s movie (user + system time of the lumashow.exe
    process from /proc over a stretch of steady playing, divided by the wall
    time of that stretch; the Wine server's own share is shown beside it).

usage: player_bench.py --bin BUILD/win64/bin [--prefix WINEPREFIX] [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import player_driver as pd  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def process_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def wineserver_pid():
    out = subprocess.run(["pgrep", "-f", "wineserver"], capture_output=True, text=True)
    pids = [int(p) for p in out.stdout.split()]
    return pids[0] if len(pids) == 1 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--prefix", default=None)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=10, help="length of the CPU measurement")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin)
    prefix = args.prefix or os.environ.get("WINEPREFIX") or os.path.join(os.path.dirname(bin_dir), "wineprefix-bench")
    work = os.path.join(os.path.dirname(bin_dir), "bench-player")
    session = pd.Session(bin_dir, prefix, work)
    first_picture = []
    cpu_per_second = []
    with session:
        movie = session.make_movie(os.path.join(work, "bench 320x240.amv"), args.seconds + 8, 320, 240, 25)
        for run in range(args.runs):
            session.launch(pd.windows_path(movie))
            # The video area's place comes from the skin; the window is
            # found first, then the picture is watched.
            state = session.wait_window(40)
            x, y = None, None
            if state:
                left, top, right, bottom = session.rect(state, "video.rect")
                x, y = (left + right) // 2, top + (bottom - top) * 2 // 5
            shown = None
            end = time.monotonic() + 30
            while state and time.monotonic() < end:
                colour = session.screenshot().average((x - 4, y - 4, x + 4, y + 4))
                index, distance = pd.nearest_second_colour(colour)
                if index == 0 and distance < 60:
                    shown = time.time()
                    break
            started = session.started_at()
            if shown is not None and started is not None:
                first_picture.append(shown - started)
            pid = session.player_pid()
            if pid:
                time.sleep(3.0)  # past the start: steady playing
                server = wineserver_pid()
                cpu0, wall0 = process_seconds(pid), time.monotonic()
                server0 = process_seconds(server) if server else 0.0
                time.sleep(args.seconds - 4)
                cpu1, wall1 = process_seconds(pid), time.monotonic()
                server1 = process_seconds(server) if server else 0.0
                cpu_per_second.append(((cpu1 - cpu0) / (wall1 - wall0), (server1 - server0) / (wall1 - wall0)))
            session.close_player()
    if first_picture:
        print("first picture on screen: median %.2f s (runs: %s)"
              % (statistics.median(first_picture), ", ".join("%.2f" % t for t in first_picture)))
    if cpu_per_second:
        player = [c for c, _ in cpu_per_second]
        server = [s for _, s in cpu_per_second]
        print("processor time per second of playing 320x240 at 25 pictures/s: lumashow.exe median %.3f s/s "
              "(runs: %s); Wine server %.3f s/s"
              % (statistics.median(player), ", ".join("%.3f" % c for c in player), statistics.median(server)))
    return 0 if first_picture and cpu_per_second else 1


if __name__ == "__main__":
    sys.exit(main())
