"""The real game binary driven headless through its automation prompt (--script -), on the
virtual clock, for the scripts that play it as a player would and launch it again on the same
documents folder."""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def expect(what, got, wanted):
    if got != wanted:
        fail(f"{what}: got {got!r}, wanted {wanted!r}")
    print(f"ok  {what}: {got!r}")


def work_dir(prefix):
    """The folder named after the binary on the command line, or a new temporary one."""
    return sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix=prefix)


def fresh_dir(path):
    """`path` emptied (or made): a launch on it is a first launch unless a save is put there."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class Game:
    def __init__(self, binary, data_dir, options=()):
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        # The simulated Facebook, never a real one a developer's shell may point at.
        env.pop("GLIMMERDEW_FACEBOOK", None)
        self.proc = subprocess.Popen(
            [binary, "--headless", "--data-dir", data_dir, "--script", "-"] + list(options),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)

    def send(self, line):
        """The answer to one command; the run fails on an error or when the game has gone."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        # A debug build also prints to stdout; only the prompt's own answer counts.
        while True:
            answer = self.proc.stdout.readline()
            if not answer:
                fail(f"the game ended during {line!r}")
            answer = answer.strip()
            if answer == "ok" or answer.startswith("ok "):
                return answer[3:]
            if answer.startswith("error"):
                fail(f"{line!r} answered {answer!r}")

    def dump(self):
        return json.loads(self.send("dump -"))

    def wait(self, ms):
        self.send(f"wait {ms}")

    def tap(self, point):
        self.send(f"tap {point['x']} {point['y']}")

    def drag(self, a, b, ms=120):
        self.send(f"drag {a['x']} {a['y']} {b['x']} {b['y']} {ms}")

    def until(self, test, ms, step=100, what="a state"):
        """The first dump for which `test` holds, looked at every `step` ms for `ms` ms."""
        for _ in range(int(ms / step) + 1):
            d = self.dump()
            if test(d):
                return d
            self.wait(step)
        fail("timed out waiting for " + what)

    def scene(self, name, ms=5000):
        return self.until(lambda d: d["scene"] == name, ms, what="scene " + name)

    def to_menu(self):
        """From the launch to the menu: the splash, then the start-up fetch of the remote data
        (refused without a data server), which ends it."""
        self.wait(4000)
        self.send("waitweb 5000")
        self.wait(600)
        self.send("expect scene menu")
        return self.dump()

    def end_from_menu(self):
        """The back key on the menu ends the game, which saves on its way out; its exit code."""
        self.send("key back")
        self.wait(100)
        return self.end()

    def end(self):
        self.proc.stdin.close()
        return self.proc.wait(timeout=60)

    def close(self):
        """Ends the game whatever state it is in (a failed run's clean-up)."""
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except SystemExit:
                pass
        self.end()
