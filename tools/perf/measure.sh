#!/usr/bin/env bash
# Start-up, frame times, peak memory, the CPU of still and animated pages and the headless
# stepping speed of the game in a real (virtual) window, optionally side by side with a baseline
# build measured in the same run.
# Usage: tools/perf/measure.sh [BUILD_DIR] [RUNS] [BASELINE_BUILD_DIR]
# Starts Xvfb on :99 when no server answers there (no GPU: SDL's software renderer draws).
# PERF_CORE (default 14) is the core the frame-time runs are pinned to, so that the shared
# machine's load disturbs them least; the load average is printed beside them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
baseline=${3:-}
core=${PERF_CORE:-14}
games=("$build/glimmerdew")
[[ -n $baseline ]] && games+=("$baseline/glimmerdew")
for g in "${games[@]}"; do [[ -x $g ]] || { echo "no game binary at $g (build it first)" >&2; exit 2; }; done

export DISPLAY=${PERF_DISPLAY:-:99}
xvfb_pid=""
if ! xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && ! [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]]; then
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.1; done
fi
pages_pid=""
cleanup() {
    [[ -n $pages_pid ]] && kill "$pages_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# A shell set up for the tests asks SDL for its invisible driver; these runs need the window.
unset SDL_VIDEODRIVER

out=$(mktemp -d /tmp/gd-perf-XXXXXX)
printf 'wait 5000\n' > "$out/startup.txt"

# The pages' CPU is read from each process's own CPU time, which the load does not inflate, so it
# runs meanwhile on other cores than the pinned frame-time runs.
others=$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c != $core) or '0')")
taskset -c "$others" python3 "$here/page_cpu.py" "$runs" "${games[@]}" > "$out/pages.txt" 2>&1 &
pages_pid=$!

for k in "${!games[@]}"; do
    game=${games[$k]}
    mkdir -p "$out/b$k/data"
    for i in $(seq "$runs"); do
        taskset -c "$core" "$game" --data-dir "$out/b$k/data" --script "$out/startup.txt" \
            --startup-report "$out/b$k/startup$i.json" >/dev/null 2>&1 || echo "  start-up run $i of $game ended with an error" >&2
    done
done
for i in $(seq "$runs"); do
    for k in "${!games[@]}"; do
        game=${games[$k]}
        cat /proc/loadavg > "$out/b$k/load$i.txt"
        taskset -c "$core" "$game" --data-dir "$out/b$k/data" --script "$here/play_minute.txt" \
            --frame-report "$out/b$k/frames$i.json" --startup-report "$out/b$k/play$i.json" >/dev/null 2>"$out/b$k/play$i.err" ||
            echo "  play run $i of $game ended with an error: $(tail -1 "$out/b$k/play$i.err")" >&2
    done
done
# The automation mode: the same minute of play headless, on the virtual clock, as fast as it goes.
for i in $(seq "$runs"); do
    for k in "${!games[@]}"; do
        game=${games[$k]}
        s=$(date +%s.%N)
        taskset -c "$core" "$game" --headless --data-dir "$out/b$k/data" --script "$here/play_minute.txt" >/dev/null 2>&1 || true
        e=$(date +%s.%N)
        echo "$s $e" | awk '{ printf "%.1f\n", ($2 - $1) * 1000 }' > "$out/b$k/headless$i.txt"
    done
done

python3 - "$out" "$runs" "${games[@]}" <<'PY'
import glob, json, statistics, sys
out, runs, games = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def load(pattern):
    got = []
    for f in sorted(glob.glob(pattern)):
        try:
            got.append(json.load(open(f)))
        except (OSError, ValueError):
            pass
    return got

def med(vals, fmt="{:9.2f}"):
    vals = [v for v in vals if v is not None and v >= 0]
    return fmt.format(statistics.median(vals)) if vals else "      n/a"

rows = []
for k, g in enumerate(games):
    st = load(f"{out}/b{k}/startup*.json")
    fr = load(f"{out}/b{k}/frames*.json")
    pl = load(f"{out}/b{k}/play*.json")
    hl = [float(open(f).read()) for f in glob.glob(f"{out}/b{k}/headless*.txt")]
    la = [float(open(f).read().split()[0]) for f in glob.glob(f"{out}/b{k}/load*.txt")]
    rows.append({
        "first frame shown (ms since start)": med([r["firstFrameMs"] for r in st]),
        "ready 'touchable' shown (ms)": med([r["ready"].get("touchable", {}).get("presentedMs", -1) for r in st]),
        "peak resident, start-up (MiB)": med([r["vmHWMKb"] / 1024 for r in st]),
        "play: frames": med([f["frames"] for f in fr], "{:9.0f}"),
        "play: frame interval median (ms)": med([f["frame"]["median"] for f in fr]),
        "play: frame interval p99 (ms)": med([f["frame"]["p99"] for f in fr]),
        "play: draw+present median (ms)": med([f["draw"]["median"] for f in fr]),
        "play: draw+present p99 (ms)": med([f["draw"]["p99"] for f in fr]),
        "play: peak resident (MiB)": med([p["vmHWMKb"] / 1024 for p in pl]),
        "play: load average at start": med(la, "{:9.1f}"),
        "headless minute of play (ms)": med(hl, "{:9.0f}"),
    })
print(f"medians of {runs} runs")
print(f"  {'':38}" + "".join(f"{g[-40:]:>42}" for g in games))
for key in rows[0]:
    print(f"  {key:38}" + "".join(f"{r[key]:>42}" for r in rows))
PY
echo "waiting for the page CPU runs"
wait "$pages_pid" || true
pages_pid=""
cat "$out/pages.txt"
echo "reports in $out"
