#!/bin/bash
# A save state of a //e with a copy of the demo disk in each drive, as state_bench measures it:
# milliseconds to save one and to load one (the median of five runs, host time, the file system
# under TMPDIR included) and the file's size, at the demo's menu and after its disk test wrote a
# sector.
#
#   bench/measure_state.sh BUILD      BUILD: a build folder with the benchmarks, e.g. build
#
# Exits 1 when a benchmark could not run, 2 for unusable arguments.
set -u
if [ $# -ne 1 ] || [ ! -x "$1/bench/state_bench" ]; then
  echo "usage: measure_state.sh BUILD (a build folder with bench/state_bench)" >&2
  exit 2
fi
"$1/bench/state_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | awk -F, '
  NR == 1 { next }
  { name = $1; gsub(/"/, "", name) }
  $9 == "true" { print name ": could not run: " $10; failed = 1; next }
  name ~ /_median$/ {
    sub(/_median$/, "", name); split(name, part, "/"); sub(/^BM_/, "", part[1])
    printf "%-10s %-18s %6.2f ms   file %d bytes\n", part[1], part[2], $3, $11
  }
  END { exit failed }'
