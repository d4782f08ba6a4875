#!/bin/sh
# Runs every test program of the given builds once, directly: all of a program's tests in one
# process, in a random order, with the environment ctest gives them. ctest runs each test in a
# process of its own, so only this run shows a test that depends on what ran before it.
#
#   scripts/run-test-binaries.sh BUILD...      BUILD: a build folder, e.g. build
#
# The programs run side by side; a failing one's output is shown with the seed that reproduces
# its order (--gtest_shuffle --gtest_random_seed=SEED). Exits 0 when every program passed, 1 when
# one failed or a build has no test programs.
if [ $# -eq 0 ]; then
  echo "usage: run-test-binaries.sh BUILD..." >&2
  exit 1
fi
logs=$(mktemp -d) || exit 1
trap 'rm -rf "$logs"' EXIT
status=0
count=0
limit=${TEST_PROGRAM_LIMIT:-600}  # seconds a whole program may take (the longest takes about a minute)
for build in "$@"; do
  tests=$(cd "$build/tests" 2>/dev/null && pwd)
  found=0
  # The test programs are the executables named test_*; the CPU test modules beside them are
  # shared libraries.
  for program in "$tests"/test_*; do
    case "$program" in *.so) continue ;; esac
    [ -n "$tests" ] && [ -f "$program" ] && [ -x "$program" ] || continue
    found=1
    seed=$(($(od -An -N2 -tu2 /dev/urandom) + 1))  # 1-65536; gtest takes 1-99999
    count=$((count + 1))
    log="$logs/$(printf %04d "$count")"  # in the order the programs were started
    echo "$program --gtest_shuffle --gtest_random_seed=$seed" >"$log.command"
    (
      # A program that hangs fails after the limit, with what it printed, instead of stalling the run.
      cd "$tests" && SDL_AUDIODRIVER=dummy VINTRA_TEST_MODULE_DIR="$tests" \
        timeout "$limit" "$program" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 >"$log" 2>&1
      echo $? >"$log.status"
    ) &
  done
  if [ "$found" -eq 0 ]; then
    echo "run-test-binaries.sh: no test programs in $build/tests" >&2
    status=1
  fi
done
wait
for command in "$logs"/*.command; do
  [ -f "$command" ] || continue
  log=${command%.command}
  if [ "$(cat "$log.status" 2>/dev/null)" = 0 ]; then
    echo "passed: $(cat "$command")"
  else
    cat "$log"
    echo "FAILED: $(cat "$command")" >&2
    status=1
  fi
done
exit $status
