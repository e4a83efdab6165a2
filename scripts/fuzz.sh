#!/usr/bin/env bash
# Builds the fuzz targets with the `fuzz` preset (clang 14, libFuzzer, ASan and UBSan; every
# library and module compiled with the fuzzer's coverage) in build/fuzz and runs each for
# FUZZ_SECONDS (default 60), FUZZ_PARALLEL targets at a time (default 4). Each target starts
# from the committed corpus (fuzz/corpus/<name>) and grows a working corpus in
# build/fuzz/corpus/<name>; inputs that break a property land in build/fuzz/findings/<name>/:
# fix the fault, then copy the input into fuzz/corpus/<name>/ so that every build replays it.
# At the end a table gives, per target, the edges covered after loading the corpus and at the
# end of the run, and the corpus size before and after.
# FUZZ_MERGE=1 then writes a minimized union of both corpora to build/fuzz/merged/<name>/,
# the candidate for the committed corpus.
# Usage: scripts/fuzz.sh [target ...]     (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_PARALLEL:-4}
jobs=${JOBS:-4}
build=build/fuzz
if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 is not installed (scripts/setup-deps.sh fuzz); no fuzz target runs" >&2
  exit 1
fi
cmake --preset fuzz >/dev/null

export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(ls fuzz/corpus))
fi
cmake --build --preset fuzz -j "$jobs" --target xodrv32 $(printf 'fuzz_%s ' "${targets[@]}")

# Target-specific libFuzzer options (a dictionary, a longer input) from fuzz/<name>.options:
# one option a line.
options_of() {
  local file="fuzz/$1.options"
  [ -f "$file" ] && grep -v '^#' "$file" | sed "s|@SRC@|$PWD|g" || true
}

run_one() {
  local t=$1
  local log="$build/findings/$t.log"
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  # shellcheck disable=SC2046
  XO_BUILD_DIR="$PWD/$build" XO_SOURCE_DIR="$PWD" "$build/bin/fuzz_$t" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 $(options_of "$t") -artifact_prefix="$build/findings/$t/" \
    "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1
  echo $? >"$build/findings/$t.rc"
}

echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $parallel at a time"
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

# "#N INITED cov: E ft: F corp: C/..." after loading the corpus; "#N DONE cov: ..." at the end
# (a run stopped by a finding has no DONE line: its last status line stands in).
field() { sed -n "s/.* $1: \([0-9]*\).*/\1/p" <<<"$2"; }
failed=0
printf '%-18s %10s %10s %10s %10s  %s\n' target edges@start edges@end corpus@start corpus@end result
for t in "${targets[@]}"; do
  log="$build/findings/$t.log"
  start=$(grep -m1 -E '^#[0-9]+[[:space:]]+INITED' "$log" || true)
  end=$(grep -E '^#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse|INITED)' "$log" | tail -1 || true)
  rc=$(cat "$build/findings/$t.rc" 2>/dev/null || echo 1)
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAULT: see $log and $build/findings/$t/"
    failed=1
  fi
  printf '%-18s %10s %10s %10s %10s  %s\n' "$t" "$(field cov "$start")" "$(field cov "$end")" \
    "$(field corp "$start")" "$(field corp "$end")" "$result"
done

if [ "${FUZZ_MERGE:-0}" = 1 ]; then
  for t in "${targets[@]}"; do
    rm -rf "$build/merged/$t" && mkdir -p "$build/merged/$t"
    # shellcheck disable=SC2046
    XO_BUILD_DIR="$PWD/$build" XO_SOURCE_DIR="$PWD" "$build/bin/fuzz_$t" -merge=1 -use_counters=0 \
      -max_len=4096 -timeout=10 -rss_limit_mb=2048 $(options_of "$t") \
      "$build/merged/$t" "fuzz/corpus/$t" "$build/corpus/$t" >"$build/findings/$t.merge.log" 2>&1 || true
    echo "fuzz: $t minimized corpus: $(ls "$build/merged/$t" | wc -l) inputs in $build/merged/$t"
  done
fi
exit $failed
