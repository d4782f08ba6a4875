#!/bin/bash
# The share of one core that the desktop program takes while the machine waits at the demo's
# menu prompt at its own speed (the default speed, 10): the process's user and system time over
# 10 s, on a virtual X display (Xvfb), with the wave output on SDL's dummy driver. Then, on the
# same display, how soon a key reaches the latch and its echo the window (bench/latency_bench).
#
#   bench/measure_desktop.sh BUILD    BUILD: a build folder, e.g. build
#
# Needs Xvfb and xdotool (to press F2, Run). Exits 2 for unusable arguments or a missing tool.
set -u

if [ $# -ne 1 ]; then
  echo "usage: measure_desktop.sh BUILD" >&2
  exit 2
fi
program=$1/bin/vintra
if [ ! -x "$program" ]; then
  echo "measure_desktop.sh: no $program" >&2
  exit 2
fi
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "measure_desktop.sh: no $tool" >&2
    exit 2
  fi
done
work=$(mktemp -d) || exit 2
display=:$((90 + RANDOM % 400))
xvfb=
program_pid=
finish() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy VINTRA_CONFIG_DIR=$work XDG_DATA_HOME=$work XDG_RUNTIME_DIR=$work \
  "$program" >/dev/null 2>&1 &
program_pid=$!
sleep 3
if ! DISPLAY=$display xdotool search --sync --onlyvisible --pid "$program_pid" --name '.*' windowfocus --sync key F2 \
  >/dev/null 2>&1; then
  echo "measure_desktop.sh: could not press Run" >&2
  exit 1
fi
sleep 12  # the demo boots and waits at its menu

ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
if [ ! -r "/proc/$program_pid/stat" ]; then
  echo "measure_desktop.sh: the program ended" >&2
  exit 1
fi
before=$(ticks)
sleep 10
after=$(ticks)
awk -v b="$before" -v a="$after" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "vintra at the menu prompt, speed 10: %.1f %% of a core (%.2f s CPU in 10 s)\n", 100 * (a - b) / hz / 10, (a - b) / hz }'
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
program_pid=
if [ -x "$1/bench/latency_bench" ]; then
  DISPLAY=$display QT_QPA_PLATFORM=xcb "$1/bench/latency_bench" 2>/dev/null ||
    echo "measure_desktop.sh: latency_bench failed" >&2
fi
