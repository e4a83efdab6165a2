#!/usr/bin/env bash
# Runs the Win32 tests under Wine, headless: one Xvfb display for the whole run, the build's
# own Wine prefix (scripts/win32-prepare.sh), one test at a time (`ctest --preset win32`).
# Arguments go to ctest (e.g. -R name, -L unit). A display or a Wine that cannot start fails
# the run with the reason; nothing is skipped quietly.
set -euo pipefail
source "$(dirname "$0")/win32-env.sh"
cd "$xo_root"

fail() { echo "win32-test: $*" >&2; exit 1; }
[ -f "$WINEPREFIX/.xo-ready" ] || fail "no Wine prefix at $WINEPREFIX: run scripts/win32-prepare.sh (make win32)"
[ -f "$xo_win32_build/CTestTestfile.cmake" ] || fail "no Win32 build in $xo_win32_build: run make win32"
command -v Xvfb >/dev/null || fail "Xvfb is missing (scripts/setup-deps.sh native win32 installs it)"
command -v wine >/dev/null || fail "wine is missing (scripts/setup-deps.sh native win32 installs it)"

# --- the display -------------------------------------------------------------------------
xvfb_pid=""
stop_all() {
  # Ends only what this script started: the prefix's Wine processes and our Xvfb.
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop_all EXIT

start_xvfb() {
  local log="$xo_win32_build/xvfb.log" n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      if [ -S "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; return 0; fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    grep -q 'already active\|Server is already' "$log" && continue
    cat "$log" >&2
    fail "Xvfb could not start on display :$n (log: $log)"
  done
  fail "no free X display number for Xvfb"
}

if [ -z "${XO_USE_DISPLAY:-}" ]; then
  start_xvfb
else
  export DISPLAY="$XO_USE_DISPLAY"
fi

# --- Wine ----------------------------------------------------------------------------------
# One wineserver for the whole run, and Wine's own services and desktop started here, before
# the tests: they outlive the program that starts them and would keep its output pipe open.
# (So their output goes to files, never to a pipe.)
wine_log="$xo_win32_build/wine-start.log"
wineserver -p >"$wine_log" 2>&1 || true
if ! timeout 120 wine cmd /c exit 0 >>"$wine_log" 2>&1; then
  cat "$wine_log" >&2
  fail "Wine cannot start programs in $WINEPREFIX (log: $wine_log)"
fi
# A real window on the display: the pipeline probe opens a dialog and drives it.
probe="$xo_win32_build/bin/win32_pipeline.exe"
if [ -f "$probe" ]; then
  if ! timeout 120 wine "$probe" --gtest_filter='*Dialog*' >>"$wine_log" 2>&1; then
    cat "$wine_log" >&2
    fail "Wine cannot show and drive a window on display $DISPLAY (log: $wine_log)"
  fi
fi

# --- the tests -----------------------------------------------------------------------------
ctest --preset win32 --timeout "${XO_TEST_TIMEOUT:-600}" "$@"
