#!/usr/bin/env bash
# What the layered build cannot see. Each layer compiles against an include root that holds
# only its own headers and those beneath (tests/tools/check_layers_build.sh shows a wrong
# include failing); two ways round that remain, and this check closes them:
#  - a relative or absolute include ("../app/AppState.h") finds a file without the include roots;
#  - a declaration typed by hand (class Hud; extern AppStateRecord AppState;) names the game
#    inside the engine without any include.
set -u
src="$1/src"
fail=0
if hits=$(grep -rnE '#include[[:space:]]*"(\.\.?/|/)' "$src"); then
  echo "includes must name a header from the include roots (layer/File.h):"; echo "$hits"; fail=1
fi
if hits=$(grep -rnwE 'AppState|AppStateRecord|DBManager|consts|gameStore|GameScene|Hud|FacebookClient' "$src/platform"); then
  echo "the engine must not name the game:"; echo "$hits"; fail=1
fi
[ $fail -eq 0 ] && echo "layers ok"
exit $fail
