#!/bin/sh
# Lists the longest function bodies of the game and the engine, longest first, as
# "lines  file:line  scope::name". Lines run from the signature to the closing brace, lambdas
# inside a function count as its own. Needs Universal Ctags.
#   tools/dev/largest_functions.sh [count] [folder]   (defaults: 15, src)
set -eu
count=${1:-15}
root=${2:-$(dirname "$0")/../../src}
command -v ctags >/dev/null || { echo "largest_functions: needs ctags (apt-get install universal-ctags)" >&2; exit 2; }
ctags -R --languages=C++ --kinds-C++=f --fields=+neZ --extras=-q -o - "$root" |
    awk -F'\t' '{
        line = ""; end = ""; scope = "";
        for (i = 4; i <= NF; i++) {
            if ($i ~ /^line:/) line = substr($i, 6);
            else if ($i ~ /^end:/) end = substr($i, 5);
            else if ($i ~ /^scope:/) { scope = $i; sub(/^scope:[a-z]*:/, "", scope); }
        }
        if (end == "" || $1 ~ /^__anon/) next;
        name = scope == "" ? $1 : scope "::" $1;
        printf "%5d  %s:%s  %s\n", end - line + 1, $2, line, name;
    }' |
    sed -e "s#  $root/#  #" -e "s/__anon[0-9a-f]*::/(anonymous)::/" | sort -k1,1nr -k2 | head -n "$count"
