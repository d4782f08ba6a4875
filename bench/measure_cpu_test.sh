#!/bin/bash
# Host instructions per emulated cycle of `vintra-cli cpu-test` (callgrind's count, which repeats
# run after run whatever else the machine does) on a program of 100.4 million cycles: three
# nested loops, then a JMP to itself at $0413.
#
#   bench/measure_cpu_test.sh BUILD      BUILD: a build folder, e.g. build
#
# Exits 2 for unusable arguments or without valgrind.
set -u

if [ $# -ne 1 ] || [ ! -x "$1/bin/vintra-cli" ]; then
  echo "usage: measure_cpu_test.sh BUILD (a build folder with bin/vintra-cli)" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "measure_cpu_test.sh: valgrind is not installed" >&2; exit 2; }
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

#   0400 LDA #$DA / STA $10             ; 218 outer passes
#   0404 outer: LDY #0                  ; 256 middle passes
#   0406 middle: LDX #0                 ; 256 inner passes
#   0408 inner: NOP / DEX / BNE inner
#   040C DEY / BNE middle / DEC $10 / BNE outer
#   0413 JMP $0413
printf '\xA9\xDA\x85\x10\xA0\x00\xA2\x00\xEA\xCA\xD0\xFC\x88\xD0\xF7\xC6\x10\xD0\xF1\x4C\x13\x04' >"$work/loop.bin"
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  "$1/bin/vintra-cli" cpu-test "$work/loop.bin" --cpu 6502 --load 0400 --pc 0400 --until-pc 0413 \
  >"$work/out.txt" 2>"$work/err.txt" || { cat "$work/out.txt" "$work/err.txt"; exit 1; }
cycles=$(sed -n 's/.*cycles=\([0-9]*\).*/\1/p' "$work/out.txt")
instructions=$(sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' "$work/err.txt" | tr -d ,)
cat "$work/out.txt"
echo "host instructions: $instructions"
awk -v i="$instructions" -v c="$cycles" 'BEGIN { printf "host instructions per emulated cycle: %.2f\n", i / c }'
