# Sourced by the Win32 scripts: where the Win32 build lives and how Wine runs for it.
# The build has a Wine prefix of its own, so nothing depends on (or changes) the user's ~/.wine.
xo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
xo_win32_build=${XO_WIN32_BUILD:-$xo_root/build/win32}
xo_win32_deps=$xo_win32_build/deps
export WINEPREFIX=${XO_WINEPREFIX:-$xo_win32_build/wineprefix}
export WINEARCH=win32
# Wine's own messages would bury the tests' output; a crash still shows in the test's result.
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs while the prefix is made or used.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The driver, the Oracle stand-in and the test programs sit together in bin/.
export WINEPATH="Z:${xo_win32_build//\//\\}\\bin"

# ---- a headless display and Wine for a run; the script that calls these sets xo_me ---------
xo_fail() { echo "${xo_me:-win32}: $*" >&2; exit 1; }
xo_xvfb_pid=""

xo_stop_all() {
  # Ends only what the run started: the prefix's Wine processes and its own Xvfb.
  wineserver -k 2>/dev/null || true
  if [ -n "$xo_xvfb_pid" ]; then
    kill "$xo_xvfb_pid" 2>/dev/null || true
    wait "$xo_xvfb_pid" 2>/dev/null || true
  fi
}

# Starts Xvfb on a free display number and exports DISPLAY (XO_USE_DISPLAY names a display to
# use instead). Stops everything at exit.
xo_start_display() {
  trap xo_stop_all EXIT
  if [ -n "${XO_USE_DISPLAY:-}" ]; then export DISPLAY="$XO_USE_DISPLAY"; return 0; fi
  command -v Xvfb >/dev/null || xo_fail "Xvfb is missing (scripts/setup-deps.sh native win32 installs it)"
  local log="$xo_win32_build/xvfb.log" n
  for n in $(seq 90 140); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
    xo_xvfb_pid=$!
    for _ in $(seq 1 100); do
      if [ -S "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; return 0; fi
      kill -0 "$xo_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xo_xvfb_pid" 2>/dev/null || true
    wait "$xo_xvfb_pid" 2>/dev/null || true
    xo_xvfb_pid=""
    grep -q 'already active' "$log" && continue
    cat "$log" >&2
    xo_fail "Xvfb could not start on display :$n (log: $log)"
  done
  xo_fail "no free X display number for Xvfb"
}

# One wineserver for the whole run, and Wine's own services started here, before any test:
# they outlive the program that starts them and would keep its output pipe open, so their
# output goes to a file, never to a pipe.
xo_start_wine() {
  command -v wine >/dev/null || xo_fail "wine is missing (scripts/setup-deps.sh native win32 installs it)"
  [ -f "$WINEPREFIX/.xo-ready" ] || xo_fail "no Wine prefix at $WINEPREFIX: run scripts/win32-prepare.sh (make win32)"
  xo_wine_log="$xo_win32_build/wine-start.log"
  wineserver -p >"$xo_wine_log" 2>&1 || true
  if ! timeout 120 wine cmd /c exit 0 >>"$xo_wine_log" 2>&1; then
    cat "$xo_wine_log" >&2
    xo_fail "Wine cannot start programs in $WINEPREFIX (log: $xo_wine_log)"
  fi
}
