#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once in a normal build,
# once built with AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes the decoders
# and the loader for about a minute a target (a third, lean build with clang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

tools/install_deps.sh tests

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORBIQUE_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs")

# Fuzz targets (fuzz/): about a minute each from the seed corpus, then every seed replayed.
bash fuzz/run_fuzz.sh 60
