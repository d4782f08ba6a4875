#!/bin/bash
# What the pacing costs and how well it keeps time at the machine's own speed (--speed 10), as
# a user runs vintra-cli:
#
#   1. the share of one core (user + system time over wall time) of 8 emulated seconds at the
#      demo's menu prompt, and playing its tune, without and with the wave output;
#   2. the host time of 10 emulated seconds: the difference between a 15 s and a 5 s run, at
#      the menu and in a program that clicks the speaker without a pause (the boot, which runs
#      unpaced while the drive spins, is in both and drops out);
#   3. the tune's notes as the wave device received them (SDL's disk audio driver), by
#      wave_notes; with a baseline build, compared with the baseline's notes.
#
#   bench/measure_pacing.sh BUILD [BASELINE_BUILD]    BUILD: a build folder, e.g. build
#
# Each figure is the median of RUNS runs (the environment variable, default 3). Exits 1 when
# the notes differ from the baseline's, 2 for unusable arguments.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: measure_pacing.sh BUILD [BASELINE_BUILD]" >&2
  exit 2
fi
build=$1
baseline=${2:-}
runs=${RUNS:-3}
for folder in "$build" ${baseline:+"$baseline"}; do
  if [ ! -x "$folder/bin/vintra-cli" ]; then
    echo "measure_pacing.sh: no $folder/bin/vintra-cli" >&2
    exit 2
  fi
done
notes_tool=$build/bench/wave_notes
if [ ! -x "$notes_tool" ]; then
  echo "measure_pacing.sh: no $notes_tool (a build with the benchmarks)" >&2
  exit 2
fi
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

menu=(--wait 'PRESS A KEY')
tune=(--wait 'PRESS A KEY' --type 7)
# $0300: LDA $C030, LDY #$80, DEY, BNE back to the DEY, JMP $0300: a tone of about 770 Hz.
clicks=(--no-disk --wait '*' --type $'300: AD 30 C0 A0 80 88 D0 FD 4C 00 03\n' --wait '*' --type $'300 G\n')
never=(--until 'NOT ON THE SCREEN')  # the run lasts its whole length

# Prints "wall user system" in seconds for one run of vintra-cli with the given arguments.
time_run() {
  local cli=$1
  shift
  local TIMEFORMAT='%3R %3U %3S'
  { time "$cli" run --speed 10 "$@" "${never[@]}" >/dev/null 2>&1; } 2>&1
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median share of one core, in percent, over RUNS runs.
core_share() {
  local i
  for ((i = 0; i < runs; ++i)); do
    time_run "$@" | awk '{ printf "%.2f\n", 100 * ($2 + $3) / $1 }'
  done | median
}

# The median wall time of RUNS runs, in seconds.
wall_time() {
  local i
  for ((i = 0; i < runs; ++i)); do time_run "$@" | awk '{ print $1 }'; done | median
}

# Host seconds for 10 emulated seconds, and their ratio.
host_for_ten() {
  local cli=$1
  shift
  local short long
  short=$(wall_time "$cli" --seconds 5 "$@")
  long=$(wall_time "$cli" --seconds 15 "$@")
  awk -v s="$short" -v l="$long" 'BEGIN { d = l - s; printf "%.3f s host for 10.000 s emulated (%+.2f %%)\n", d, 10 * (d - 10) }'
}

record_tune() {
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$2 "$1" run --speed 10 --seconds 8 --sound "${tune[@]}" "${never[@]}" \
    >/dev/null 2>&1
}

report() {
  local cli=$1/bin/vintra-cli
  echo "== $1 (median of $runs runs)"
  echo "menu prompt, 8 s:           $(core_share "$cli" --seconds 8 "${menu[@]}") % of a core"
  echo "tune, 8 s:                  $(core_share "$cli" --seconds 8 "${tune[@]}") % of a core"
  echo "tune with wave output, 8 s: $(SDL_AUDIODRIVER=dummy core_share "$cli" --seconds 8 --sound "${tune[@]}") % of a core"
  echo "menu prompt:                $(host_for_ten "$cli" "${menu[@]}")"
  echo "speaker clicking:           $(host_for_ten "$cli" "${clicks[@]}")"
  record_tune "$cli" "$2"
}

report "$build" "$work/tune.raw"
if [ -z "$baseline" ]; then
  "$notes_tool" "$work/tune.raw"
  exit 0
fi
report "$baseline" "$work/baseline.raw"
echo "== the tune's notes, $build against $baseline"
"$notes_tool" --compare "$work/tune.raw" "$work/baseline.raw" || exit 1
