#!/usr/bin/env bash
# The readers of outside input: each fuzz target replays its corpus with the sanitizer build of
# ./run test (build-test), then fuzzes under libFuzzer from a clang build for GD_FUZZ_SECONDS
# (30) seconds, two targets at a time. The seed corpus stays as it is in the tree: what the
# fuzzer finds on the way goes to a scratch copy. A crash, a leak, a sanitizer report or a hang
# (an input taking over 10 s) fails the step and leaves the input in GD_FUZZ_FINDINGS (fuzz/findings).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${GD_FUZZ_SECONDS:-30}
clang_build=${GD_CLANG_BUILD:-build-clang}
findings=${GD_FUZZ_FINDINGS:-fuzz/findings}
targets=(save_file level_file settings_file store_transactions leaderboards remote_data script window_place picture_file)

# The targets write their inputs as files (the save file target a whole data folder per input):
# on tmpfs that runs about 20 times faster than on disk. /dev/shm serves when it is there and has
# room for the corpus copies, what the fuzzer adds and the targets' folders; else mktemp's default.
shm_room_kb=$(( $(du -sk fuzz/corpus | cut -f1) * 4 + 256 * 1024 ))
scratch=
if [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')" -ge "$shm_room_kb" ] 2>/dev/null; then
  scratch=$(mktemp -d -p /dev/shm gd-fuzz.XXXXXX 2>/dev/null) || scratch=
fi
[ -n "$scratch" ] || scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The targets make their own folders under TMPDIR.
mkdir -p "$scratch/tmp"
export TMPDIR=$scratch/tmp

for t in "${targets[@]}"; do
  [ -x "build-test/fuzz/fuzz_$t" ] || { echo "fuzz: build-test/fuzz/fuzz_$t is missing (./run test builds it)" >&2; exit 1; }
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "build-test/fuzz/fuzz_$t" "fuzz/corpus/$t"
done

# The clang tree is the one tools/ci/clang_build.sh configures (CI has built it all by now).
GD_CLANG_BUILD=$clang_build bash tools/ci/clang_build.sh gd_fuzz

mkdir -p "$findings"
fuzz_one() {
  local t=$1 work=$scratch/$1
  mkdir -p "$work/corpus"
  cp -r "fuzz/corpus/$t/." "$work/corpus/"
  if SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$clang_build/fuzz/fuzz_$t" -max_total_time="$seconds" \
       -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/$t-" \
       "$work/corpus" >"$work/log" 2>&1; then
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    echo "fuzz $t: ${runs:-?} runs in $seconds s, $(ls "$work/corpus" | wc -l) inputs in the corpus, 0 failures"
  else
    echo "fuzz $t: FAILED, the input is in $findings/" >&2
    grep -v '^#' "$work/log" | tail -60 >&2
    return 1
  fi
}
export -f fuzz_one
export scratch seconds clang_build findings
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'fuzz_one {}'
