#!/usr/bin/env bash
# `make demo`: builds the demo database with ora7sql from examples/demo/, then runs the
# example reports of examples/reports/ through qlnhost and the driver module, printing each
# result. Passwords come from DEMO_*_PASSWORD or are generated (examples/demo/README.md); they
# reach qlnhost through the environment only.
#
# When the parts the reports need are not built yet (ora7sql, the demo schema), the script runs
# the driver's smoke check instead and fails, saying what is missing: it never passes without
# having run the reports.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=$top/build/native
qlnhost=$build/bin/qlnhost
ora7sql=$build/bin/ora7sql
demo=$build/demo
reports=examples/reports

missing=()
[ -x "$qlnhost" ] || missing+=("$qlnhost")
[ -x "$ora7sql" ] || missing+=("$ora7sql")
[ -f "$top/examples/demo/build_demo.sh" ] || missing+=("examples/demo/build_demo.sh")
if [ ${#missing[@]} -gt 0 ]; then
  echo "demo: cannot run the reports yet; missing: ${missing[*]}" >&2
  echo "demo: running the driver's smoke check instead" >&2
  "$build/bin/xo_smoke" "$build/lib/xodrv32.so" || true
  exit 1
fi

echo "== Building the demo database"
ORA7SQL=$ora7sql bash "$top/examples/demo/build_demo.sh" --out "$demo/demo.db" --force
set -a
# shellcheck disable=SC1091
. "$demo/passwords.env"
set +a

# The stand-in's service list and an empty Windows folder of our own, so that the user's own
# settings are neither read nor changed.
export OCIW32_HOME=$demo/ociw32
export WINDIR=$demo/windows
mkdir -p "$OCIW32_HOME" "$WINDIR"
printf 'DEMO = %s\n' "$demo/demo.db" > "$OCIW32_HOME/services.conf"

status=0
run() {
  echo
  echo "== $1"
  shift
  echo "\$ qlnhost $*"
  if ! "$qlnhost" --format table "$@"; then
    status=1
  fi
}

title() { sed -n 's/^ *"title": *"\(.*\)",*$/\1/p' "$1"; }

run "The objects SCOTT may report on" tables --service DEMO --user SCOTT \
  --password-env DEMO_SCOTT_PASSWORD --owner SCOTT
run "The columns of SCOTT.EMP as the driver describes them" describe SCOTT.EMP \
  --connection "$reports/employees_1981.json"
run "$(title "$reports/employees_1981.json")" run "$reports/employees_1981.json"
run "The same report's statement, as the engine shows it (display mode)" \
  sql "$reports/employees_1981.json"
run "$(title "$reports/departments_and_staff.json")" run "$reports/departments_and_staff.json"
run "$(title "$reports/staff_of_department.json")" run "$reports/staff_of_department.json"
run "The procedure's block, as the engine shows it" sql "$reports/staff_of_department.json"
run "$(title "$reports/notes.json")" run "$reports/notes.json"

echo
if [ $status -ne 0 ]; then
  echo "demo: some reports failed (see above)" >&2
  exit $status
fi
echo "demo: all reports ran"
rel() { realpath --relative-to="$top" "$1"; }
cat <<EOT

To run a report yourself, from the top folder of the project:

    . $(rel "$demo/passwords.env")            # the demo's passwords, exported
    export OCIW32_HOME=$(rel "$OCIW32_HOME")    # where the stand-in finds the service DEMO
    $(rel "$qlnhost") run $reports/employees_1981.json
    $(rel "$qlnhost") --format html run $reports/departments_and_staff.json > staff.html

examples/reports/README.md explains the definitions and how to write your own.
EOT
