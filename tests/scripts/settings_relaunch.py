#!/usr/bin/env python3
"""The settings page through the real game binary, headless: mute the music, choose another
difficulty and the numbers on the candies, end the game from the menu with the back key as a
player would, launch it again on the same documents folder, and see the difficulty and the
numbers kept and the music playing again.

    settings_relaunch.py GAME_BINARY [WORK_DIR]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


class Game:
    def __init__(self, binary, data_dir):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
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

    def tap(self, point):
        self.send(f"tap {point['x']} {point['y']}")

    def end(self):
        self.proc.stdin.close()
        return self.proc.wait(timeout=60)


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def expect(what, got, wanted):
    if got != wanted:
        fail(f"{what}: got {got!r}, wanted {wanted!r}")
    print(f"ok  {what}: {got!r}")


def open_settings(game):
    game.send("wait 4000")
    # The start-up fetch of the remote data (refused without a data server) ends the splash.
    game.send("waitweb 5000")
    game.send("wait 600")
    game.send("expect scene menu")
    game.tap(game.dump()["sceneState"]["settings"])
    game.send("wait 500")
    game.send("expect scene settingsPage")
    return game.dump()


def main():
    binary = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="gd_settings_")
    data_dir = os.path.join(work, "docs")
    shutil.rmtree(data_dir, ignore_errors=True)
    os.makedirs(data_dir)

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
    game.send("key back")
    game.send("wait 100")
    expect("the game ends from the menu", game.end(), 0)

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
