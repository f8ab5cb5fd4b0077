#!/usr/bin/env bash
# Pictures of the in-game header (clock, moves bar), the lives box in both views and the rank
# bar in the middle of a gain with its rank-up notice, drawn on the build's assets.
#   tests/scripts/play_widgets_shots.sh BUILD_DIR [OUT_DIR]
set -eu
build=${1:?build folder}
out=${2:-$build/shots}
mkdir -p "$out"
GD_SHOTS_DIR=$(cd "$out" && pwd) SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$build/test_play" --gtest_also_run_disabled_tests --gtest_filter='PlayWidgetsShots.*'
ls "$out"/play_*.png
