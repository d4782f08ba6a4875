#!/bin/bash
# What the window shows of a hi-res animation at speed 10, at every scale and in full screen, on
# a virtual X display: bench/frames_bench for 10 s each, first as the program chooses (on Xvfb,
# whose GLX is Mesa's renderer on the processor, the picture is painted in software), for the
# animation and for the page flips; then the animation with the picture scaled by that OpenGL
# (VINTRA_SCALING=opengl).
#
#   bench/measure_frames.sh BUILD [SECONDS]    BUILD: a build folder, e.g. build
#
# Needs Xvfb. Exits 2 for unusable arguments or a missing tool, 1 when a run failed.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: measure_frames.sh BUILD [SECONDS]" >&2
  exit 2
fi
bench=$1/bench/frames_bench
seconds=${2:-10}
if [ ! -x "$bench" ]; then
  echo "measure_frames.sh: no $bench" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null; then
  echo "measure_frames.sh: no Xvfb" >&2
  exit 2
fi
display=:$((90 + RANDOM % 400))
xvfb=
finish() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; }
trap finish EXIT

# Room for the window at scale 4 (2480 x 1596 and its border).
Xvfb "$display" -screen 0 2600x1700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
status=0
run() {  # SCALING SHOWN [flip]
  DISPLAY=$display QT_QPA_PLATFORM=xcb VINTRA_SCALING=$1 "$bench" "$seconds" "$2" ${3:-} 2>/dev/null ||
    { echo "measure_frames.sh: the run shown as $2 ${3:-} failed" >&2; status=1; }
  echo
}
for shown in 1 2 3 4 full aspect; do run "" "$shown"; done
for shown in 1 2 3 4 full aspect; do run "" "$shown" flip; done
for shown in 1 2 3 4 full aspect; do run opengl "$shown"; done
exit $status
