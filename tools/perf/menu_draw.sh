#!/usr/bin/env bash
# The drawing cost of the animated menu without a window: each game binary draws the same 20 s of
# the menu (fixed seed, the pointer on the title heart) headless on the virtual clock, every frame
# with the software renderer, and the CPU seconds it took are printed. The rounds alternate the
# binaries so that the machine's load falls on all alike; medians of the rounds side by side.
# Usage: tools/perf/menu_draw.sh ROUNDS GAME [GAME...]   (pinned to PERF_CORE, default 14)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=${1:?rounds}
shift
[[ $# -ge 1 ]] || { echo "usage: $0 ROUNDS GAME [GAME...]" >&2; exit 2; }
for g in "$@"; do [[ -x $g ]] || { echo "no game binary at $g" >&2; exit 2; }; done
core=${PERF_CORE:-14}
out=$(mktemp -d /tmp/gd-menu-draw-XXXXXX)
trap 'rm -rf "$out"' EXIT
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
for i in $(seq "$rounds"); do
    for k in $(seq 0 $(($# - 1))); do
        args=("$@")
        game=${args[$k]}
        rm -rf "$out/data"
        mkdir -p "$out/data"
        /usr/bin/time -f "%U %S" -o "$out/t" taskset -c "$core" "$game" --headless --draw --seed 5 \
            --data-dir "$out/data" --script "$here/menu_draw.txt" >/dev/null 2>&1
        awk '{ printf "%.2f\n", $1 + $2 }' "$out/t" >> "$out/cpu$k.txt"
    done
done
echo "CPU seconds for 20 s of the menu drawn each frame headless, medians of $rounds (load $(cut -d' ' -f1 /proc/loadavg))"
for k in $(seq 0 $(($# - 1))); do
    args=("$@")
    printf '  %-50s %6s   (%s)\n' "${args[$k]}" "$(sort -n "$out/cpu$k.txt" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
        "$(paste -sd' ' "$out/cpu$k.txt")"
done
