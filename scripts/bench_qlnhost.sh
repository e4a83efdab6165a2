#!/usr/bin/env bash
# The read path as a whole process: `qlnhost run` over ROWS5 (CSV to /dev/null) beside the
# plain loop that writes the same CSV text (`read_path_bench --once csv`: sqlite3_step and the
# runner's own number and date writers), for both datasets and 100,000 and 1,000,000 rows.
# The two are run in turns on one processor; the median CPU time (user + system) and peak
# resident set of each. Both outputs must be byte for byte the same, else no figure.
# Called by scripts/bench.sh, which has made the datasets.
#
#   scripts/bench_qlnhost.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
bin=$build/bin
results=$build/bench-results
data=${XO_BENCH_DATA:-$build/bench-data}
summary=${XO_BENCH_SUMMARY:-/dev/null}
turns=${XO_BENCH_TURNS:-5}
mkdir -p "$results"
export XO_BENCH_PASSWORD=bench WINDIR=$PWD/$data/windows TMP=$PWD/$data/windows
mkdir -p "$WINDIR"
cpu=${XO_BENCH_CPU:-$(( $(nproc) - 1 ))}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")

if [ ! -x /usr/bin/time ]; then
  echo "note|/usr/bin/time is missing: no whole-process figures for qlnhost" >>"$summary"
  exit 0
fi

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

for dataset in realistic sequential; do
  prefix=rows5; [ $dataset = realistic ] && prefix=real5
  for rows in 100000 1000000; do
    db=$PWD/$data/$prefix-$rows.db
    label=$(echo "$rows" | sed -e :a -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/; ta')
    # A dataset is whole once its stamp is there (one being made has none yet).
    if [ ! -f "$db" ] || [ ! -f "$db.complete" ]; then
      echo "note|qlnhost: no $dataset dataset of $label rows" >>"$summary"
      continue
    fi
    # The report is written beside and renamed into place, so that a qlnhost of another run
    # side by side never reads it half written.
    report=$results/$prefix-$rows.json
    cat >"$report.$$" <<JSON
{
  "title": "ROWS5, $rows rows",
  "connection": {"service": "$db", "user": "BENCH", "passwordEnv": "XO_BENCH_PASSWORD", "silent": true},
  "tables": [{"name": "BENCH.ROWS5", "fields": ["ID", "NAME", "AMOUNT", "HIRED", "CODE"]}]
}
JSON
    mv -f "$report.$$" "$report"
    host=("$bin/qlnhost" --driver "$build/lib/xodrv32.so" --format csv run "$report")
    plain=("$bin/read_path_bench" --once csv --data $dataset --rows $rows)
    # The same bytes from two whole runs (both exit 0), or no figure. A run that differs or
    # fails leaves what explains it in $results/qlnhost-DATASET-ROWS.differs.txt: both exit
    # codes, both standard errors, the sizes and the first difference with its lines.
    base=$results/qlnhost-$dataset-$rows
    rm -f "$base.differs.txt"
    # The outputs and timings in a folder of this run's own, so that runs side by side do not
    # mix them; the timings are kept as $base.txt at the end.
    pair=$(mktemp -d "$results/qlnhost-pair.XXXXXX")
    "${host[@]}" >"$pair/host.csv" 2>"$pair/host.err"
    hostRc=$?
    "${plain[@]}" >"$pair/plain.csv" 2>"$pair/plain.err"
    plainRc=$?
    if [ $hostRc -ne 0 ] || [ $plainRc -ne 0 ] || ! cmp -s "$pair/host.csv" "$pair/plain.csv"; then
      {
        echo "qlnhost exit $hostRc, $(wc -c <"$pair/host.csv") bytes: ${host[*]}"
        echo "plain loop exit $plainRc, $(wc -c <"$pair/plain.csv") bytes: ${plain[*]}"
        echo "first difference: $(cmp "$pair/host.csv" "$pair/plain.csv" 2>&1 | head -1)"
        line=$(cmp "$pair/host.csv" "$pair/plain.csv" 2>/dev/null | sed -n 's/.* line \([0-9]*\)$/\1/p')
        if [ -n "$line" ]; then
          echo "qlnhost's lines $line and on:"
          sed -n "${line},$((line + 2))p" "$pair/host.csv"
          echo "the plain loop's lines $line and on:"
          sed -n "${line},$((line + 2))p" "$pair/plain.csv"
        fi
        echo "--- qlnhost's standard error:"
        cat "$pair/host.err"
        echo "--- the plain loop's standard error:"
        cat "$pair/plain.err"
      } >"$base.differs.txt"
      rm -rf "$pair"
      echo "note|qlnhost ($dataset, $label rows): its CSV differs from the plain loop's or a run failed; no figure (see $base.differs.txt)" >>"$summary"
      continue
    fi
    rm -f "$pair"/*.csv "$pair"/*.err
    log=$pair/times.txt
    : >"$log"
    for _ in $(seq "$turns"); do
      /usr/bin/time -o "$log" -a -f "host %U %S %M %x" "${pin[@]}" "${host[@]}" >/dev/null 2>/dev/null
      /usr/bin/time -o "$log" -a -f "plain %U %S %M %x" "${pin[@]}" "${plain[@]}" >/dev/null 2>/dev/null
    done
    # A turn that failed (its exit code last) times no whole run.
    hostCpu=$(awk '$1 == "host" { print $2 + $3 }' "$log" | median)
    plainCpu=$(awk '$1 == "plain" { print $2 + $3 }' "$log" | median)
    hostPeak=$(awk '$1 == "host" { print $4 }' "$log" | median)
    failed=0
    awk '($1 == "host" || $1 == "plain") && $5 != 0 { bad = 1 } END { exit !bad }' "$log" && failed=1
    mv -f "$log" "$base.txt"
    rm -rf "$pair"
    if [ $failed = 1 ]; then
      echo "note|qlnhost ($dataset, $label rows): a timed run failed; no figure (see $base.txt)" >>"$summary"
      continue
    fi
    again="${pin[*]} $bin/qlnhost --driver $build/lib/xodrv32.so --format csv run $report >/dev/null (in turns with ${pin[*]} ${plain[*]} >/dev/null)"
    if [ "$rows" = 1000000 ]; then
      ratio=$(awk -v a="$hostCpu" -v b="$plainCpu" 'BEGIN { if (b > 0) printf "%.2f", a / b }')
      target="-"; met="-"
      if [ $dataset = realistic ]; then
        target="<= 1.20"; met=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.2 ? "yes" : "no") }')
      fi
      [ -n "$ratio" ] && echo "qlnhost run (CSV out), $label $dataset rows / plain loop writing the same CSV (processes)|$ratio|$target|$met|$again" >>"$summary"
    fi
    echo "qlnhost run: peak resident set, $label $dataset rows (MiB)|$(awk -v k="$hostPeak" 'BEGIN { printf "%.2f", k / 1024 }')|-|-|$again" >>"$summary"
  done
done
