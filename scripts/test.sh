#!/usr/bin/env bash
# Builds everything with tests and runs them, in three build trees (scripts/trees.sh):
#
#   build-asan  clang, AddressSanitizer + UndefinedBehaviorSanitizer, everything compiled once
#               (what the fuzzers reach with their coverage): the JUCE-free libraries' and
#               the plug-in core's tests, the plug-in's VST3 and LV2 under the host stress tests, the UI kit's,
#               editor's and room view's headless suites, and the fuzz targets (their
#               regression inputs, then QV_FUZZ_SECONDS, default 20, of fuzzing each;
#               scripts/fuzz.sh fuzzes for longer);
#   build-tsan  clang, ThreadSanitizer: the JUCE-free libraries' and the plug-in core's tests
#               and the plug-in under the host stress tests;
#   build       clang, optimised (RelWithDebInfo), everything: every test, the window tests under
#               xvfb-run (label gui), the benchmarks compiled but not run, then the install
#               check.
#
# First the layering check (scripts/check-layers.sh). Installs missing Debian packages first.
# Prints each stage's wall time as it ends and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/trees.sh

bash scripts/install-deps.sh
jobs=$(nproc)

stage_names=()
stage_seconds=()
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@"
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - start)))
  echo "-- $name: $((SECONDS - start)) s"
}

# Runs a tree's test programs whole, each split into shards (GoogleTest's sharding), as many
# processes at a time as there are cores; a failing shard's output is printed whole. A
# program started once per test, as ctest does, spends more on starting (under a sanitizer
# above all) and on making its shared tables again than on the test.
#
#   run_programs TREE program:shards ...   (program: its path under TREE/tests)
run_programs() {
  local tree=$1 entry program shards index
  shift
  rm -rf "$tree/test-logs"
  mkdir -p "$tree/test-logs"
  for entry in "$@"; do
    program=${entry%:*} shards=${entry#*:}
    for ((index = 0; index < shards; index++)); do echo "$tree $program $index $shards"; done
  done | xargs -P "$jobs" -L 1 bash -c '
    tree=$0 program=$1 index=$2 shards=$3 log=$0/test-logs/${1##*/}-$2.log
    if GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index timeout 900 "$tree/tests/$program" >"$log" 2>&1; then
      echo "-- $program, shard $((index + 1)) of $shards: $(grep -m1 "tests from .* ran" "$log")"
    else
      cat "$log"
      echo "-- $program, shard $((index + 1)) of $shards: FAILED"
      exit 1
    fi'
}

sanitizer_tests() {
  local dir=$1
  run_programs "$dir" "${sanitizer_programs[@]}"
  ctest --test-dir "$dir" -R HostStress --output-on-failure -j "$jobs" --timeout 900
}
# Built in both sanitizer trees; the ASan tree adds the editor suites and the fuzz targets.
sanitizer_targets=(design_tests engine_tests engine_thread_tests room_model_tests plugin_core_tests host_tests)
editor_suite_targets=("${editor_suites[@]%:*}")
editor_suite_targets=("${editor_suite_targets[@]##*/}")
fuzz_targets=(fuzz_state_chunk fuzz_preset_reader fuzz_processor fuzz_make_seeds)

asan_build() {
  configure_tree build-asan
  cmake --build build-asan -j "$jobs" --target "${sanitizer_targets[@]}" "${editor_suite_targets[@]}" "${fuzz_targets[@]}"
}
tsan_build() {
  configure_tree build-tsan
  TSAN_OPTIONS="suppressions=$root/scripts/tsan-build.supp" \
    cmake --build build-tsan -j "$jobs" --target "${sanitizer_targets[@]}"
}
# A test program that ctest knows and the list above misses would go unrun: stop on it.
check_optimised_programs() {
  local listed=" ${optimised_programs[*]%:*} ui_gallery/ui_gallery " program missing=0
  for program in $(ctest --test-dir build --show-only=json-v1 | grep -A2 '"command" *: *$' |
                   sed -n 's|^ *"'"$root"'/build/tests/\(.*\)",$|\1|p' | sort -u); do
    if [[ $listed != *" $program "* ]]; then
      echo "test.sh: ctest runs tests/$program, which optimised_programs does not list" >&2
      missing=1
    fi
  done
  return $missing
}
optimised_tests() {
  check_optimised_programs
  run_programs build "${optimised_programs[@]}"
  ctest --test-dir build -R "$optimised_scripted_tests" --output-on-failure -j "$jobs" --timeout 900
}
optimised_build() {
  configure_tree build
  cmake --build build -j "$jobs"
}

stage "Layering" bash scripts/check-layers.sh
stage "ASan + UBSan tree: build" asan_build
stage "ASan + UBSan tree: libraries, plug-in core, host stress" sanitizer_tests build-asan
# A use after free in a teardown (a callback reaching a destroyed child) shows only here.
stage "ASan + UBSan tree: editor suites" run_programs build-asan "${editor_suites[@]}"
stage "ASan + UBSan tree: fuzz targets" env QV_FUZZ_CONFIGURED=1 bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-20}"
stage "TSan tree: build" tsan_build
stage "TSan tree: libraries, plug-in core, host stress" sanitizer_tests build-tsan
stage "Optimised tree: build" optimised_build
stage "Optimised tree: every test" optimised_tests
stage "Install check" bash tests/install/install_test.sh build

echo "== Wall time per stage"
total=0
for i in "${!stage_names[@]}"; do
  printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  total=$((total + stage_seconds[i]))
done
printf '%6d s  %s\n' "$total" "in all"
