#!/usr/bin/env bash
# The benchmark suite of `make bench`: builds the benchmarks, makes the datasets (once; they
# are a function of their size only and are kept in build/native/bench-data), runs every
# benchmark and prints one table of ratios with the figures and the command that reproduces
# each. Full outputs are kept in build/native/bench-results.
#
#   scripts/bench.sh            # everything (a few minutes)
#   scripts/bench.sh --quick    # fewer repetitions, for a first look
#   scripts/bench.sh --no-profile
set -uo pipefail
cd "$(dirname "$0")/.."
build=build/native
results=$build/bench-results
repetitions=3
profile=1
for arg in "$@"; do
  case "$arg" in
    --quick) repetitions=1 ;;
    --no-profile) profile=0 ;;
    *) echo "bench.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

# Configure again: the benchmark libraries may have been installed after the last configure.
cmake --preset native >/dev/null || exit 1
targets=(read_path_bench memo_bench catalogue_bench query_builder_bench ociw32_fetch lookup_bench)
if ! cmake --build --preset native -j 8 --target "${targets[@]}" >/dev/null; then
  echo "bench.sh: the benchmarks do not build (is libbenchmark-dev installed?)" >&2
  cmake --build --preset native -j 8 --target "${targets[@]}" 2>&1 | tail -20 >&2
  exit 1
fi
# The report runner joins when the tree has it.
cmake --build --preset native -j 8 --target qlnhost >/dev/null 2>&1 || true
mkdir -p "$results"
summary=$results/summary.txt
: >"$summary"
export XO_BENCH_SUMMARY=$PWD/$summary
export XO_BUILD_DIR=$PWD/$build
gb=(--benchmark_repetitions=$repetitions --benchmark_color=false)
bin=$build/bin

note() { echo "note|$*" >>"$summary"; }
line() { echo "$1|$2|$3|$4|$5" >>"$summary"; }
run() {  # name, command...
  local name=$1; shift
  echo "bench: $name ..." >&2
  if ! "$@" >"$results/$name.txt" 2>&1; then
    note "$name failed; see $results/$name.txt"
  fi
}

# The datasets first, so that no timed or measured run makes one. A dataset that cannot be
# made is noted and the rest runs.
for data in realistic sequential; do
  for rows in 100000 1000000; do
    run "data-$data-$rows" "$bin/read_path_bench" --data $data --rows $rows --benchmark_filter=none
  done
done

run read_path "$bin/read_path_bench" --data realistic --rows 1000000 --minus 100000 "${gb[@]}"
run read_path_sequential "$bin/read_path_bench" --data sequential --rows 1000000 "${gb[@]}"

