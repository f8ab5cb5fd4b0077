#!/usr/bin/env bash
# Installs a built tree into a scratch prefix, checks the desktop files as the desktop's own
# validators do, and starts the installed game from another folder up to its menu: the install
# must find its resources through its own location, never the build folder.
set -euo pipefail
build=${1:?usage: install_check.sh BUILD_DIR}
build=$(cd "$build" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
app=com.radededidodoze.glimmerdew
for f in bin/glimmerdew share/glimmerdew/settings.json share/applications/$app.desktop \
         share/metainfo/$app.metainfo.xml share/icons/hicolor/scalable/apps/$app.svg \
         share/icons/hicolor/16x16/apps/$app.png share/icons/hicolor/512x512/apps/$app.png \
         share/man/man6/glimmerdew.6.gz share/doc/glimmerdew/licenses/SDL2.txt; do
  [ -e "$prefix/$f" ] || { echo "install_check: $f was not installed" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/$app.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app.metainfo.xml"

# The build tree is moved out of sight so only the installed copy can be what answers.
mkdir "$scratch/elsewhere"
cat > "$scratch/menu.txt" <<'SCRIPT'
wait 4000
expect scene menu
SCRIPT
(cd "$scratch/elsewhere" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$prefix/bin/glimmerdew" --headless --script "$scratch/menu.txt")
mv "$prefix" "$scratch/moved"
(cd "$scratch/elsewhere" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$scratch/moved/bin/glimmerdew" --headless --script "$scratch/menu.txt")
echo "install_check: installed, validated, and started from $prefix and from a moved copy"
