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
import shutil
import subprocess
import sys
import tempfile


class Game:
    def __init__(self, binary, data_dir, shots):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        self.shots = shots
        self.proc = subprocess.Popen([binary, "--headless", "--data-dir", data_dir, "--script", "-"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if not answer.startswith("ok"):
            fail(f"{line!r} answered {answer!r}")
        return answer[3:] if len(answer) > 2 else ""

    def dump(self):
        return json.loads(self.send("dump -"))

    def room(self):
        d = self.dump()
        expect("scene", d["scene"], "roomPage")
        return d["sceneState"]

    def tap(self, point):
        self.send(f"tap {point['x']} {point['y']}")

    def shot(self, name):
        self.send(f"screenshot {os.path.join(self.shots, name)}")

    def wait_until(self, what, test, ms, step=250):
        for _ in range(ms // step):
            if test(self.room()):
                return
            self.send(f"wait {step}")
        fail(f"never: {what}")

    def end(self):
        self.proc.stdin.close()
        return self.proc.wait(timeout=60)


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def expect(what, got, wanted):
    if got != wanted:
        fail(f"{what}: got {got!r}, wanted {wanted!r}")


def near(what, got, wanted, tolerance=0.5):
    if abs(got - wanted) > tolerance:
        fail(f"{what}: got {got!r}, wanted {wanted!r}")
    print(f"ok  {what}: {got:.1f}")


def to_room(game):
    game.send("wait 4000")
    game.send("waitweb 5000")
    game.send("wait 600")
    game.send("expect scene menu")
    game.tap(game.dump()["sceneState"]["gift"])
    game.send("wait 1500")
    game.send("expect scene roomPage")


def main():
    binary = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="gd_room_")
    shutil.rmtree(work, ignore_errors=True)
    data = os.path.join(work, "data")
    os.makedirs(data)
    # A player who has played (the gift shows once a level was started) and has 150 coins.
    with open(os.path.join(data, "glimmerdewDB.json"), "w") as f:
        json.dump({"isFirstTime": False, "characterTotalXP": 150}, f)

    game = Game(binary, data, work)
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
    # The back key on the menu ends the game, which saves on its way out.
    game.send("key back")
    game.send("wait 100")
    game.end()

    game = Game(binary, data, work)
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
