#!/bin/sh
# Counts the places in the game (src/ without the engine and GameScene itself) that start or
# track delayed work by hand instead of through GameScene's after/every/animate/onStop:
# performWithDelay, timers().start, transitions().to/from, pushes into a scene's timers or
# transitions lists, and utils::trackTimer/trackTransition. Prints the lines, then
# "N lines in M files".   tools/dev/hand_tracking.sh [folder]   (default: src)
set -eu
root=${1:-$(dirname "$0")/../../src}
pattern='performWithDelay|timers\(\)\.start|transitions\(\)\.(to|from)\(|(timers|transitions)\.push_back|track(Timer|Transition)\('
hits=$(grep -rnE "$pattern" "$root" --include='*.cpp' --include='*.h' |
    grep -v -e "$root/platform/" -e "/ui/GameScene\.cpp:" -e "/ui/utils\.h:" || true)
printf '%s\n' "$hits" | sed "s#^$root/##" | grep -v '^$' || true
lines=$(printf '%s\n' "$hits" | grep -c . || true)
files=$(printf '%s\n' "$hits" | grep . | cut -d: -f1 | sort -u | wc -l)
echo "$lines lines in $files files"
