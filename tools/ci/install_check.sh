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
         share/man/man6/glimmerdew.6.gz share/doc/glimmerdew/licenses/SDL2.txt \
         share/doc/glimmerdew/copyright; do
  [ -e "$prefix/$f" ] || { echo "install_check: $f was not installed" >&2; exit 1; }
done
desktop-file-validate "$prefix/share/applications/$app.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$app.metainfo.xml"
# The copyright file as Debian's parser reads it, strictly: every licence it names has its text,
# and every path it names is in the package.
/usr/bin/python3 - "$prefix" <<'PY'
import os, re, sys
from debian import copyright
prefix = sys.argv[1]
with open(os.path.join(prefix, "share/doc/glimmerdew/copyright"), encoding="utf-8") as f:
    c = copyright.Copyright(f, strict=True)
texts = {p.license.synopsis for p in c.all_license_paragraphs() if p.license.text.strip()}
problems = []
for p in c.all_files_paragraphs():
    for name in re.split(r"\s+and\s+|\s+or\s+", p.license.synopsis):
        if not p.license.text.strip() and name not in texts:
            problems.append(f"the licence {name} of {' '.join(p.files)} has no text")
    for path in p.files:
        if path != "*" and not os.path.exists(os.path.join(prefix, path)):
            problems.append(f"{path} is named but not installed")
if problems:
    sys.exit("install_check: copyright: " + "; ".join(problems))
PY

# libcurl and SDL_mixer are opened at run time, not linked, so the package's dependencies cannot
# come from the binary: the package must name the packages holding the very libraries the game opens.
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null)
depends=$(dpkg-deb -f "$scratch"/deb/*.deb Depends)
for opened in CURL:CurlLibrary MIXER:MixerLibrary; do
  header="$build/generated/${opened#*:}.h"
  soname=$(sed -n "s/^#define GD_${opened%%:*}_SONAME \"\(.*\)\"$/\1/p" "$header")
  [ -n "$soname" ] || { echo "install_check: no library name in $header" >&2; exit 1; }
  grep -qaF "$soname" "$prefix/bin/glimmerdew" ||
    { echo "install_check: the game does not open $soname" >&2; exit 1; }
  owner=$(dpkg-query -S "*/$soname" | head -n 1 | cut -d: -f1)
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | grep -qx "$owner" ||
    { echo "install_check: the package depends on '$depends', not on $owner (which holds $soname)" >&2; exit 1; }
done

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
