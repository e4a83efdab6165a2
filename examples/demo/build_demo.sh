#!/usr/bin/env bash
# Builds the demo database (default build/native/demo/demo.db) with ora7sql from the SQL files
# of this folder. Passwords come from the environment:
#   DEMO_SYS_PASSWORD DEMO_SYSTEM_PASSWORD DEMO_SCOTT_PASSWORD DEMO_SALES_PASSWORD
#   DEMO_GUEST_PASSWORD
# Any that is not set is generated at random; all of them are written to passwords.env beside
# the database (readable by the owner only), which later steps can source.
# Options: --out FILE (the database file), --server-version V, --force (replace the file).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
ora7sql=${ORA7SQL:-$top/build/native/bin/ora7sql}
out=$top/build/native/demo/demo.db
version=7.3.4.0.0
force=0
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --server-version) version=$2; shift 2 ;;
    --force) force=1; shift ;;
    *) echo "build_demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$ora7sql" ] || { echo "build_demo.sh: $ora7sql not built" >&2; exit 2; }
mkdir -p "$(dirname "$out")"
if [ -e "$out" ]; then
  [ "$force" = 1 ] || { echo "build_demo.sh: $out exists (use --force)" >&2; exit 2; }
  rm -f "$out" "$out-wal" "$out-shm"
fi

gen() { head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16; }
check() {
  # Passwords reach SQL text as quoted identifiers: keep them to safe characters.
  case "$2" in
    ''|*[!A-Za-z0-9_#\$-]*) echo "build_demo.sh: $1 may only hold letters, digits, _ # \$ -" >&2; exit 2 ;;
  esac
}
: "${DEMO_SYS_PASSWORD:=$(gen)}"
: "${DEMO_SYSTEM_PASSWORD:=$(gen)}"
: "${DEMO_SCOTT_PASSWORD:=$(gen)}"
: "${DEMO_SALES_PASSWORD:=$(gen)}"
: "${DEMO_GUEST_PASSWORD:=$(gen)}"
for v in DEMO_SYS_PASSWORD DEMO_SYSTEM_PASSWORD DEMO_SCOTT_PASSWORD DEMO_SALES_PASSWORD \
         DEMO_GUEST_PASSWORD; do
  check "$v" "${!v}"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pwfile="$(dirname "$out")/passwords.env"
( umask 077
  {
    echo "export DEMO_SYS_PASSWORD=$DEMO_SYS_PASSWORD"
    echo "export DEMO_SYSTEM_PASSWORD=$DEMO_SYSTEM_PASSWORD"
    echo "export DEMO_SCOTT_PASSWORD=$DEMO_SCOTT_PASSWORD"
    echo "export DEMO_SALES_PASSWORD=$DEMO_SALES_PASSWORD"
    echo "export DEMO_GUEST_PASSWORD=$DEMO_GUEST_PASSWORD"
  } > "$pwfile" )

sed -e "s/&SCOTT_PASSWORD/$DEMO_SCOTT_PASSWORD/" -e "s/&SALES_PASSWORD/$DEMO_SALES_PASSWORD/" \
    -e "s/&GUEST_PASSWORD/$DEMO_GUEST_PASSWORD/" "$here/01_users.sql" > "$work/01_users.sql"

# LONG values of 0, 1999, 2000, 2001, 4500 and 100000 bytes, written as concatenations of
# short literals. The text repeats the alphabet so a reader can check every position.
long_literal() {
  local n=$1 chunk=10000 done=0 first=1 piece
  local alphabet=abcdefghijklmnopqrstuvwxyz
  local line=""
  while [ ${#line} -lt $((chunk + 26)) ]; do line="$line$alphabet"; done
  while [ $done -lt "$n" ]; do
    local len=$((n - done < chunk ? n - done : chunk))
    local start=$((done % 26))
    piece=${line:$start:$len}
    [ $first = 1 ] || printf ' ||\n  '
    printf "'%s'" "$piece"
    first=0
    done=$((done + len))
  done
}
{
  echo "INSERT INTO NOTES VALUES (1, 'empty', NULL);"
  id=2
  for n in 1999 2000 2001 4500 100000; do
    printf "INSERT INTO NOTES VALUES (%d, '%d bytes', " "$id" "$n"
    long_literal "$n"
    echo ");"
    id=$((id + 1))
  done
  echo "COMMIT;"
} > "$work/notes.sql"

export OCIW32_SYS_PASSWORD=$DEMO_SYS_PASSWORD OCIW32_SYSTEM_PASSWORD=$DEMO_SYSTEM_PASSWORD
q=(-q)
"$ora7sql" "$out" --create --server-version "$version" "${q[@]}"
"$ora7sql" "$out" -u "SYSTEM/$DEMO_SYSTEM_PASSWORD" -f "$work/01_users.sql" "${q[@]}"
"$ora7sql" "$out" -u "SCOTT/$DEMO_SCOTT_PASSWORD" -f "$here/02_scott.sql" \
  -f "$here/02_scott_objects.sql" -f "$work/notes.sql" -f "$here/03_scott_code.sql" "${q[@]}"
"$ora7sql" "$out" -u "SALES/$DEMO_SALES_PASSWORD" -f "$here/04_sales.sql" "${q[@]}"
"$ora7sql" "$out" -u "SYSTEM/$DEMO_SYSTEM_PASSWORD" -f "$here/05_public.sql" "${q[@]}"
echo "build_demo.sh: $out (passwords in $pwfile)"
