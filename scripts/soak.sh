#!/usr/bin/env bash
# Runs the tests of a tree that scripts/test.sh built over and over, several processes at once,
# so that a test that fails by chance (a race, or a wait on the clock instead of on the event it
# needs) shows before it lands. The copies load the machine themselves; start something else
# beside them for more.
#
# COPIES processes of each test program run side by side, each repeating every test ROUNDS times
# (a *_slow_tests program once); then ctest runs each of the tree's other tests ROUNDS times, as
# test.sh does: in build/ the window tests, the gallery and the layering checks, in the sanitizer
# trees the host stress tests, one process each (ThreadSanitizer's deadlock detector trips over
# its own bookkeeping after a few rounds of loading and unloading the plug-in in one process).
# Prints, per program, how often each failing test failed or how the process ended; exits 1 when
# anything failed. Logs stay in TREE/soak-logs/.
#
#   bash scripts/soak.sh build | build-asan | build-tsan [ROUNDS (10)] [COPIES (3)]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh

tree=${1:-} rounds=${2:-10} copies=${3:-3}
case $tree in
  build) programs=("${optimised_programs[@]%:*}") ctest_tests=$optimised_scripted_tests ;;
  build-asan) programs=("${sanitizer_programs[@]%:*}" "${editor_suites[@]%:*}") ctest_tests=HostStress ;;
  build-tsan) programs=("${sanitizer_programs[@]%:*}") ctest_tests=HostStress ;;
  *) echo "usage: bash scripts/soak.sh build | build-asan | build-tsan [ROUNDS] [COPIES]" >&2; exit 2 ;;
esac
for program in "${programs[@]}"; do
  [ -x "$tree/tests/$program" ] || { echo "soak: $tree/tests/$program is not built (bash scripts/test.sh builds it)" >&2; exit 2; }
done

logs=$tree/soak-logs
rm -rf "$logs"
mkdir -p "$logs"
for program in "${programs[@]}"; do
  for ((copy = 1; copy <= copies; copy++)); do echo "$program $copy"; done
done | xargs -P "$(nproc)" -L 1 env tree="$tree" rounds="$rounds" bash -c '
  program=$0 copy=$1 log=$tree/soak-logs/${0##*/}-$1.log
  repeat=$rounds
  [[ $program == *_slow_tests ]] && repeat=1
  timeout 7200 "$tree/tests/$program" --gtest_repeat="$repeat" >"$log" 2>&1 && status=0 || status=$?
  echo "soak: exit $status" >>"$log"
  echo "-- $program, copy $copy: exit $status"'

failed=0
echo "== $tree: $copies copies of each program, $rounds rounds each (slow programs 1)"
for program in "${programs[@]}"; do
  name=${program##*/}
  runs=$(cat "$logs/$name"-*.log | grep -c '^\[==========\] .* ran\.') || true
  # A test's own result line ends with its time; the list at the end of a round repeats it.
  tests=$(cat "$logs/$name"-*.log | sed -n 's/^\[  FAILED  \] \(.*\) ([0-9]* ms)$/\1/p' | sort | uniq -c) || true
  ends=$(cat "$logs/$name"-*.log | sed -n 's/^soak: exit \([1-9][0-9]*\)$/exit \1/p' | sort | uniq -c) || true
  if [ -z "$tests$ends" ]; then
    echo "$name: $runs rounds passed"
  else
    failed=1
    echo "$name: $runs rounds completed; failures:"
    [ -z "$tests" ] || echo "$tests"
    [ -z "$ends" ] || echo "$ends (processes)"
  fi
done

echo "== ctest's tests of the tree, $rounds times each (until one fails)"
ctest --test-dir "$tree" -R "$ctest_tests" --repeat until-fail:"$rounds" -j "$copies" --timeout 900 \
  --output-on-failure >"$logs/ctest.log" 2>&1 || failed=1
grep -E '^ *[0-9]+/[0-9]+ Test|tests passed|\*\*\*|Failed' "$logs/ctest.log" | tail -n 30
exit $failed
