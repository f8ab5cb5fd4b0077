#!/usr/bin/env bash
# The game binary against a local data server that serves the build's copy of dataserver/:
# the global boost meter shows on the menu and rises, a promotion comes at play count 5 and
# its close button takes it away.
#   tests/scripts/remote_data.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=${2:-$build/remote_data}
rm -rf "$out"
mkdir -p "$out/docs"
served="$build/dataserver"
[ -f "$served/data/google/data.txt" ] || { echo "no data server folder in $served"; exit 1; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$served" >"$out/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/data/google/data.txt')" 2>/dev/null && break
  sleep 0.1
done

# A returning player: past the first launch, on the fourth start (the save holds 3 plays).
echo '{"isFirstTime": false, "userPlayCount": 3}' >"$out/docs/glimmerdewDB.json"

cd "$out"
GLIMMERDEW_REMOTE_BASE_PATH="http://127.0.0.1:$port/data/" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$build/glimmerdew" --headless --device android --data-dir "$out/docs" --seed 7 \
  --script "$here/remote_data.txt"

python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
def load(name):
    with open(f"{out}/{name}") as f:
        return json.load(f)
start, rising, risen, promo, closed = (load(n) for n in
    ("start.json", "rising.json", "risen.json", "promo.json", "closed.json"))
def check(ok, what):
    if not ok:
        sys.exit("remote data: " + what)
    print("ok:", what)
check(start["remoteData"]["settings"]["showGlobalBoost"], "the start-up fetch switched the meter on")
check(start["globalBoost"]["current"]["id"] == 1, "the boost waits for the meter")
meter = rising["globalBoost"]["meter"]
check(meter is not None, "the menu shows the meter")
check(0.01 < meter["green"]["length"] < 0.6, "the meter is rising (green %.3f)" % meter["green"]["length"])
meter = risen["globalBoost"]["meter"]
check(abs(meter["green"]["length"] - 0.6) < 1e-3, "the meter reached 0.6")
check(not meter["red"]["visible"] and meter["yellow"]["visible"], "it shows yellow")
check(risen["user"]["lastBoostVal"] == 0.6, "the level shown is kept")
check(promo["user"]["playCount"] == 5, "the resume made play count 5")
p = promo["remoteData"]["promo"]
check(p is not None and p["id"] == "pebblepop-launch", "the promotion of another game shows")
check(promo["AppState"]["promoShown"].get("glimmerdew") is True, "the game never promotes itself")
check(closed["remoteData"]["promo"] is None, "close takes the promotion away")
check(closed["AppState"]["promoShown"].get("pebblepop-launch") is True, "the shown promotion is remembered")
check(all(d["errors"] == 0 for d in (start, rising, risen, promo, closed)), "no errors")
PY
