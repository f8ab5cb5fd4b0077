#!/usr/bin/env python3
"""A monkey for the real binary: random taps, drags, keys, back, suspend and resume, waits and
dumps, fed headless through the automation prompt (--script -), relaunching the game after
every exit on the same data folder. Now and then it taps what the page shows (its buttons, as
the dump names them) and in play it often makes the board's best move, so levels are won and
the win, record and rank paths run too.

    monkey.py GLIMMERDEW_BINARY [--events N] [--seed S] [--seeds K] [--keep DIR]

It fails (status 1) on a crash, a sanitizer report, a hang, an automation error, or a save
file that does not parse, and says which seed and which event; --seed S replays the same
draws, and the commands of every launch are kept as scripts in the run's folder (--keep).
With --seeds K it runs K seeds from S on, N events each."""
import argparse
import json
import os
import queue
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# Real seconds one command may take before the game counts as hung (a sanitizer build on a
# loaded machine is slow; no command of the monkey's needs more than a few seconds of play).
HANG_SECONDS = 120
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "UndefinedBehaviorSanitizer", "AddressSanitizer:")
KEYS = ["back", "back", "back", "return", "space", "escape", "up", "down", "left", "right", "F11", "a"]
SAVE_NAME = "glimmerdewDB.json"


class Failure(Exception):
    pass


