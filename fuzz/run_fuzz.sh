#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, runs each target for SECONDS (default 60) from
# the seed corpus, then replays every seed once. A crash, a leak, an allocation above the
# limit, an input slower than the timeout or a sanitizer report fails the run; the input is
# kept in build-fuzz/findings/.
#
# Usage: bash fuzz/run_fuzz.sh [SECONDS]      (for example 3600 for an hour per target)
#
# Seeds: the decoder and texture test fixtures, the viewer's textures and the hostile files
# of tests/texture/decoders/fixtures/hostile/. Files up to 64 KiB seed the fuzzing, whose
# inputs are cut at that length; every seed, large or small, is replayed. The corpus that
# fuzzing grows is kept in build-fuzz/corpus/ and seeds the next run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)
build=build-fuzz
targets=(decode_fuzzer load_fuzzer load_options_fuzzer)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBIQUE_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

seeds=()
for seed in tests/texture/fixtures/*.tga tests/texture/decoders/fixtures/*.* \
            tests/texture/decoders/fixtures/hostile/* assets/*.tga; do
  case "$seed" in *.sh|*.py) continue ;; esac
  seeds+=("$seed")
done
mkdir -p "$build/findings"

# The largest allocation any decode needs is a 16-bit RGBA PNG at the image bound (512 MiB);
# the memory ceiling leaves room for the sanitizers and the texture made from it.
limits=(-timeout=60 -rss_limit_mb=3072 -malloc_limit_mb=640)
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  log="$build/findings/$target.log"
  mkdir -p "$corpus"
  for seed in "${seeds[@]}"; do
    if [ "$(stat -c %s "$seed")" -le 65536 ]; then cp -n "$seed" "$corpus/"; fi
  done
  echo "== $target: fuzzing for ${seconds}s"
  if ! "$build/fuzz/$target" "${limits[@]}" -max_len=65536 -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$build/findings/$target-" "$corpus" >"$log" 2>&1; then
    tail -60 "$log"
    echo "$target: finding, kept in $build/findings/"
    exit 1
  fi
  grep -E "^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|new_units_added|peak_rss_mb)" "$log"
  echo "== $target: replaying ${#seeds[@]} seeds"
  if ! "$build/fuzz/$target" "${limits[@]}" -artifact_prefix="$build/findings/$target-" "${seeds[@]}" \
       >"$build/findings/$target-replay.log" 2>&1; then
    tail -60 "$build/findings/$target-replay.log"
    echo "$target: a seed fails, see $build/findings/"
    exit 1
  fi
done
echo "fuzzing: ${#targets[@]} targets, ${seconds}s each and every seed replayed, no finding"
