#!/usr/bin/env bash
# Shows each of the driver's three dialogs (logon, table-list options, procedure parameters)
# with Wine on a headless display and saves a PNG of each in build/screenshots/, to check their
# look by eye against the templates. Usage: scripts/screenshots.sh [MODULE]  (default: the
# Win32 build's xodrv32.dll; a language module such as Q4R8N2DE.dll works the same way).
set -euo pipefail
source "$(dirname "$0")/win32-env.sh"
cd "$xo_root"
xo_me=screenshots

module=${1:-$xo_win32_build/bin/xodrv32.dll}
show="$xo_win32_build/bin/xo_dialog_show.exe"
out="$xo_root/build/screenshots"
[ -f "$module" ] || xo_fail "no module $module: run make win32"
[ -f "$show" ] || xo_fail "no $show: run make win32"
command -v import >/dev/null || xo_fail "import (imagemagick) is missing (scripts/setup-deps.sh native win32 installs it)"
mkdir -p "$out"

xo_start_display
# Wine draws the window frames and captions itself in a virtual desktop; a bare X server has
# no window manager that would.
xo_start_wine

stem=$(basename "$module" .dll)
[ "$stem" = xodrv32 ] && prefix="" || prefix="$stem-"
work=$(mktemp -d)
trap 'rm -rf "$work"; xo_stop_all' EXIT

for entry in SQL_SERVER_DLG:logon FETCH_OPTIONS_DLG:fetch-options SP_INPUTS_DLG:procedure-parameters; do
  template=${entry%%:*}
  name=${entry#*:}
  ready="$work/$template.ready"
  log="$work/$template.log"
  wine explorer "/desktop=xoshots,800x600" "$show" "$module" "$template" "$(winepath -w "$ready" 2>/dev/null)" \
    >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    [ -s "$ready" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$ready" ]; then
    cat "$log" >&2
    xo_fail "the dialog $template did not appear"
  fi
  read -r x y w h <"$ready"
  png="$out/$prefix$name.png"
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$png"
  touch "$ready.done"
  wait "$pid" || { cat "$log" >&2; xo_fail "xo_dialog_show failed for $template"; }
  echo "screenshots: $png (${w}x${h})"
done

# The HTML page of the demo's lookup report, as headless Chromium renders it (the native
# runner's page test makes it).
if [ -z "$prefix" ] && [ -x "$xo_root/build/native/bin/qlnhost" ]; then
  pages="$xo_root/build/native/html_page"
  if python3 "$xo_root/tests/host/html_page_test.py" "$xo_root/build/native/bin/qlnhost" \
       "$xo_root/build/native/bin/ora7sql" "$xo_root" "$pages"; then
    cp "$pages/report_departments_and_staff.png" "$out/report-page.png"
    echo "screenshots: $out/report-page.png"
  else
    echo "screenshots: no report page (the page test failed or found no Chromium)" >&2
  fi
fi
