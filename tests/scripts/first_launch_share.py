#!/usr/bin/env python3
"""A first launch through the real binary, headless on the virtual clock, as a player makes it:
menu, pack 1, level 1, the tutorial played to its end by its moves (not skipped), level 1
played to a win, the win shared on the simulated Facebook (log-in and Post pressed on its
dialogs) and the 50 coins of a first post seen on the rank bar and in the progress record.

    first_launch_share.py GLIMMERDEW_BINARY OUT_DIR

Screenshots of both lessons and of the share dialog go to OUT_DIR."""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_game import Game  # noqa: E402


def groups(board, cols, rows):
    """Connected groups of equal candies: lists of (col, row), counted from 1."""
    seen, out = set(), []
    for c in range(1, cols + 1):
        for r in range(1, rows + 1):
            cell = board[c - 1][r - 1]
            if cell is None or cell["kind"] == 0 or (c, r) in seen:
                continue
            kind, stack, group = cell["kind"], [(c, r)], []
            seen.add((c, r))
            while stack:
                p = stack.pop()
                group.append(p)
                for q in ((p[0] - 1, p[1]), (p[0] + 1, p[1]), (p[0], p[1] - 1), (p[0], p[1] + 1)):
                    if not (1 <= q[0] <= cols and 1 <= q[1] <= rows) or q in seen:
                        continue
                    n = board[q[0] - 1][q[1] - 1]
                    if n is not None and n["kind"] == kind:
                        seen.add(q)
                        stack.append(q)
            out.append(group)
    return out


def apply_move(board, cols, rows, move, kind_next):
    """The board after a move and its removals (the hidden refill left out), with the stains
    it cleared and the candies it removed."""
    kind, a, b = move
    trial = [[None if cell is None else dict(cell) for cell in column] for column in board]
    if kind == "tap":
        trial[a[0] - 1][a[1] - 1]["kind"] = kind_next
    else:
        ca, cb = trial[a[0] - 1][a[1] - 1], trial[b[0] - 1][b[1] - 1]
        ca["kind"], cb["kind"] = cb["kind"], ca["kind"]
    stains = removed = 0
    for g in groups(trial, cols, rows):
        if len(g) < 3:
            continue
        removed += len(g)
        for c, r in g:
            cell = trial[c - 1][r - 1]
            if "taintId" in cell and cell["taintId"] in (0, cell["kind"]):
                stains += 1
                del cell["taintId"]
            cell["kind"] = 0
    return trial, stains, removed


def moves_of(board, cols, rows, kind_next):
    out = []
    for c in range(1, cols + 1):
        for r in range(1, rows + 1):
            cell = board[c - 1][r - 1]
            if cell is None:
                continue
            if cell["kind"] == 0:
                if kind_next:
                    out.append(("tap", (c, r), None))
                continue
            for q in ((c + 1, r), (c, r + 1)):
                if q[0] > cols or q[1] > rows:
                    continue
                other = board[q[0] - 1][q[1] - 1]
                if other is not None and other["kind"] not in (0, cell["kind"]):
                    out.append(("swap", (c, r), q))
    return out


def search(board, cols, rows, queue, qi, depth):
    """The best discounted worth of the next `depth` moves: stains first, then candies."""
    if depth == 0:
        return 0.0
    kind_next = queue[qi] if qi < len(queue) else 0
    best = 0.0
    for move in moves_of(board, cols, rows, kind_next):
        after, stains, removed = apply_move(board, cols, rows, move, kind_next)
        worth = stains * 1000 + removed + 0.8 * search(after, cols, rows, queue, qi + (move[0] == "tap"), depth - 1)
        best = max(best, worth)
    return best


def best_move(s):
    """The move that leads to most stains cleared, then most candies removed, over the next
    three moves (the hidden refill left out)."""
    cols, rows, board = s["cols"], s["rows"], s["board"]
    queue = s["queue"] if s["queueNum"] > 0 else []
    qi = s["useQueueIndex"] - 1
    kind_next = queue[qi] if qi < len(queue) else 0
    best, best_worth = None, -1.0
    for move in moves_of(board, cols, rows, kind_next):
        after, stains, removed = apply_move(board, cols, rows, move, kind_next)
        worth = stains * 1000 + removed + 0.8 * search(after, cols, rows, queue, qi + (move[0] == "tap"), 2)
        # A placement uses up the queue, a swap costs nothing on a level without a move limit.
        if move[0] == "swap":
            worth += 0.5
        if worth > best_worth:
            best, best_worth = move, worth
    return best


def centre(s, c, r):
    return {"x": s["baseX"] + s["offX"] * (c - 0.5), "y": s["baseY"] + s["offY"] * (r - 0.5)}


def play_level(game):
    """Plays the level on screen until it ends (or two minutes of play have passed); True when
    it was won."""
    for _ in range(1200):
        d = game.dump()
        if d["scene"] != "scene1":
            break
        s = d["sceneState"]
        if s["levelEnded"]:
            game.wait(300)
            continue
        if s["actionRunning"]:
            game.wait(100)
            continue
        move = best_move(s)
        if move is None:
            game.wait(500)
            continue
        kind, a, b = move
        if kind == "tap":
            game.tap(centre(s, *a))
        else:
            game.drag(centre(s, *a), centre(s, *b))
        game.wait(200)
    end = game.scene("levelEnd", 15000)
    return end["sceneState"]["won"]


