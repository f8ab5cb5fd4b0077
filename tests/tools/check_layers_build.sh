#!/usr/bin/env bash
# Plants one include in one layer of a scratch configuration of the game and compiles just
# that source: an include of a higher layer must not build, one of the layer itself or below
# must. The allowed cases show that a failure comes from the layering, not from the probe.
#   check_layers_build.sh SOURCE_DIR SCRATCH_DIR
set -u
src=$1
scratch=$2
fail=0
mkdir -p "$scratch"

# layer, header, expected outcome
cases=(
  "platform app/AppState.h fails"
  "platform core/consts.h fails"
  "platform platform/Timers.h builds"
  "state play/scene1.h fails"
  "state ui/GameScene.h fails"
  "state app/AppState.h builds"
  "core state/user.h fails"
  "store play/hud.h fails"
  "play economy/gameStore.h builds"
  "play screens/menu.h fails"
  "economy play/hud.h builds"
  "screens app/game.h fails"
)

for c in "${cases[@]}"; do
  read -r layer header expected <<<"$c"
  log=$scratch/probe.log
  if ! cmake -S "$src" -B "$scratch" -G "Unix Makefiles" -DGD_BENCHMARKS=OFF \
       -DGD_LAYER_PROBE="$layer:$header" >"$log" 2>&1; then
    echo "scratch configuration failed:"; cat "$log"; exit 1
  fi
  if cmake --build "$scratch" --target layer_probe.cpp.o >"$log" 2>&1; then
    got=builds
  else
    got=fails
    # Only a header that is not found counts: anything else is a broken probe.
    if ! grep -qE "$header.*(No such file|not found)|(No such file|not found).*$header" "$log"; then
      echo "$layer including $header failed for another reason:"; cat "$log"; fail=1; continue
    fi
  fi
  if [ "$got" != "$expected" ]; then
    echo "$layer including $header: expected it to $expected, it $got"; fail=1
  fi
done
[ $fail -eq 0 ] && echo "wrong includes fail to build"
exit $fail
