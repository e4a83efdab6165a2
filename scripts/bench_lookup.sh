#!/usr/bin/env bash
# A report with a lookup per record: 1,000,000 ORDERS, each looking up its customer by key in
# CUSTOMERS (10,000 rows, the key its primary key), run by `qlnhost run` (CSV to /dev/null)
# with and without the lookup, beside the plain loop that reads the same masters and
# prepares, steps and finalizes the same lookup statement per key (`lookup_bench`), and the
# same masters alone. The cost of one lookup is the run with lookups less the run without,
# per lookup, for each side; the peak resident set of the run with lookups is set against
# the process's start (`qlnhost --help`). Called by scripts/bench.sh.
#
#   scripts/bench_lookup.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
bin=$build/bin
results=$build/bench-results
data=${XO_BENCH_DATA:-$build/bench-data}
summary=${XO_BENCH_SUMMARY:-/dev/null}
rows=${XO_LOOKUP_ROWS:-1000000}
keys=10000
mkdir -p "$results"
export XO_BENCH_PASSWORD=bench WINDIR=$PWD/$data/windows TMP=$PWD/$data/windows
mkdir -p "$WINDIR"
cpu=${XO_BENCH_CPU:-$(( $(nproc) - 1 ))}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
log=$results/lookup.txt
: >"$log"
note() { echo "note|$*" >>"$summary"; }

if [ ! -x /usr/bin/time ] || [ ! -x "$bin/lookup_bench" ] || [ ! -x "$bin/qlnhost" ]; then
  note "lookups: /usr/bin/time, lookup_bench or qlnhost is missing; not measured"
  exit 0
fi
if ! db=$("$bin/lookup_bench" --rows "$rows" --keys $keys 2>>"$log"); then
  note "lookups: the dataset cannot be made; see $log"
  exit 0
fi
for kind in lookup plain; do
  {
    echo "{"
    echo "  \"title\": \"ORDERS\","
    echo "  \"connection\": {\"service\": \"$db\", \"user\": \"BENCH\", \"passwordEnv\": \"XO_BENCH_PASSWORD\", \"silent\": true},"
    echo "  \"tables\": [{\"name\": \"BENCH.ORDERS\", \"fields\": [\"ID\", \"CUSTNO\", \"AMOUNT\"]}]$([ $kind = lookup ] && echo ,)"
    [ $kind = lookup ] && echo "  \"lookup\": {\"table\": {\"name\": \"BENCH.CUSTOMERS\", \"fields\": [\"CUSTNO\", \"NAME\"]}, \"key\": \"CUSTNO\", \"master\": \"ORDERS.CUSTNO\"}"
    echo "}"
  } >"$results/orders-$kind.json"
done
# CPU seconds and peak KiB of one run.
timed() {
  local out file=$results/lookup.time.$$
  /usr/bin/time -o "$file" -f "cpu=%U+%S peak=%M" "${pin[@]}" "$@" >/dev/null 2>/dev/null
  out=$(tail -1 "$file")
  rm -f "$file"
  echo "$* $out" >>"$log"
  awk -F'[=+ ]' '{ for (i = 1; i <= NF; ++i) { if ($i == "cpu") c = $(i + 1) + $(i + 2); if ($i == "peak") p = $(i + 1) } } END { print c, p }' <<<"$out"
}
host=("$bin/qlnhost" --driver "$build/lib/xodrv32.so" --format csv run)
read -r startCpu startPeak < <(timed "$bin/qlnhost" --help)
read -r hostLookups hostPeak < <(timed "${host[@]}" "$results/orders-lookup.json")
read -r hostMasters _ < <(timed "${host[@]}" "$results/orders-plain.json")
read -r plainLookups _ < <(timed "$bin/lookup_bench" --rows "$rows" --keys $keys --once lookups)
read -r plainMasters _ < <(timed "$bin/lookup_bench" --rows "$rows" --keys $keys --once masters)
found=$("$bin/lookup_bench" --rows "$rows" --keys $keys --once lookups | sed -n 's/.*found=\([0-9]*\).*/\1/p')
lines=$("${host[@]}" "$results/orders-lookup.json" 2>/dev/null | wc -l)
if [ "$lines" != $((rows + 1)) ] || [ -z "$found" ]; then
  note "lookups: the report's records ($lines lines) or the plain loop's do not add up; no figure"
  exit 0
fi
label=$(echo "$rows" | sed -e :a -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/; ta')
again="${pin[*]} ${host[*]} $results/orders-lookup.json >/dev/null (beside orders-plain.json and ${pin[*]} $bin/lookup_bench --rows $rows --once lookups|masters)"
ratio=$(awk -v a="$hostLookups" -v b="$hostMasters" -v c="$plainLookups" -v d="$plainMasters" \
  'BEGIN { if (c - d > 0) printf "%.2f", (a - b) / (c - d) }')
[ -n "$ratio" ] && echo "lookup by key, $label masters: one lookup / plain prepare, step and finalize (processes)|$ratio|<= 2.00|$(awk -v r="$ratio" 'BEGIN { print (r <= 2 ? "yes" : "no") }')|$again" >>"$summary"
rise=$(awk -v a="$hostPeak" -v b="$startPeak" 'BEGIN { printf "%.2f", (a - b) / 1024 }')
echo "lookup by key, $label masters: qlnhost peak memory above its start (MiB)|$rise|<= 16|$(awk -v r="$rise" 'BEGIN { print (r <= 16 ? "yes" : "no") }')|$again" >>"$summary"
echo "lookup by key, $label masters: qlnhost with lookups, s (CPU)|$hostLookups|-|-|$again" >>"$summary"
