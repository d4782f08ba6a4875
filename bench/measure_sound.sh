#!/bin/bash
# The demo's tune at the machine's own speed (--speed 10) through SDL's disk audio driver, as
# vintra-cli plays it:
#
#   - its notes in order, each at the pitch the machine plays (the tune's rows in
#     firmware/demo/sound.s through its pitch loop, heard at 32 cycles to a sample);
#   - the longest gap within a note, where the wave device ran dry (a figure, not checked);
#   - the most sound the wave device held queued (a figure, not checked).
#
#   bench/measure_sound.sh BUILD [SOURCE]    BUILD: a build folder; SOURCE: the sources (.)
#
# Exits 1 when the notes are not the tune's, 2 for unusable arguments.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: measure_sound.sh BUILD [SOURCE]" >&2
  exit 2
fi
build=$1
source=${2:-.}
cli=$build/bin/vintra-cli
notes_tool=$build/bench/wave_notes
tune_source=$source/firmware/demo/sound.s
for file in "$cli" "$notes_tool"; do
  if [ ! -x "$file" ]; then
    echo "measure_sound.sh: no $file" >&2
    exit 2
  fi
done
if [ ! -r "$tune_source" ]; then
  echo "measure_sound.sh: no $tune_source" >&2
  exit 2
fi
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

# The tune's rows ("NOTE name, Hz, length") as the machine plays them: a half period is
# TONE_OVERHEAD cycles and PITCH_LOOP cycles a turn, and the speaker takes a sample every 32
# cycles at 30994 samples per second.
expected=$(awk '
  /^CPU_HZ/ { cpu = $3 } /^TONE_OVERHEAD/ { overhead = $3 } /^PITCH_LOOP/ { loop = $3 }
  $1 == "NOTE" && $2 ~ /^"/ {
    hz = $3; sub(",", "", hz)
    turns = int((int(cpu / (2 * hz)) - overhead) / loop)
    heard = 30994 * 32 / (2 * (overhead + loop * turns))
    list = list (list == "" ? "" : ",") sprintf("%.2f", heard)
  }
  END { print list }' "$tune_source")
if [ -z "$expected" ]; then
  echo "measure_sound.sh: no notes in $tune_source" >&2
  exit 2
fi

SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/tune.raw VINTRA_WAVE_QUEUE_REPORT=$work/queue.txt \
  "$cli" run --speed 10 --seconds 8 --sound --wait 'PRESS A KEY' --type 7 --until 'NOT ON THE SCREEN' \
  >/dev/null 2>&1
"$notes_tool" --expect "$expected" "$work/tune.raw"
result=$?
queue=$(tail -1 "$work/queue.txt" 2>/dev/null)
echo "most sound queued in the wave device: ${queue:-not reported} (later: from the first packet sent to an empty queue on, past the starting silence)"
exit $result
