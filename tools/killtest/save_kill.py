#!/usr/bin/env python3
"""The save file against kill -9 of the real binary while it saves.

    save_kill.py GLIMMERDEW_BINARY [--kills N] [--seed S] [--keep DIR]

Each round launches the game headless on one data folder, waits for it to load the save, then
streams suspend/resume pairs at it: each resume counts a play (the account's play count) and
each suspend saves. A suspend answered "ok" is a save the game has acknowledged. At a random
moment the game is killed with SIGKILL; the save file must then parse, and its play count must
be at least the one of the last acknowledged save: nothing acknowledged is lost. The next round
launches on what the kill left. Fails (status 1) on the first damaged or stale file."""
import argparse
import json
import os
import queue
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SAVE_NAME = "glimmerdewDB.json"
# Pairs sent per round: more than a kill at the latest moment lets the game answer.
PAIRS = 600
ANSWER_SECONDS = 120


def read_lines(stream, out):
    for line in stream:
        out.put(line)
    out.put(None)


def launch(binary, data, seed, err):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.setdefault("GLIMMERDEW_REMOTE_BASE_PATH", "http://127.0.0.1:9/data/")
    proc = subprocess.Popen([binary, "--headless", "--script", "-", "--data-dir", data, "--seed", str(seed)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err, text=True, env=env)
    lines = queue.Queue()
    threading.Thread(target=read_lines, args=(proc.stdout, lines), daemon=True).start()
    return proc, lines


def answer(lines, what):
    while True:
        try:
            line = lines.get(timeout=ANSWER_SECONDS)
        except queue.Empty:
            raise SystemExit("save_kill: no answer to %s" % what)
        if line is None:
            raise SystemExit("save_kill: the game ended during %s" % what)
        if line.startswith("ok"):
            return line[3:].strip()
        if line.startswith("error"):
            raise SystemExit("save_kill: %s failed: %s" % (what, line.strip()))


def saved_play_count(data):
    """The play count in the save file; fails when the file is damaged."""
    path = os.path.join(data, SAVE_NAME)
    try:
        with open(path) as f:
            j = json.load(f)
    except FileNotFoundError:
        return None
    except (ValueError, UnicodeDecodeError) as e:
        raise SystemExit("save_kill: the save file does not parse after a kill: %s" % e)
    if not isinstance(j, dict):
        raise SystemExit("save_kill: the save file is not an object after a kill")
    return j.get("userPlayCount")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", help="folder for the data folder and the game's messages (kept)")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    root = a.keep or tempfile.mkdtemp(prefix="gd_save_kill_")
    data = os.path.join(root, "data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    started = time.monotonic()
    mid_stream = 0
    with open(os.path.join(root, "game.err"), "w") as err:
        for kill in range(1, a.kills + 1):
            proc, lines = launch(a.binary, data, rng.randrange(1, 2 ** 31), err)
            proc.stdin.write("wait 4500\ndump -\n")
            proc.stdin.flush()
            answer(lines, "the start")
            base = json.loads(answer(lines, "the dump"))["user"]["playCount"]
            # The whole stream goes out at once, so the game is saving when the kill comes.
            proc.stdin.write("resume\nsuspend\n" * PAIRS)
            proc.stdin.flush()
            time.sleep(rng.uniform(0.0, 0.4))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            acked = 0
            for line in iter(lines.get, None):
                if line.startswith("ok"):
                    acked += 1
                elif line.startswith("error"):
                    raise SystemExit("save_kill: the stream failed: %s" % line.strip())
            saves = acked // 2  # each pair answers resume, then suspend once saved
            if saves < PAIRS:
                mid_stream += 1
            expected = base + saves
            found = saved_play_count(data)
            if saves > 0 and (found is None or found < expected):
                raise SystemExit("save_kill: kill %d: %d saves acknowledged up to play count %d, the file holds %s"
                                 % (kill, saves, expected, found))
    print("save_kill: %d kills (%d during the stream of saves), 0 damaged or stale save files, %.0f s"
          % (a.kills, mid_stream, time.monotonic() - started), flush=True)
    if not a.keep:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
