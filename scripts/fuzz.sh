#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and UBSan on) in
# build/fuzz and runs each for FUZZ_SECONDS (default 60). Each target starts from the
# committed corpus (fuzz/corpus/<name>) and grows a working corpus in build/fuzz/corpus/<name>;
# inputs that break a property land in build/fuzz/findings/<name>/: fix the fault, then copy
# the input into fuzz/corpus/<name>/ so that every build replays it.
# Usage: scripts/fuzz.sh [target ...]     (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DXO_FUZZ=ON -DXO_SANITIZE=ON \
  -DCMAKE_EXE_LINKER_FLAGS=-shared-libasan -DCMAKE_SHARED_LINKER_FLAGS=-shared-libasan \
  -DCMAKE_MODULE_LINKER_FLAGS=-shared-libasan >/dev/null
# The modules (driver, stand-ins) share one AddressSanitizer runtime with the fuzzer.
runtime=$(dirname "$(clang-14 -print-file-name=libclang_rt.asan-x86_64.so)")
export LD_LIBRARY_PATH="$runtime${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(ls fuzz/corpus))
fi
cmake --build "$build" -j "$jobs" --target xodrv32 $(printf 'fuzz_%s ' "${targets[@]}")
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  echo "fuzz: $t for ${seconds}s"
  if ! XO_BUILD_DIR="$PWD/$build" "$build/bin/fuzz_$t" -max_total_time="$seconds" \
      -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "fuzz/corpus/$t" \
      >"$build/findings/$t.log" 2>&1; then
    echo "fuzz: $t found a fault; see $build/findings/$t.log and $build/findings/$t/"
    failed=1
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build/findings/$t.log" | tail -2 || true
done
exit $failed