class Game:
    """One launch of the game under the automation prompt."""

    def __init__(self, binary, data, seed, log_path, err_path):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        # The data server is not there; a refused connection answers at once.
        env.setdefault("GLIMMERDEW_REMOTE_BASE_PATH", "http://127.0.0.1:9/data/")
        self.err_path = err_path
        self.err = open(err_path, "w")
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(
            [binary, "--headless", "--script", "-", "--data-dir", data, "--seed", str(seed)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err, text=True, env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def cmd(self, line):
        """The answer's text after "ok"; None when the game has ended."""
        self.log.write(line + "\n")
        self.log.flush()
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            return None
        deadline = time.monotonic() + HANG_SECONDS
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.proc.kill()
                raise Failure("hang: no answer to '%s' in %d s" % (line, HANG_SECONDS))
            try:
                answer = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if answer is None:
                return None
            if answer.startswith("ok"):
                return answer[3:].strip()
            if answer.startswith("error"):
                raise Failure("automation error on '%s': %s" % (line, answer.strip()))

    def finish(self):
        """Waits for the process; the failure it shows, if any."""
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            rc = self.proc.wait(timeout=HANG_SECONDS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return "hang: the game did not end after its input closed"
        self.err.close()
        self.log.close()
        with open(self.err_path, errors="replace") as f:
            text = f.read()
        for mark in SANITIZER_MARKS:
            if mark in text:
                start = text.index(mark)
                return "sanitizer report:\n" + text[max(0, start - 200):start + 3000]
        if rc != 0:
            return "the game ended with status %d:\n%s" % (rc, text[-3000:])
        return None


def points_in(value, out):
    """Every {x, y} the dump names (buttons, cells, targets), in document order."""
    if isinstance(value, dict):
        x, y = value.get("x"), value.get("y")
        if isinstance(x, (int, float)) and isinstance(y, (int, float)) and not isinstance(x, bool):
            out.append((float(x), float(y)))
        for v in value.values():
            points_in(v, out)
    elif isinstance(value, list):
        for v in value:
            points_in(v, out)
    return out


def best_move(s):
    """The swap or placement that clears most stains, then removes most candies, this move."""
    cols, rows, board = s.get("cols"), s.get("rows"), s.get("board")
    if not cols or not rows or not board:
        return None
    queue_ = s.get("queue") if s.get("queueNum", 0) > 0 else []
    qi = s.get("useQueueIndex", 1) - 1
    kind_next = queue_[qi] if queue_ and 0 <= qi < len(queue_) else 0

    def cell(c, r):
        return board[c - 1][r - 1]

    def worth(kinds):
        seen, total = set(), 0.0
        for c in range(1, cols + 1):
            for r in range(1, rows + 1):
                k = kinds.get((c, r))
                if not k or (c, r) in seen:
                    continue
                stack, group = [(c, r)], []
                seen.add((c, r))
                while stack:
                    p = stack.pop()
                    group.append(p)
                    for q in ((p[0] - 1, p[1]), (p[0] + 1, p[1]), (p[0], p[1] - 1), (p[0], p[1] + 1)):
                        if q not in seen and kinds.get(q) == k:
                            seen.add(q)
                            stack.append(q)
                if len(group) >= 3:
                    for p in group:
                        t = cell(*p).get("taintId")
                        total += 1 + (1000 if t is not None and t in (0, k) else 0)
        return total

    kinds = {}
    for c in range(1, cols + 1):
        for r in range(1, rows + 1):
            x = cell(c, r)
            if x is not None:
                kinds[(c, r)] = x.get("kind", 0)
    best, best_worth = None, 0.0
    for (c, r), k in kinds.items():
        if k == 0:
            if kind_next:
                trial = dict(kinds)
                trial[(c, r)] = kind_next
                w = worth(trial)
                if w > best_worth:
                    best, best_worth = ("tap", (c, r), None), w
            continue
        for q in ((c + 1, r), (c, r + 1)):
            o = kinds.get(q)
            if o in (None, 0, k):
                continue
            trial = dict(kinds)
            trial[(c, r)], trial[q] = o, k
            w = worth(trial) + 0.5
            if w > best_worth:
                best, best_worth = ("swap", (c, r), q), w
    return best


def centre(s, c, r):
    return s["baseX"] + s["offX"] * (c - 0.5), s["baseY"] + s["offY"] * (r - 0.5)


def check_save(data):
    path = os.path.join(data, SAVE_NAME)
    if not os.path.exists(path):
        return None
    try:
        with open(path) as f:
            j = json.load(f)
    except (ValueError, UnicodeDecodeError) as e:
        return "the save file does not parse: %s" % e
    if not isinstance(j, dict):
        return "the save file is not an object"
    return None


class Monkey:
    def __init__(self, binary, seed, events, folder):
        self.binary, self.seed, self.events, self.folder = binary, seed, events, folder
        self.rng = random.Random(seed)
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.done = 0
        self.launches = 0
        self.wins = 0
        self.moves = 0
        self.scenes = set()
        self.tapped = set()
        self.game = None
        self.state = {}

    def launch(self):
        self.launches += 1
        n = self.launches
        self.game = Game(self.binary, self.data, self.rng.randrange(1, 2 ** 31),
                         os.path.join(self.folder, "launch%d.txt" % n), os.path.join(self.folder, "launch%d.err" % n))
        self.state = {}
        # The splash and the start-up fetch.
        return self.send("wait 4500")

    def send(self, line):
        self.done += 1
        answer = self.game.cmd(line)
        if answer is None:
            self.ended()
            return False
        if line == "dump -":
            before = self.state.get("scene")
            self.state = json.loads(answer)
            scene = self.state.get("scene")
            self.scenes.add(scene)
            if self.state.get("overlay"):
                self.scenes.add(self.state["overlay"])
            # A win is counted once, on the first dump of its level end.
            if scene == "levelEnd" and before != "levelEnd" and self.where().get("won"):
                self.wins += 1
        return True

    def ended(self):
        why = self.game.finish()
        if why is None:
            why = check_save(self.data)
        if why:
            raise Failure(why)
        self.game = None

    def where(self):
        return self.state.get("sceneState") or {}

    def step(self):
        """One drawn event (a good move counts as one event with its wait)."""
        r = self.rng.random()
        w, h = 1024, 742
        app = self.state.get("AppState") or {}
        w, h = app.get("screenW", w), app.get("screenH", h)
        s = self.where()
        playing = self.state.get("scene") == "scene1" and not self.state.get("overlay") and "board" in s
        if playing and r < 0.6:
            # The move is chosen on the board as it is now.
            if not self.send("dump -"):
                return False
            s = self.where()
            if self.state.get("scene") != "scene1" or "board" not in s:
                return True
            if s.get("levelEnded") or s.get("actionRunning"):
                return self.send("wait %d" % self.rng.choice((100, 300, 600)))
            move = best_move(s)
            if move:
                self.moves += 1
                kind, a, b = move
                if kind == "tap":
                    return self.send("tap %.1f %.1f" % centre(s, *a))
                return self.send("drag %.1f %.1f %.1f %.1f %d" % (centre(s, *a) + centre(s, *b) + (150,)))
        r = self.rng.random()
        if r < 0.16:
            return self.send("dump -")
        if r < 0.40:
            points = points_in(self.state.get("dialog"), [])
            points += points_in(self.state.get("overlayState"), [])
            points += points_in(self.state.get("sceneState"), [])
            if points and self.rng.random() < 0.8:
                # What this page has not been tapped at yet comes first, so every page is reached.
                scene = self.state.get("scene")
                fresh = [p for p in points if (scene, round(p[0]), round(p[1])) not in self.tapped]
                x, y = self.rng.choice(fresh if fresh and self.rng.random() < 0.7 else points)
                self.tapped.add((scene, round(x), round(y)))
            else:
                x, y = self.rng.uniform(-20, w + 20), self.rng.uniform(-20, h + 20)
            return self.send("tap %.1f %.1f" % (x, y))
        if r < 0.55:
            return self.send("tap %.1f %.1f" % (self.rng.uniform(0, w), self.rng.uniform(0, h)))
        if r < 0.65:
            return self.send("drag %.1f %.1f %.1f %.1f %d" % (
                self.rng.uniform(0, w), self.rng.uniform(0, h), self.rng.uniform(0, w), self.rng.uniform(0, h),
                self.rng.choice((0, 16, 120, 400))))
        if r < 0.73:
            # Back leaves most pages; from the menu it ends the game, which is relaunched.
            # Impatient players press it again while the page is still leaving.
            key = self.rng.choice(KEYS)
            for _ in range(self.rng.choice((1, 1, 2, 3)) if key == "back" else 1):
                if not self.send("key " + key):
                    return False
            return True
        if r < 0.77:
            return self.send("wheel %.1f %.1f %d" % (self.rng.uniform(0, w), self.rng.uniform(0, h),
                                                   self.rng.choice((-3, -1, 1, 3))))
        if r < 0.82:
            if not self.send("suspend"):
                return False
            return self.send("wait %d" % self.rng.choice((0, 50, 1000))) and self.send("resume")
        return self.send("wait %d" % self.rng.choice((16, 50, 200, 500, 1500, 4000)))

    def run(self):
        try:
            while self.done < self.events:
                if self.game is None and not self.launch():
                    continue
                if not self.step():
                    continue
                if self.done % 500 == 0:
                    why = check_save(self.data)
                    if why:
                        raise Failure(why)
            if self.game is not None:
                self.game.cmd("quit")
                self.ended()
            why = check_save(self.data)
            if why:
                raise Failure(why)
        except Failure as f:
            if self.game is not None:
                self.game.proc.kill()
                self.game.finish()
            raise Failure("seed %d, event %d, launch %d (%s): %s" % (
                self.seed, self.done, self.launches,
                os.path.join(self.folder, "launch%d.txt" % self.launches), f))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--events", type=int, default=2000, help="events per seed")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--seeds", type=int, default=1, help="seeds from --seed on")
    ap.add_argument("--keep", help="folder for the data and the scripts of every launch (kept)")
    a = ap.parse_args()
    root = a.keep or tempfile.mkdtemp(prefix="gd_monkey_")
    total = {"events": 0, "launches": 0, "wins": 0, "moves": 0}
    scenes = set()
    failures = 0
    started = time.monotonic()
    for seed in range(a.seed, a.seed + a.seeds):
        folder = os.path.join(root, "seed%d" % seed)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        m = Monkey(a.binary, seed, a.events, folder)
        try:
            m.run()
        except Failure as f:
            failures += 1
            print("monkey: FAILED " + str(f), flush=True)
        total["events"] += m.done
        total["launches"] += m.launches
        total["wins"] += m.wins
        total["moves"] += m.moves
        scenes |= {s for s in m.scenes if s}
        print("monkey: seed %d: %d events, %d launches, %d good moves, %d levels won, scenes: %s" % (
            seed, m.done, m.launches, m.moves, m.wins, " ".join(sorted(s for s in m.scenes if s))), flush=True)
    print("monkey: %d seeds, %d events, %d launches, %d levels won, %d scenes seen, %d failures, %.0f s" % (
        a.seeds, total["events"], total["launches"], total["wins"], len(scenes), failures,
        time.monotonic() - started), flush=True)
    if not a.keep and failures == 0:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