# Whole processes in turns on one processor: `--once driver` and `--once sqlite` one after
# the other, CPU time (user + system) of each, the median of the turns. The rows alone are
# the 1,000,000-row read less the 100,000-row one. A read whose rows or checksum differ from
# the plain loop's reports nothing.
cpu=${XO_BENCH_CPU:-$(( $(nproc) - 1 ))}
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
turns=$(( repetitions * 3 ))
turn() {  # data rows mode -> "cpu_seconds checksum", or nothing
  local out
  out=$( { /usr/bin/time -f "cpu=%U+%S" "${pin[@]}" "$bin/read_path_bench" --once "$3" \
      --data "$1" --rows "$2"; } 2>&1 ) || return 0
  local sum secs
  sum=$(sed -n 's/.*rows=\([0-9]*\) checksum=\([0-9a-f]*\).*/\1:\2/p' <<<"$out")
  secs=$(sed -n 's/^cpu=\([0-9.]*\)+\([0-9.]*\)$/\1 \2/p' <<<"$out" | awk '{ print $1 + $2 }')
  [ -n "$sum" ] && [ -n "$secs" ] && echo "$secs $sum"
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
processes() {  # data
  local data=$1 log=$results/processes-$1.txt rows mode t
  : >"$log"
  for _ in $(seq "$turns"); do
    for rows in 100000 1000000; do
      for mode in driver sqlite; do
        t=$(turn "$data" $rows $mode)
        [ -n "$t" ] && echo "$rows $mode $t" >>"$log"
      done
    done
  done
  # Every read of a size must have the plain loop's rows and checksum.
  for rows in 100000 1000000; do
    local want
    want=$(awk -v r=$rows '$1 == r && $2 == "sqlite" { print $4; exit }' "$log")
    if [ -z "$want" ] || awk -v r=$rows -v w="$want" '$1 == r && $4 != w { bad = 1 } END { exit !bad }' "$log"; then
      note "whole processes ($data, $rows rows): a read's rows or checksum differ from the plain loop's, or no read ran; see $log"
      return
    fi
  done
  local d1 s1 d0 s0
  d1=$(awk '$1 == 1000000 && $2 == "driver" { print $3 }' "$log" | median)
  s1=$(awk '$1 == 1000000 && $2 == "sqlite" { print $3 }' "$log" | median)
  d0=$(awk '$1 == 100000 && $2 == "driver" { print $3 }' "$log" | median)
  s0=$(awk '$1 == 100000 && $2 == "sqlite" { print $3 }' "$log" | median)
  local again="${pin[*]} build/native/bin/read_path_bench --once driver --data $data --rows 1000000 (in turns with --once sqlite, and both with --rows 100000)"
  local whole alone wt at
  whole=$(awk -v a="$d1" -v b="$s1" 'BEGIN { if (b > 0) printf "%.2f", a / b }')
  alone=$(awk -v a="$d1" -v b="$s1" -v c="$d0" -v d="$s0" 'BEGIN { if (b - d > 0) printf "%.2f", (a - c) / (b - d) }')
  if [ "$data" = realistic ]; then wt="<= 1.35"; at="<= 1.25"; else wt="-"; at="-"; fi
  met() { [ "$2" = "-" ] && { echo -; return; }; awk -v r="$1" -v t="${2#<= }" 'BEGIN { print (r <= t ? "yes" : "no") }'; }
  [ -n "$whole" ] && line "read 1,000,000 $data rows with logon: driver / sqlite3_step (processes)" "$whole" "$wt" "$(met "$whole" "$wt")" "$again"
  [ -n "$alone" ] && line "read 1,000,000 less 100,000 $data rows: driver / sqlite3_step (processes)" "$alone" "$at" "$(met "$alone" "$at")" "$again"
}
if [ -x /usr/bin/time ]; then
  processes realistic
  processes sequential
else
  note "/usr/bin/time is missing: no whole-process read figures"
fi

# Memory: whole runs of one read each, the peak resident set against the process's start.
mem() {  # mode rows -> rise in KiB (realistic rows)
  "$bin/read_path_bench" --once "$1" --data realistic --rows "$2" 2>>"$results/memory.txt" |
    tee -a "$results/memory.txt" | sed -n 's/.*rise_kib=\([0-9-]*\).*/\1/p'
}
: >"$results/memory.txt"
small=$(mem driver 100000)
large=$(mem driver 1000000)
if [ -n "$small" ] && [ -n "$large" ]; then
  again="build/native/bin/read_path_bench --once driver --data realistic --rows 1000000"
  for pair in "100,000:$small" "1,000,000:$large"; do
    rows=${pair%%:*}; kib=${pair#*:}
    mib=$(awk -v k="$kib" 'BEGIN { printf "%.2f", k / 1024 }')
    met=$(awk -v k="$kib" 'BEGIN { print (k <= 16384 ? "yes" : "no") }')
    line "read path: driver peak memory above start, $rows rows (MiB)" "$mib" "<= 16" "$met" "$again"
  done
  growth=$(awk -v a="$small" -v b="$large" 'BEGIN { printf "%.2f", (b - a) / 1024 }')
  flat=$(awk -v a="$small" -v b="$large" 'BEGIN { d = b - a; if (d < 0) d = -d; print (d <= 1024 ? "yes" : "no") }')
  line "read path: driver peak memory, 1,000,000 less 100,000 rows (MiB)" "$growth" "flat (<= 1)" "$flat" "$again"
else
  note "read path memory not measured; see $results/memory.txt"
fi
odbcPeak=$(mem odbc 1000000)
if [ -n "$odbcPeak" ]; then
  line "read path: ODBC peak memory above start, 1,000,000 rows (MiB)" \
    "$(awk -v k="$odbcPeak" 'BEGIN { printf "%.2f", k / 1024 }')" "-" "-" \
    "build/native/bin/read_path_bench --once odbc --data realistic --rows 1000000"
fi

# The report runner, when it is there: the same rows read as a whole process, and a report
# with a lookup per record.
if [ -x "$bin/qlnhost" ] && [ -x scripts/bench_qlnhost.sh ]; then
  run qlnhost scripts/bench_qlnhost.sh "$build"
  run lookup scripts/bench_lookup.sh "$build"
else
  note "qlnhost is not built: the read path ran in-process only"
fi

run memo "$bin/memo_bench" "${gb[@]}"
run catalogue "$bin/catalogue_bench" "${gb[@]}"
run builder "$bin/query_builder_bench" "${gb[@]}"
run ociw32_fetch "$bin/ociw32_fetch" "${gb[@]}"
ratio=$(sed -n 's/^ociw32 fetch \/ plain sqlite3_step: \([0-9.]*\).*/\1/p' "$results/ociw32_fetch.txt")
if [ -n "$ratio" ]; then
  line "stand-in alone: OCI array fetch / sqlite3_step, 1,000,000 rows" "$ratio" "-" "-" \
    "build/native/bin/ociw32_fetch"
fi

# Instructions per row of the read path (repeatable, unlike times).
if [ "$profile" = 1 ]; then
  if command -v valgrind >/dev/null; then
    for mode in driver sqlite; do
      out=$results/callgrind.$mode
      echo "bench: callgrind $mode ..." >&2
      valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$bin/read_path_bench" --once $mode --data realistic --rows 100000 >"$results/callgrind.$mode.txt" 2>&1
      total=$(sed -n 's/^summary: *//p' "$out" | head -1)
      [ -n "$total" ] && line "read path: instructions per row, $mode (callgrind, 100,000 realistic rows)" \
        "$(awk -v t="$total" 'BEGIN { printf "%.0f", t / 100000 }')" "-" "-" \
        "valgrind --tool=callgrind build/native/bin/read_path_bench --once $mode --data realistic --rows 100000"
      callgrind_annotate "$out" 2>/dev/null | head -60 >"$results/profile.$mode.txt"
    done
  else
    note "valgrind is not installed: no instruction counts"
  fi
fi

# The table.
echo
echo "xodrv32 benchmarks ($(date -u +%Y-%m-%d), $(nproc) processors, $repetitions repetitions, medians)"
awk -F'|' '
  $1 == "note" { notes[++n] = $2; next }
  { rows[++m] = $0; if (length($1) > w) w = length($1) }
  END {
    fmt = "%-" w "s  %9s  %-18s  %-4s\n"
    printf fmt, "figure", "value", "target", "met"
    for (i = 1; i <= m; i++) { split(rows[i], f, "|"); printf fmt, f[1], f[2], f[3], f[4] }
    print ""
    print "To reproduce a figure:"
    for (i = 1; i <= m; i++) { split(rows[i], f, "|"); if (!(f[5] in seen)) { seen[f[5]] = 1; print "  " f[5] } }
    if (n > 0) { print ""; for (i = 1; i <= n; i++) print "note: " notes[i] }
  }' "$summary"
echo
echo "Full outputs: $results/"