def answer_dialog(game, title, label):
    d = game.until(lambda d: d["dialog"] is not None and d["dialog"]["title"] == title, 3000,
                   what="the dialog '%s'" % title)
    for b in d["dialog"]["buttons"]:
        if b["label"] == label:
            game.tap(b)
            return d["dialog"]
    raise SystemExit("no button %s on the dialog %s" % (label, title))


def main():
    binary, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    data = tempfile.mkdtemp(prefix="gd_first_launch_")
    game = Game(binary, data)
    try:
        game.wait(4000)
        menu = game.scene("menu")
        game.tap(menu["sceneState"]["title"])
        game.scene("sizeSelectPage")
        game.wait(1500)
        game.tap(game.dump()["sceneState"]["packs"][0])
        game.scene("LevelSelectPage")
        game.wait(1500)
        game.tap(game.dump()["sceneState"]["levels"][0])
        game.scene("LevelDetailsPage")
        game.wait(1000)
        game.tap(game.dump()["sceneState"]["panel"])
        d = game.scene("scene1")
        if d["overlay"] != "tutorial":
            raise SystemExit("no tutorial on the first play: overlay %s" % d["overlay"])

        # Lesson 1: the swap the hand shows.
        d = game.until(lambda d: (d.get("overlayState") or {}).get("lesson") == 1, 10000, what="lesson 1")
        game.wait(3500)  # the lesson text has come in
        game.send("screenshot " + os.path.join(out, "tutorial_lesson1.png"))
        t = game.dump()["overlayState"]
        if t["action"]["tap"]:
            raise SystemExit("lesson 1 should show a swap")
        game.drag(t["action"]["from"], t["action"]["to"])
        # Lesson 2: the placement the hand shows.
        game.until(lambda d: (d.get("overlayState") or {}).get("lesson") == 2, 3000, what="lesson 2")
        game.wait(3500)  # the lesson text has come in
        game.send("screenshot " + os.path.join(out, "tutorial_lesson2.png"))
        t = game.dump()["overlayState"]
        if not t["action"]["tap"]:
            raise SystemExit("lesson 2 should show a tap")
        game.tap(t["action"]["to"])
        d = game.until(lambda d: d["overlay"] is None, 3000, what="the tutorial to close")
        if not d["AppState"]["puzzleTutorialViewed"]:
            raise SystemExit("the tutorial closed without being marked as seen")
        if d["AppState"]["pause"]:
            game.wait(200)
            if game.dump()["AppState"]["pause"]:
                raise SystemExit("play did not start after the tutorial")
        print("tutorial played to its end")

        # Level 1 to a win; a lost try is played again.
        won = False
        for attempt in range(4):
            game.wait(1200)
            won = play_level(game)
            if won:
                break
            game.wait(1500)
            game.tap(game.dump()["sceneState"]["again"])
            game.scene("LevelDetailsPage")
            game.wait(1000)
            game.tap(game.dump()["sceneState"]["panel"])
            game.scene("scene1")
        if not won:
            raise SystemExit("level 1 was not won")
        game.until(lambda d: d["sceneState"].get("buttonsShown"), 6000, what="the level end buttons")
        game.wait(4000)  # the level's own coins have been credited
        d = game.dump()
        before = d["character"]["totalxp"]
        if d["sceneState"]["shareState"] != "needsLogin":
            raise SystemExit("share state before sharing: %s" % d["sceneState"]["shareState"])
        print("level 1 won with %d, %d coins" % (d["sceneState"]["score"], before))

        game.tap(d["sceneState"]["share"])
        answer_dialog(game, "Log in with Facebook", "Log In")
        game.wait(100)
        game.send("screenshot " + os.path.join(out, "share_dialog.png"))
        feed = answer_dialog(game, "Share on Facebook", "Post")
        print("posted: " + feed["message"].replace("\n", " / "))
        game.wait(100)
        alert = answer_dialog(game, "Shared!", "Ok")
        if "50" not in alert["message"]:
            raise SystemExit("the alert does not name the 50 coins: " + alert["message"])
        # The rank bar counts the bonus in (with a pause at every rank it reaches).
        d = game.until(lambda d: d["character"]["totalxp"] >= before + 50, 8000, what="the bonus to be credited")
        game.wait(1500)
        d = game.dump()
        after = d["character"]["totalxp"]
        if after != before + 50:
            raise SystemExit("coins %d before the share, %d after: expected 50 more" % (before, after))
        if d["sceneState"]["rankBarCoins"] != str(after):
            raise SystemExit("the rank bar shows %s coins, not %d" % (d["sceneState"]["rankBarCoins"], after))
        if d["sceneState"]["shareState"] != "posted" or d["user"]["postedToFacebook"] is not True:
            raise SystemExit("the post is not recorded: %s" % json.dumps(d["sceneState"]))
        # A second press on the same page does nothing.
        game.tap(d["sceneState"]["share"])
        game.wait(300)
        if game.dump()["dialog"] is not None:
            raise SystemExit("a second share opened a dialog")
        print("shared: %d -> %d coins" % (before, after))
        if d["errors"]:
            raise SystemExit("%d errors during the run" % d["errors"])
    finally:
        game.close()
        shutil.rmtree(data, ignore_errors=True)


if __name__ == "__main__":
    main()
