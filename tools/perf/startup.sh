#!/usr/bin/env bash
# Start-up of the game in a real (virtual) window, binaries side by side: each round starts every
# game once, in turn, so that the machine's load falls on all alike. Each run waits 3 s on the
# splash and menu, then ends; its --startup-report gives the times since the kernel started the
# process. Medians of the rounds, and every run's first frame.
# Usage: tools/perf/startup.sh ROUNDS GAME [GAME...]
# Pinned to PERF_CORE (default 14), on the X server PERF_DISPLAY (default :99), started when none
# answers there.
set -euo pipefail
rounds=${1:?rounds}
shift
[[ $# -ge 1 ]] || { echo "usage: $0 ROUNDS GAME [GAME...]" >&2; exit 2; }
for g in "$@"; do [[ -x $g ]] || { echo "no game binary at $g" >&2; exit 2; }; done
core=${PERF_CORE:-14}
export DISPLAY=${PERF_DISPLAY:-:99}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# A shell set up for the tests asks SDL for its invisible driver; these runs need the window.
unset SDL_VIDEODRIVER
out=$(mktemp -d /tmp/gd-startup-XXXXXX)
xvfb_pid=""
cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$out"
}
trap cleanup EXIT
if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
fi
printf 'wait 3000\n' > "$out/script.txt"
games=("$@")
for i in $(seq "$rounds"); do
    for k in "${!games[@]}"; do
        mkdir -p "$out/data$k"
        taskset -c "$core" "${games[$k]}" --data-dir "$out/data$k" --script "$out/script.txt" \
            --startup-report "$out/r$k-$i.json" >/dev/null 2>&1 || echo "  run $i of ${games[$k]} ended with an error" >&2
    done
done
python3 - "$out" "$rounds" "${games[@]}" <<'PY'
import glob, json, statistics, sys
out, rounds, games = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
print(f"start-up in a window, ms since the process started, medians of {rounds} rounds (load {open('/proc/loadavg').read().split()[0]})")
keys = [("first frame shown", lambda r: r["firstFrameMs"]),
        ("main reached", lambda r: r["mainMs"]),
        ("static init done", lambda r: r["staticInitMs"]),
        ("'touchable' shown", lambda r: r["ready"].get("touchable", {}).get("presentedMs", -1)),
        ("peak resident (MiB)", lambda r: r["vmHWMKb"] / 1024)]
runs = []
for k, g in enumerate(games):
    got = []
    for f in glob.glob(f"{out}/r{k}-*.json"):
        try:
            got.append(json.load(open(f)))
        except (OSError, ValueError):
            pass
    runs.append(got)
print(f"  {'':22}" + "".join(f"{g[-36:]:>38}" for g in games))
for name, get in keys:
    cells = []
    for got in runs:
        vals = [v for v in (get(r) for r in got) if v is not None and v >= 0]
        cells.append(f"{statistics.median(vals):.1f}" if vals else "n/a")
    print(f"  {name:22}" + "".join(f"{c:>38}" for c in cells))
for k, g in enumerate(games):
    print(f"  first frames of {g}: " + " ".join(f"{r['firstFrameMs']:.0f}" for r in runs[k]))
PY
