#!/usr/bin/env python3
"""Writes keyboard_win.txt: a first launch that plays level 1 to a win with keys alone, from the
menu through the pack and level pages, both tutorial lessons and the level itself.

    keyboard_win_make.py GLIMMERDEW_BINARY [OUT_SCRIPT]

It drives the game through the automation prompt on the virtual clock with the seed the test
runs with, chooses each move with the first-launch test's player, turns it into the keys that
walk the cursor there and make it, and records every key and wait. Run it again when level 1,
the pages' buttons or the rules change; the test then replays the recording."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from first_launch_share import best_move  # noqa: E402
from headless_game import Game  # noqa: E402

SEED = 1
HERE = os.path.dirname(os.path.abspath(__file__))

# From the menu to the board by the focus ring: the title (after the more-games button), pack 1,
# level 1 and the details page's play panel.
NAVIGATION = [
    ("menu", ["tab", "tab", "enter"]),
    ("sizeSelectPage", ["tab", "tab", "enter"]),
    ("LevelSelectPage", ["tab", "tab", "enter"]),
    ("LevelDetailsPage", ["tab", "tab", "enter"]),
]

ARROWS = {(1, 0): "right", (-1, 0): "left", (0, 1): "down", (0, -1): "up"}


class Recorder:
    def __init__(self, game):
        self.game = game
        self.lines = []

    def key(self, name):
        self.game.send("key " + name)
        self.lines.append("key " + name)

    def wait(self, ms):
        self.game.wait(ms)
        self.lines.append("wait %d" % ms)

    def until(self, test, ms, step, what):
        for _ in range(int(ms / step) + 1):
            d = self.game.dump()
            if test(d):
                return d
            self.wait(step)
        raise SystemExit("timed out waiting for " + what)


def cursor(game):
    return game.dump()["sceneState"]["cursor"]


def walk_to(rec, target):
    """Arrows until the cursor stands on `target`, across holes (an arrow jumps over them)."""
    c = cursor(rec.game)
    if not c["shown"]:
        # The first key only shows the cursor; an arrow also sends the page's focus ring away.
        rec.key("up")
        c = cursor(rec.game)
    for _ in range(32):
        at = (c["col"], c["row"])
        if at == target:
            return
        tries = []
        if target[0] != at[0]:
            tries.append(((1 if target[0] > at[0] else -1), 0))
        if target[1] != at[1]:
            tries.append((0, (1 if target[1] > at[1] else -1)))
        for d in tries + [(0, 1), (0, -1), (1, 0), (-1, 0)]:
            rec.key(ARROWS[d])
            n = cursor(rec.game)
            if (n["col"], n["row"]) != at:
                c = n
                break
    raise SystemExit("the cursor cannot reach %s" % (target,))


def play_level(rec):
    for _ in range(1500):
        d = rec.game.dump()
        if d["scene"] != "scene1":
            return
        s = d["sceneState"]
        if s["levelEnded"] or s["actionRunning"]:
            rec.wait(100)
            continue
        move = best_move(s)
        if move is None:
            rec.wait(500)
            continue
        kind, a, b = move
        walk_to(rec, a)
        rec.key("space")
        if kind == "swap":
            rec.key(ARROWS[(b[0] - a[0], b[1] - a[1])])
        rec.wait(200)


def main():
    binary = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "keyboard_win.txt")
    data = tempfile.mkdtemp(prefix="gd_keyboard_win_")
    game = Game(binary, data, ["--seed", str(SEED)])
    rec = Recorder(game)
    try:
        rec.wait(4000)
        rec.lines.append("waitweb 5000")
        game.send("waitweb 5000")
        rec.wait(600)
        for scene, keys in NAVIGATION:
            rec.until(lambda d: d["scene"] == scene, 5000, 100, "scene " + scene)
            rec.wait(1500)
            rec.lines.append("expect scene " + scene)
            for k in keys:
                rec.key(k)
        rec.until(lambda d: d["scene"] == "scene1", 6000, 100, "the board")
        rec.lines.append("expect scene scene1")

        # The lessons: the swap of (1, 2) onto (2, 2), then the candy dropped on (2, 3).
        rec.until(lambda d: (d.get("overlayState") or {}).get("lesson") == 1, 10000, 100, "lesson 1")
        rec.wait(3500)
        for k in ("left", "left", "space", "right"):
            rec.key(k)
        rec.until(lambda d: (d.get("overlayState") or {}).get("lesson") == 2, 4000, 100, "lesson 2")
        rec.wait(1500)
        for k in ("down", "enter"):
            rec.key(k)
        rec.until(lambda d: d["overlay"] is None, 4000, 100, "the tutorial to close")
        rec.wait(1200)

        play_level(rec)
        rec.until(lambda d: d["scene"] == "levelEnd", 15000, 100, "the level end page")
        d = game.dump()
        if not d["sceneState"]["won"]:
            raise SystemExit("level 1 was not won")
        rec.lines.append("expect scene levelEnd")
    finally:
        game.close()
        shutil.rmtree(data, ignore_errors=True)

    with open(out, "w") as f:
        f.write("# A first launch played to a win of level 1 with keys alone: the menu, pack 1, level 1,\n"
                "# both tutorial lessons and the level, on the seed %d. Written by keyboard_win_make.py.\n" % SEED)
        f.write("\n".join(rec.lines) + "\n")
    print("wrote %s: %d lines" % (out, len(rec.lines)))


if __name__ == "__main__":
    main()
