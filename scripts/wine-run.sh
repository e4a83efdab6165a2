#!/usr/bin/env bash
# Runs a Win32 program of the build under Wine in the build's own prefix; CTest uses this as
# the emulator of the win32 preset. The prefix is made by scripts/win32-prepare.sh.
set -euo pipefail
source "$(dirname "$0")/win32-env.sh"
if [ ! -f "$WINEPREFIX/.xo-ready" ]; then
  echo "wine-run: no Wine prefix at $WINEPREFIX; run scripts/win32-prepare.sh (make win32)" >&2
  exit 125
fi
exec wine "$@"
