#!/usr/bin/env bash
# The read path as a whole process: `qlnhost run` over ROWS5 (CSV to /dev/null) beside the
# plain sqlite3_step loop run as a process of its own, for 100,000 and 1,000,000 rows. Three
# runs each, the median CPU time (user + system) and the peak resident set of each run
# (/usr/bin/time). Called by scripts/bench.sh, which has made the datasets.
#
#   scripts/bench_qlnhost.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
bin=$build/bin
results=$build/bench-results
data=${XO_BENCH_DATA:-$build/bench-data}
summary=${XO_BENCH_SUMMARY:-/dev/null}
mkdir -p "$results"
export XO_BENCH_PASSWORD=bench WINDIR=$PWD/$data/windows TMP=$PWD/$data/windows
mkdir -p "$WINDIR"

if [ ! -x /usr/bin/time ]; then
  echo "note|/usr/bin/time is missing: no whole-process figures for qlnhost" >>"$summary"
  exit 0
fi

# Median CPU seconds and median peak KiB of three runs of a command.
measure() {
  local out=$results/qlnhost.time.$$
  : >"$out"
  for _ in 1 2 3; do
    /usr/bin/time -o "$out" -a -f "%U %S %M" "$@" >/dev/null 2>>"$results/qlnhost.txt"
  done
  local cpu mem
  cpu=$(awk '{ printf "%.3f\n", $1 + $2 }' "$out" | sort -n | sed -n 2p)
  mem=$(awk '{ print $3 }' "$out" | sort -n | sed -n 2p)
  echo "$cpu $mem"
  rm -f "$out"
}

for rows in 100000 1000000; do
  db=$PWD/$data/rows5-$rows.db
  if [ ! -f "$db" ]; then
    echo "note|qlnhost: no dataset $db" >>"$summary"
    continue
  fi
  report=$results/rows5-$rows.json
  cat >"$report" <<EOF
{
  "title": "ROWS5, $rows rows",
  "connection": {"service": "$db", "user": "BENCH", "passwordEnv": "XO_BENCH_PASSWORD", "silent": true},
  "tables": [{"name": "BENCH.ROWS5", "fields": ["ID", "NAME", "AMOUNT", "HIRED", "CODE"]}]
}
EOF
  echo "qlnhost run $report" >>"$results/qlnhost.txt"
  read -r hostCpu hostPeak < <(measure "$bin/qlnhost" --driver "$build/lib/xodrv32.so" --format csv run "$report")
  read -r plainCpu plainPeak < <(measure "$bin/read_path_bench" --once sqlite --rows "$rows")
  echo "rows=$rows qlnhost cpu=$hostCpu peak_kib=$hostPeak; plain cpu=$plainCpu peak_kib=$plainPeak" \
    >>"$results/qlnhost.txt"
  label=$(echo "$rows" | sed -e :a -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/; ta')
  again="/usr/bin/time -v $bin/qlnhost --driver $build/lib/xodrv32.so --format csv run $report >/dev/null"
  if [ "$rows" = 1000000 ]; then
    ratio=$(awk -v a="$hostCpu" -v b="$plainCpu" 'BEGIN { if (b > 0) printf "%.2f", a / b }')
    [ -n "$ratio" ] && echo "qlnhost run (CSV out), $label rows, whole process / plain sqlite3_step process|$ratio|<= 1.30|$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3 ? "yes" : "no") }')|$again" >>"$summary"
  fi
  echo "qlnhost run: peak resident set, $label rows (MiB)|$(awk -v k="$hostPeak" 'BEGIN { printf "%.2f", k / 1024 }')|-|-|$again" >>"$summary"
done
