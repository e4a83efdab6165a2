#!/usr/bin/env bash
# Runs every benchmark of the native build (build/native/bin/*_bench) and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset native -j "${JOBS:-8}" >/dev/null
shopt -s nullglob
benches=(build/native/bin/*_bench)
if [ ${#benches[@]} -eq 0 ]; then
  echo "bench: no benchmarks built (is libbenchmark-dev installed?)" >&2
  exit 1
fi
for bench in "${benches[@]}"; do
  echo "== $(basename "$bench")"
  XO_BUILD_DIR="$PWD/build/native" "$bench"
done
