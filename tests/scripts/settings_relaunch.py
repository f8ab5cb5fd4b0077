#!/usr/bin/env python3
"""The settings page through the real game binary, headless: mute the music, choose another
difficulty and the numbers on the candies, end the game from the menu with the back key as a
player would, launch it again on the same documents folder, and see the difficulty and the
numbers kept and the music playing again.

    settings_relaunch.py GAME_BINARY [WORK_DIR]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_game import Game, expect, fresh_dir, work_dir  # noqa: E402


def open_settings(game):
    game.to_menu()
    game.tap(game.dump()["sceneState"]["settings"])
    game.send("wait 500")
    game.send("expect scene settingsPage")
    return game.dump()


def main():
    binary = sys.argv[1]
    data_dir = fresh_dir(os.path.join(work_dir("gd_settings_"), "docs"))

    game = Game(binary, data_dir)
    d = open_settings(game)
    expect("first launch: difficulty", d["character"]["diffLevel"], 2)
    expect("first launch: numbers", d["AppState"]["showNumbers"], False)
    expect("first launch: music playing", d["music"]["playing"], True)
    page = d["sceneState"]
    game.tap(page["music"])
    game.tap(page["difficulty"])
    game.tap(page["numbers"])
    d = game.dump()
    expect("after the taps: music muted", d["AppState"]["isMusicMuted"], True)
    expect("after the taps: music playing", d["music"]["playing"], False)
    expect("after the taps: difficulty", d["sceneState"]["diffName"], "Easy")
    expect("after the taps: numbers", d["sceneState"]["showNumbers"], True)
    game.tap(page["back"])
    game.send("wait 500")
    game.send("expect scene menu")
    expect("on the menu: music still muted", game.dump()["music"]["playing"], False)
    expect("the game ends from the menu", game.end_from_menu(), 0)

    game = Game(binary, data_dir)
    d = open_settings(game)
    expect("relaunch: difficulty", d["character"]["diffLevel"], 3)
    expect("relaunch: difficulty shown", d["sceneState"]["diffName"], "Easy")
    expect("relaunch: numbers", d["AppState"]["showNumbers"], True)
    expect("relaunch: numbers box", d["sceneState"]["showNumbers"], True)
    expect("relaunch: music on", d["AppState"]["isMusicMuted"], False)
    expect("relaunch: music switch", d["sceneState"]["musicSwitch"], "on")
    expect("relaunch: music playing", d["music"]["playing"], True)
    game.send("quit")
    game.end()
    print("settings survive a relaunch as they should")


if __name__ == "__main__":
    main()
