#!/usr/bin/env python3
"""CPU cost of pages held still, in a real window: the game's own CPU time over 30 s per page.

Usage: page_cpu.py RUNS GAME [GAME...]

Each game binary (e.g. this build and a baseline build) is run RUNS times, all games of a round at
once, each in an X server of its own (a window that loses the focus to another pauses the game),
through tools/perf/pages.txt: the menu with its drifting hearts, the level select after its rows
came, the level details after the panel. The process's CPU time (all threads, from /proc) and its
event thread's alone are read at the edges of each page's window and given as % of one core;
medians of the runs are printed side by side.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "pages.txt")
TICK = os.sysconf("SC_CLK_TCK")
# (page, start, end) in seconds since the game was started; pages.txt moves on between them.
WINDOWS = [("menu", 4.0, 34.0), ("level select", 42.0, 72.0), ("level details", 78.0, 108.0)]


def cpu_seconds(stat_path):
    with open(stat_path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def free_display():
    for n in range(140, 240):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display number")


def start_x():
    n = free_display()
    server = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(f"/tmp/.X11-unix/X{n}"):
            break
        time.sleep(0.05)
    return server, f":{n}"


def window_env(display):
    """The shell's environment on `display`, without the invisible video driver a test shell sets."""
    env = {k: v for k, v in os.environ.items() if k != "SDL_VIDEODRIVER"}
    env["DISPLAY"] = display
    return env


def one_round(games, datas):
    """Runs the games at once (CPU time is each process's own) and returns {game: {page: (all, main)}}."""
    servers = [start_x() for _ in games]
    procs = [subprocess.Popen([g, "--data-dir", d, "--script", SCRIPT],
                              env=window_env(x[1]),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for g, d, x in zip(games, datas, servers)]
    began = time.monotonic()
    out = {g: {} for g in games}
    try:
        for page, t0, t1 in WINDOWS:
            time.sleep(max(0.0, began + t0 - time.monotonic()))
            a = {}
            for g, p in zip(games, procs):
                try:
                    a[g] = (cpu_seconds(f"/proc/{p.pid}/stat"), cpu_seconds(f"/proc/{p.pid}/task/{p.pid}/stat"))
                except (OSError, IndexError):
                    pass  # that game ended early: the pages measured so far stand
            a_t = time.monotonic()
            time.sleep(max(0.0, began + t1 - time.monotonic()))
            b_t = time.monotonic()
            for g, p in zip(games, procs):
                try:
                    b = (cpu_seconds(f"/proc/{p.pid}/stat"), cpu_seconds(f"/proc/{p.pid}/task/{p.pid}/stat"))
                except (OSError, IndexError):
                    continue
                if g in a:
                    out[g][page] = (100 * (b[0] - a[g][0]) / (b_t - a_t), 100 * (b[1] - a[g][1]) / (b_t - a_t))
    finally:
        for p in procs:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for server, _ in servers:
            server.terminate()
            server.wait()
    return out


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    runs, games = int(sys.argv[1]), sys.argv[2:]
    results = {g: [] for g in games}
    with tempfile.TemporaryDirectory(prefix="gd-pages-") as tmp:
        for i in range(runs):
            # A fresh save each run: the same first-start pages every time.
            datas = [os.path.join(tmp, f"data{k}-{i}") for k in range(len(games))]
            for d in datas:
                os.makedirs(d)
            for g, r in one_round(games, datas).items():
                results[g].append(r)
    print("CPU over 30 s per page, % of one core (whole process / event thread), medians of "
          f"{runs}; load average {os.getloadavg()[0]:.1f}")
    header = f"  {'page':14}" + "".join(f"  {os.path.relpath(g):>30}" for g in games)
    print(header)
    for page, _, _ in WINDOWS:
        row = f"  {page:14}"
        for g in games:
            got = [r[page] for r in results[g] if page in r]
            if got:
                cell = f"{statistics.median(v[0] for v in got):6.2f} / {statistics.median(v[1] for v in got):6.2f}"
            else:
                cell = "n/a"
            row += f"  {cell:>30}"
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
