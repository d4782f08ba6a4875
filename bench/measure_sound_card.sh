#!/bin/bash
# What the sound card costs with its six voices playing (the tests' timer tune, every voice of
# both chips on), against the same program with slot 4 empty, as a user runs vintra-cli:
#
#   1. at the machine's own speed (--speed 10, the wave output on SDL's dummy driver): the
#      share of one core (user + system time over wall time, from the shell's getrusage) of
#      8 emulated seconds;
#   2. at full speed (--speed full): the emulated MHz of a billion cycles.
#
#   bench/measure_sound_card.sh BUILD    BUILD: a build folder with the benchmarks, e.g. build
#
# Each figure is the median of RUNS runs (the environment variable, default 3). Exits 2 for
# unusable arguments.
set -u

if [ $# -ne 1 ]; then
  echo "usage: measure_sound_card.sh BUILD" >&2
  exit 2
fi
build=$1
runs=${RUNS:-3}
cli=$build/bin/vintra-cli
maker=$build/bench/sound_card_program
for file in "$cli" "$maker"; do
  if [ ! -x "$file" ]; then
    echo "measure_sound_card.sh: no $file" >&2
    exit 2
  fi
done
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
"$maker" "$work/six.bin" || exit 2
export VINTRA_CONFIG_DIR=$work SDL_AUDIODRIVER=dummy
cycles=1000000000

# Prints "wall user system" in seconds for one run of vintra-cli with the given arguments.
time_run() {
  local TIMEFORMAT='%3R %3U %3S'
  { time "$cli" run --disk1 "$work/six.bin" "$@" >/dev/null 2>&1; } 2>&1
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
core_share() {
  local i
  for ((i = 0; i < runs; ++i)); do
    time_run --speed 10 --seconds 8 --sound "$@" | awk '{ printf "%.2f\n", 100 * ($2 + $3) / $1 }'
  done | median
}
mhz() {
  local i
  for ((i = 0; i < runs; ++i)); do
    time_run --speed full --cycles "$cycles" "$@" | awk -v c="$cycles" '{ printf "%.1f\n", c / $1 / 1e6 }'
  done | median
}

for timing in specified exact; do
  echo "== --timing $timing"
  echo "machine speed, six voices:    $(core_share --timing "$timing") % of a core"
  echo "machine speed, slot 4 empty:  $(core_share --timing "$timing" --slot 4 empty) % of a core"
  echo "full speed, six voices:       $(mhz --timing "$timing") emulated MHz"
  echo "full speed, slot 4 empty:     $(mhz --timing "$timing" --slot 4 empty) emulated MHz"
done
