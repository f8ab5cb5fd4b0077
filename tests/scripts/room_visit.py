#!/usr/bin/env python3
"""The room through the real game binary, headless, as a player meets it: the first visit runs
the tutorial to its end (the tab opens the shelf, the free toy is bought and falls to the floor),
the toy is dragged, the room is left for the menu and opened again with the toy where it was
left; then the game is ended with the back key, launched again on the same documents folder,
and the room opens without its tutorial, the toy still there, and resizes it by the wheel.
Screenshots of each stage are written to the work folder.

    room_visit.py GAME_BINARY [WORK_DIR]
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_game import Game, expect, fail, fresh_dir, work_dir  # noqa: E402


class RoomGame(Game):
    def __init__(self, binary, data_dir, shots):
        super().__init__(binary, data_dir)
        self.shots = shots

    def room(self):
        d = self.dump()
        if d["scene"] != "roomPage":
            fail(f"scene: got {d['scene']!r}, wanted 'roomPage'")
        return d["sceneState"]

    def shot(self, name):
        self.send(f"screenshot {os.path.join(self.shots, name)}")

    def wait_until(self, what, test, ms, step=250):
        for _ in range(ms // step):
            if test(self.room()):
                return
            self.send(f"wait {step}")
        fail(f"never: {what}")


def near(what, got, wanted, tolerance=0.5):
    if abs(got - wanted) > tolerance:
        fail(f"{what}: got {got!r}, wanted {wanted!r}")
    print(f"ok  {what}: {got:.1f}")


def to_room(game):
    game.to_menu()
    game.tap(game.dump()["sceneState"]["gift"])
    game.send("wait 1500")
    game.send("expect scene roomPage")


def main():
    binary = sys.argv[1]
    work = fresh_dir(work_dir("gd_room_"))
    data = fresh_dir(os.path.join(work, "data"))
    # A player who has played (the gift shows once a level was started) and has 150 coins.
    with open(os.path.join(data, "glimmerdewDB.json"), "w") as f:
        json.dump({"isFirstTime": False, "characterTotalXP": 150}, f)

    game = RoomGame(binary, data, work)
    to_room(game)
    room = game.room()
    expect("tutorial runs on the first visit", room["inTutorialMode"], True)
    expect("curtains stay closed", room["curtainsOpen"], False)
    game.wait_until("the tutorial waits for the tab", lambda r: r["tutorial"]["waitingForTab"], 12000)
    game.shot("room_tutorial_hand.png")
    game.tap(game.room()["bookmark"])
    game.wait_until("the tutorial waits for a get-it button", lambda r: r["tutorial"]["waitingForButton"], 15000)
    room = game.room()
    expect("hand shows at the get-it button", room["tutorial"]["handVisible"], True)
    game.shot("room_tutorial_getit.png")
    game.tap(room["cards"][0]["getIt"])
    game.send("wait 250")
    game.shot("room_toy_falling.png")
    game.wait_until("the tutorial ends", lambda r: not r["inTutorialMode"], 45000)
    room = game.room()
    expect("one toy", len(room["toys"]), 1)
    toy = room["toys"][0]
    expect("the toy at rest", toy["atRest"], True)
    expect("coins left", room["availableCoins"], 150)
    if game.dump()["AppState"]["roomTutorialViewed"] is not True:
        fail("the tutorial is not marked as seen")
    game.shot("room_shelf_out.png")

    game.send(f"drag {toy['x']} {toy['y']} 420 430 400")
    game.send("wait 200")
    toy = game.room()["toys"][0]
    near("dragged x", toy["x"], 420)
    near("dragged y", toy["y"], 430)

    # Out by the tab and the back button, and in again by the gift.
    game.tap(game.room()["bookmark"])
    game.send("wait 1000")
    game.tap(game.room()["back"])
    game.send("wait 1500")
    game.send("expect scene menu")
    game.tap(game.dump()["sceneState"]["gift"])
    game.send("wait 1500")
    room = game.room()
    expect("no tutorial the second time", room["tutorial"], None)
    near("reopened x", room["toys"][0]["x"], 420)
    near("reopened y", room["toys"][0]["y"], 430)
    game.send("key back")
    game.send("wait 300")
    game.send("expect scene menu")
    game.end_from_menu()

    game = RoomGame(binary, data, work)
    to_room(game)
    game.send("wait 1000")
    room = game.room()
    expect("no tutorial after a relaunch", room["tutorial"], None)
    expect("curtains open", room["curtainsOpen"], True)
    near("relaunched x", room["toys"][0]["x"], 420)
    near("relaunched y", room["toys"][0]["y"], 430)
    game.send("tap 420 430")
    game.send("wait 100")
    game.send("tap 420 430")
    game.send("wait 200")
    game.send("wheel 420 430 -3")
    game.send("wait 400")
    toy = game.room()["toys"][0]
    expect("edit mode", toy["editing"], True)
    near("the wheel resizes", toy["scale"], 0.8 / 1.1 ** 3, 0.01)
    game.shot("room_edit.png")
    game.end()
    print("room visit ok; screenshots in", work)


if __name__ == "__main__":
    main()
