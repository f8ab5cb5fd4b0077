#!/usr/bin/env bash
# Buys 1000 coins in the shop through the real binary and the store simulator's sheet, sees
# them on the rank bar of the next level page, and finds them again after a relaunch, in the
# game and in the save file.
#   tests/scripts/store_purchase.sh GAME_BINARY OUT_DIR
set -eu
game=${1:?game binary}
out=${2:?output folder}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
run() { "$game" --headless --data-dir "$out/docs" --store normal --script "$1"; }
fail() { echo "store_purchase: $*" >&2; exit 1; }
check() {  # file, jq expression that must be true, what it means
  jq -e "$2" "$1" >/dev/null || { echo "in $1:" >&2; jq -c "$3" "$1" >&2; fail "$4"; }
}

run "$here/store_buy.txt"
check shop_open.json '.overlay == "gameStoreView" and ([.overlayState.rows[].product] == ["coin1","coin2","coin3","puzmoreballs","puzremoveball"]) and all(.overlayState.rows[]; .enabled)' '.overlayState' "the shop did not open over the menu with its five rows"
check shop_buying.json '.overlayState.busy and (all(.overlayState.rows[]; .enabled | not))' '.overlayState' "tapping coin1 did not start a purchase"
check shop_bought.json '.character.totalxp == 1000 and (.overlayState.busy | not) and (.user.transactions | length) == 1' '{c: .character.totalxp, s: .overlayState}' "the sheet's Buy did not grant 1000 coins"
check details.json '.sceneState.rankBarCoins == "1000"' '.sceneState' "the rank bar of the level page does not show the 1000 coins"
[ -f docs/glimmerdewDB.json ] || fail "no save file"
check docs/glimmerdewDB.json '.characterTotalXP == 1000' '.characterTotalXP' "the save file does not hold the coins"

run "$here/store_relaunch.txt"
check relaunch.json '.character.totalxp == 1000 and (.user.transactions | length) == 1' '{c: .character.totalxp, t: .user.transactions}' "the coins did not survive the relaunch"
echo "store purchase ok"
