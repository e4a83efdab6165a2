#!/usr/bin/env bash
# Runs the end-to-end tests and the reliability tests of the native build under valgrind's
# memcheck, each with the environment CTest gives it. A test fails on any invalid read or
# write, use of uninitialised memory, or definite leak (--error-exitcode). Slow (minutes),
# so not part of `make test`.
# Usage: scripts/memcheck.sh [ctest -R regex]     (default: the module label and reliability_)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/native
select=(-L module)
[ $# -gt 0 ] && select=(-R "$1")
list() { ctest --test-dir "$build" -N "$@" --show-only=json-v1; }
tests=$( (list "${select[@]}"; if [ $# -eq 0 ]; then list -R '^reliability_'; fi) | python3 -c '
import json, sys
seen = set()
text, docs, at = sys.stdin.read(), [], 0
decoder = json.JSONDecoder()
while at < len(text):
    if text[at].isspace():
        at += 1
        continue
    doc, at = decoder.raw_decode(text, at)
    docs.append(doc)
for doc in docs:
    for t in doc.get("tests", []):
        if t["name"] in seen:
            continue
        seen.add(t["name"])
        env = [p["value"] for p in t.get("properties", []) if p["name"] == "ENVIRONMENT"]
        env = env[0] if env else []
        print("\t".join([t["name"], ";".join(env)] + t["command"]))
')
failed=0
while IFS=$'\t' read -r name env command; do
  [ -z "$name" ] && continue
  read -r -a argv <<<"$command"
  log="$build/memcheck/$name.log"
  mkdir -p "$build/memcheck"
  echo "memcheck: $name"
  if ! (IFS=';'; for kv in $env; do export "$kv"; done
        valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
          --show-leak-kinds=definite --track-origins=yes --log-file="$log" "${argv[@]}" \
          >"$log.out" 2>&1); then
    echo "memcheck: $name FAILED; see $log and $log.out"
    failed=1
  fi
done <<<"$tests"
exit $failed
