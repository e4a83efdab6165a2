#!/usr/bin/env bash
# Runs the Win32 tests under Wine, headless: one Xvfb display for the whole run, the build's
# own Wine prefix (scripts/win32-prepare.sh), one test at a time (`ctest --preset win32`).
# Arguments go to ctest (e.g. -R name, -L unit). A display or a Wine that cannot start fails
# the run with the reason; nothing is skipped quietly.
set -euo pipefail
source "$(dirname "$0")/win32-env.sh"
cd "$xo_root"

xo_me=win32-test
fail() { xo_fail "$*"; }
[ -f "$WINEPREFIX/.xo-ready" ] || fail "no Wine prefix at $WINEPREFIX: run scripts/win32-prepare.sh (make win32)"
[ -f "$xo_win32_build/CTestTestfile.cmake" ] || fail "no Win32 build in $xo_win32_build: run make win32"

xo_start_display
xo_start_wine

# A real window on the display: the pipeline probe opens a dialog and drives it.
probe="$xo_win32_build/bin/win32_pipeline.exe"
if [ -f "$probe" ]; then
  if ! timeout 120 wine "$probe" --gtest_filter='*Dialog*' >>"$xo_wine_log" 2>&1; then
    cat "$xo_wine_log" >&2
    fail "Wine cannot show and drive a window on display $DISPLAY (log: $xo_wine_log)"
  fi
fi

# --- the tests -----------------------------------------------------------------------------
ctest --preset win32 --timeout "${XO_TEST_TIMEOUT:-600}" "$@"
