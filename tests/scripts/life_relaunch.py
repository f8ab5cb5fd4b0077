#!/usr/bin/env python3
"""A life lost and the game ended from the menu, through the real game binary, headless: play
level 1 for one move, leave it (which costs a life), go back to the menu, end the game there with
the back key, launch it again on the same documents folder, and see the life still lost and the
play count one higher.

    life_relaunch.py GAME_BINARY [WORK_DIR]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_game import Game, expect, fail, fresh_dir, work_dir  # noqa: E402


def play_one_move(game):
    game.tap(game.dump()["sceneState"]["title"])
    game.scene("sizeSelectPage", 3000)
    game.send("wait 1500")
    game.tap(game.dump()["sceneState"]["packs"][0])
    game.scene("LevelSelectPage", 3000)
    game.send("wait 300")
    game.tap(game.dump()["sceneState"]["levels"][0])
    game.scene("LevelDetailsPage", 3000)
    game.send("wait 900")
    game.tap(game.dump()["sceneState"]["panel"])
    game.scene("scene1", 3000)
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
    data_dir = fresh_dir(os.path.join(work_dir("gd_life_"), "docs"))

    game = Game(binary, data_dir)
    d = game.to_menu()
    lives = d["character"]["lives"]
    plays = d["user"]["playCount"]
    play_one_move(game)
    game.send("key back")  # leaves the level after a move: the level end page takes a life
    game.scene("levelEnd", 5000)
    game.send("wait 1500")
    expect("the level end page took a life", game.dump()["character"]["lives"], lives - 1)
    game.send("key back")
    game.scene("LevelSelectPage", 3000)
    game.send("key back")
    game.scene("menu", 3000)
    game.send("wait 500")
    d = game.dump()
    expect("on the menu: lives", d["character"]["lives"], lives - 1)
    expect("the game ends from the menu", game.end_from_menu(), 0)

    game = Game(binary, data_dir)
    d = game.to_menu()
    expect("relaunch: the life is still lost", d["character"]["lives"], lives - 1)
    expect("relaunch: the play count grew by one", d["user"]["playCount"], plays + 1)
    game.send("quit")
    game.end()
    print("a life lost before ending the game from the menu stays lost")


if __name__ == "__main__":
    main()
