#!/usr/bin/env bash
# The game in a real window on a private X server, as a player starts it: it opens, its menu
# and pack page answer keys, it ends cleanly (status 0) and keeps the window's place for the
# next start. A real window loads what the headless runs never do (X11, D-Bus, the window
# memory), so under the sanitizers this is the run that sees them.
set -euo pipefail
game=${1:?usage: live_window.sh GAME OUT_DIR}
out=${2:?usage: live_window.sh GAME OUT_DIR}
command -v xvfb-run >/dev/null || { echo "live_window: no xvfb-run here, skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
cat > "$out/live.txt" <<'SCRIPT'
wait 3000
waitweb 5000
wait 600
expect scene menu
key tab
key tab
key enter
wait 2500
expect scene sizeSelectPage
SCRIPT
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  "$game" --data-dir "$out/docs" --script "$out/live.txt"
[ -s "$out/docs/window.json" ] || { echo "live_window: the window's place was not kept" >&2; exit 1; }
echo "live_window: opened, answered, ended and kept its place"
