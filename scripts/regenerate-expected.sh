#!/usr/bin/env bash
# Writes examples/reports/expected/ anew from the runs examples/reports/runs.txt lists: builds
# the demo database with the passwords the tests use, runs each line's qlnhost command with CSV
# output and writes its expected file. Check the differences (git diff) before committing them:
# the tests then hold every example report to its new output.
# Usage: scripts/regenerate-expected.sh   (after `make native` or `make demo`)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=$top/build/native
qlnhost=$build/bin/qlnhost
reports=$top/examples/reports
for tool in "$qlnhost" "$build/bin/ora7sql"; do
  [ -x "$tool" ] || { echo "regenerate-expected: $tool is not built (make demo)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEMO_SYS_PASSWORD=SysTest1 DEMO_SYSTEM_PASSWORD=SystemTest1 DEMO_SCOTT_PASSWORD=ScottTest1 \
  DEMO_SALES_PASSWORD=SalesTest1 DEMO_GUEST_PASSWORD=GuestTest1
ORA7SQL=$build/bin/ora7sql bash examples/demo/build_demo.sh --out "$work/demo.db" >/dev/null
export OCIW32_HOME=$work/ociw32 WINDIR=$work/windows
mkdir -p "$OCIW32_HOME" "$WINDIR"
printf 'DEMO = %s\n' "$work/demo.db" > "$OCIW32_HOME/services.conf"

status=0
while read -r command report expected _; do
  case "$command" in ''|'#'*) continue ;; esac
  if "$qlnhost" --format csv "$command" "$reports/$report.json" > "$work/out" 2> "$work/err"; then
    cp "$work/out" "$reports/expected/$expected"
    echo "regenerate-expected: $command $report -> expected/$expected"
  else
    echo "regenerate-expected: $command $report failed: $(cat "$work/err")" >&2
    status=1
  fi
done < "$reports/runs.txt"
exit $status
