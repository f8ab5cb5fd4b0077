#!/usr/bin/env bash
# The engine must never reach into the game, and the game's bottom layers never into the
# screens above them; a stray include here is how layering decays.
set -u
src="$1/src"
fail=0
check() {  # folder, then the folders it must not include
  local dir=$1; shift
  for banned in "$@"; do
    # AppState is the one shared record every module reaches; it sits at the bottom.
    if hits=$(grep -rnE "#include \"$banned/" "$src/$dir" 2>/dev/null | grep -v '#include "app/AppState.h"'); then
      echo "$dir must not include $banned/:"; echo "$hits"; fail=1
    fi
  done
}
check platform core state levels play screens economy room remote ui app
check core state levels play screens economy room remote ui app
check state levels play screens economy room remote ui app
check ui levels play screens economy room remote app
check levels play screens economy room remote app
check play screens room app
check economy screens room app
check remote screens room app
check room screens app
check screens app
# And the shared record itself reaches only the layers beneath every module.
if hits=$(grep -nE '#include "(levels|play|screens|economy|room|remote|ui|app)/' "$src/app/AppState.h" 2>/dev/null); then
  echo "app/AppState.h must include only platform, core and state headers:"; echo "$hits"; fail=1
fi
[ $fail -eq 0 ] && echo "layers ok"
exit $fail
