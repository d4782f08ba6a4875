#!/bin/bash
# What the rewind ring holds for a minute of a running machine: the demo disk's hi-res part
# (key 4 at its menu; it draws its picture and then waits for a key), a save state every half
# second of emulated time for 60 s, each made by `vintra-cli run --save-state` (the run is the
# same every time, so the states are those of one run), pushed into the ring by rewind_bench's
# BM_RewindMachineStates.
#
#   bench/measure_rewind.sh BUILD      BUILD: a build folder with the benchmarks, e.g. build
#
# Exits 2 for unusable arguments.
set -u
if [ $# -ne 1 ] || [ ! -x "$1/bin/vintra-cli" ] || [ ! -x "$1/bench/rewind_bench" ]; then
  echo "usage: measure_rewind.sh BUILD (a build folder with bin/vintra-cli and bench/rewind_bench)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
start=3000000        # the menu is up and the key typed well before
half_second=510242   # half of the machine's 1,020,484 cycles a second
# A script ends the run once it is done, so the last step waits for a text the part never shows:
# the run goes on to its cycle limit (and says the text never showed, exit 3).
for i in $(seq -w 0 119); do
  cycles=$((start + 10#$i * half_second))
  (cd "$work" && "$build/bin/vintra-cli" run --wait 'PRESS A KEY' --type 4 --wait 'NOT ON THIS SCREEN' \
    --cycles "$cycles" --save-state "$work/state-$i.vstate" >/dev/null 2>&1)
  [ -s "$work/state-$i.vstate" ] || { echo "measure_rewind.sh: run $i made no state" >&2; exit 1; }
done
mkdir "$work/states" && mv "$work"/state-*.vstate "$work/states/"
VINTRA_REWIND_STATES="$work/states" "$build/bench/rewind_bench" --benchmark_filter=BM_RewindMachineStates
