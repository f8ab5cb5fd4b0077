#!/usr/bin/env bash
# The clang 14 tree (build-clang, or GD_CLANG_BUILD): the second compiler's check and the
# libFuzzer build of tools/ci/fuzz.sh in one configuration, so CI compiles the game with clang
# once. Warnings are errors here: the compiler is pinned, so a warning is this code's, not a
# newer compiler's. Optimised, because the fuzzers run from it.
#   clang_build.sh [target...]   (default: everything the configuration builds)
set -euo pipefail
cd "$(dirname "$0")/../.."
clang_build=${GD_CLANG_BUILD:-build-clang}
if [ ! -f "$clang_build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$clang_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGD_FUZZ=ON -DGD_WERROR=ON -DGD_TESTS="${GD_CLANG_TESTS:-OFF}" -DGD_BENCHMARKS=OFF >/dev/null
fi
if [ $# -eq 0 ]; then
  cmake --build "$clang_build" -j"$(nproc)"
else
  cmake --build "$clang_build" -j"$(nproc)" --target "$@"
fi
