#!/usr/bin/env bash
# Start-up and frame-time measurement of the game in a real (virtual) window.
# Usage: tools/perf/measure.sh [BUILD_DIR] [RUNS]
# Starts Xvfb on :99 when no server answers there; Mesa's software GL is enough.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
game=$build/glimmerdew
[[ -x $game ]] || { echo "no game binary at $game (build it first)" >&2; exit 2; }
command -v xdpyinfo >/dev/null || true

export DISPLAY=:99
xvfb_pid=""
if ! xdpyinfo -display :99 >/dev/null 2>&1 && ! [[ -e /tmp/.X11-unix/X99 ]]; then
    Xvfb :99 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X99 ]] && break; sleep 0.1; done
fi
cleanup() { [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

out=$(mktemp -d /tmp/gd-perf-XXXXXX)
data=$out/data
mkdir -p "$data"
printf 'wait 5000\n' > "$out/startup.txt"

echo "start-up, $runs runs (report: ms since process start)"
for i in $(seq "$runs"); do
    "$game" --data-dir "$data" --script "$out/startup.txt" --startup-report "$out/startup$i.json" >/dev/null 2>&1 ||
        echo "  run $i ended with an error" >&2
done

python3 - "$out" "$runs" <<'PY'
import json, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
reps = []
for i in range(1, runs + 1):
    try:
        reps.append(json.load(open(f"{out}/startup{i}.json")))
    except (OSError, ValueError):
        pass
def med(vals):
    vals = [v for v in vals if v is not None and v >= 0]
    return f"{statistics.median(vals):8.1f}" if vals else "     n/a"
if not reps:
    print("  no start-up report was written"); sys.exit(0)
print(f"  runs with a report  {len(reps)}")
print(f"  main() reached     {med([r['mainMs'] for r in reps])} ms")
print(f"  first frame shown  {med([r['firstFrameMs'] for r in reps])} ms")
names = sorted({n for r in reps for n in r['ready']})
for n in names:
    print(f"  ready '{n}' called  {med([r['ready'].get(n, {}).get('calledMs', -1) for r in reps])} ms")
    print(f"  ready '{n}' shown   {med([r['ready'].get(n, {}).get('presentedMs', -1) for r in reps])} ms")
if not names:
    print("  (the game marks no ready state yet: Runtime::markReady(\"touchable\"))")
print(f"  peak resident      {med([r['vmHWMKb'] / 1024 for r in reps])} MiB")
PY

echo "a minute of play ($here/play_minute.txt)"
"$game" --data-dir "$data" --script "$here/play_minute.txt" --frame-report "$out/frames.json" \
    --startup-report "$out/play-startup.json" >/dev/null 2>"$out/play.err" ||
    echo "  the play script ended with an error: $(tail -1 "$out/play.err")" >&2

python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
try:
    f = json.load(open(f"{out}/frames.json"))
except (OSError, ValueError):
    print("  no frame report was written"); sys.exit(0)
print(f"  frames             {f['frames']}")
for key, label in (("frame", "frame interval"), ("update", "update"), ("draw", "draw+present"), ("work", "update+draw")):
    s = f[key]
    print(f"  {label:18} median {s['median']:6.2f} ms   p99 {s['p99']:6.2f} ms   max {s['max']:7.2f} ms")
s = f["frame"]
print(f"  frame intervals over 16.7 ms {s['over16_7']}, over 33 ms {s['over33']}; update+draw over 16.7 ms {f['work']['over16_7']}, over 33 ms {f['work']['over33']}")
try:
    p = json.load(open(f"{out}/play-startup.json"))
    print(f"  peak resident      {p['vmHWMKb'] / 1024:8.1f} MiB")
except (OSError, ValueError):
    pass
PY
echo "reports in $out"
