#!/bin/sh
# Smoke check of the driver module: loads it through the host loader and prints the answers
# of the calls that need no server. The report runner takes this place later.
set -eu
cd "$(dirname "$0")/.."
build=build/native
exec "$build/bin/xo_smoke" "$build/lib/xodrv32.so"
