#!/usr/bin/env python3
"""A life lost and the game ended from the menu, through the real game binary, headless: play
level 1 for one move, leave it (which costs a life), go back to the menu, end the game there with
the back key, launch it again on the same documents folder, and see the life still lost and the
play count one higher.

    life_relaunch.py GAME_BINARY [WORK_DIR]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from settings_relaunch import Game, expect, fail  # noqa: E402


def to_menu(game):
    game.send("wait 4000")
    # The start-up fetch of the remote data (refused without a data server) ends the splash.
    game.send("waitweb 5000")
    game.send("wait 600")
    game.send("expect scene menu")
    return game.dump()


def wait_for(game, scene, ms):
    for _ in range(ms // 100):
        if game.dump()["scene"] == scene:
            return
        game.send("wait 100")
    game.send(f"expect scene {scene}")


def play_one_move(game):
    game.tap(game.dump()["sceneState"]["title"])
    wait_for(game, "sizeSelectPage", 3000)
    game.send("wait 1500")
    game.tap(game.dump()["sceneState"]["packs"][0])
    wait_for(game, "LevelSelectPage", 3000)
    game.send("wait 300")
    game.tap(game.dump()["sceneState"]["levels"][0])
    wait_for(game, "LevelDetailsPage", 3000)
    game.send("wait 900")
    game.tap(game.dump()["sceneState"]["panel"])
    wait_for(game, "scene1", 3000)
    game.send("wait 1500")
    d = game.dump()
    if d["overlay"] == "tutorial":  # the first play shows the tutorial: skipped here
        for _ in range(100):
            if "skip" in d.get("overlayState", {}):
                break
            game.send("wait 100")
            d = game.dump()
        game.tap(d["overlayState"]["skip"])
        for _ in range(50):
            if game.dump()["overlay"] is None:
                break
            game.send("wait 100")
        game.send("wait 1500")
    board = game.dump()["sceneState"]

    def centre(c, r):
        return board["baseX"] + board["offX"] * (c - 0.5), board["baseY"] + board["offY"] * (r - 0.5)

    # A swap of two neighbours of different kinds is a move; try them in turn until one counts.
    cells = board["board"]
    for c, column in enumerate(cells, start=1):
        for r, cell in enumerate(column, start=1):
            for dc, dr in ((1, 0), (0, 1)):
                if c + dc > len(cells) or r + dr > len(column):
                    continue
                other = cells[c + dc - 1][r + dr - 1]
                if cell is None or other is None or cell["kind"] == other["kind"]:
                    continue
                (x1, y1), (x2, y2) = centre(c, r), centre(c + dc, r + dr)
                game.send(f"drag {x1} {y1} {x2} {y2} 300")
                game.send("wait 3000")
                if game.dump()["sceneState"]["lastStepType"] is not None:
                    return
    fail("no move could be made on level 1")


def main():
    binary = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="gd_life_")
    data_dir = os.path.join(work, "docs")
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)

    game = Game(binary, data_dir)
    d = to_menu(game)
    lives = d["character"]["lives"]
    plays = d["user"]["playCount"]
    play_one_move(game)
    game.send("key back")  # leaves the level after a move: the level end page takes a life
    wait_for(game, "levelEnd", 5000)
    game.send("wait 1500")
    expect("the level end page took a life", game.dump()["character"]["lives"], lives - 1)
    game.send("key back")
    wait_for(game, "LevelSelectPage", 3000)
    game.send("key back")
    wait_for(game, "menu", 3000)
    game.send("wait 500")
    d = game.dump()
    expect("on the menu: lives", d["character"]["lives"], lives - 1)
    game.send("key back")
    game.send("wait 100")
    expect("the game ends from the menu", game.end(), 0)

    game = Game(binary, data_dir)
    d = to_menu(game)
    expect("relaunch: the life is still lost", d["character"]["lives"], lives - 1)
    expect("relaunch: the play count grew by one", d["user"]["playCount"], plays + 1)
    game.send("quit")
    game.end()
    print("a life lost before ending the game from the menu stays lost")


if __name__ == "__main__":
    main()
