#!/usr/bin/env bash
# Builds everything with tests and runs them, in three build trees (scripts/trees.sh):
#
#   build-asan  clang, AddressSanitizer + UndefinedBehaviorSanitizer, everything compiled once
#               with the fuzzer's coverage: the JUCE-free libraries' and the plug-in core's
#               tests, the plug-in's VST3 and LV2 under the host stress tests, the UI kit's,
#               editor's and room view's headless suites, and the fuzz targets (their
#               regression inputs, then QV_FUZZ_SECONDS, default 60, of fuzzing each);
#   build-tsan  clang, ThreadSanitizer: the JUCE-free libraries' and the plug-in core's tests
#               and the plug-in under the host stress tests;
#   build       optimised (RelWithDebInfo), everything: every test, the window tests under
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

# The tests of the JUCE-free libraries, the plug-in core and the plug-in under the host
# stress tests, as the sanitizer trees run them.
sanitizer_tests() {
  local dir=$1
  ctest --test-dir "$dir" -L 'unit|threads' -LE 'editor|host|gui' --output-on-failure -j "$jobs" --timeout 900
  ctest --test-dir "$dir" -R HostStress --output-on-failure --timeout 900
}
# Built in both sanitizer trees; the ASan tree adds the editor suites and the fuzz targets.
sanitizer_targets=(design_tests engine_tests engine_thread_tests room_model_tests plugin_core_tests host_tests)
editor_suites=(ui_kit/ui_kit_tests editor/editor_tests editor/editor_shell_tests room_view/room_view_tests)
fuzz_targets=(fuzz_state_chunk fuzz_preset_reader fuzz_processor fuzz_make_seeds)

asan_build() {
  configure_tree build-asan
  cmake --build build-asan -j "$jobs" --target "${sanitizer_targets[@]}" "${editor_suites[@]##*/}" "${fuzz_targets[@]}"
}
# A use after free in a teardown (a callback reaching a destroyed child) shows only here.
editor_suites_under_asan() {
  local suite
  for suite in "${editor_suites[@]}"; do
    echo "-- $suite under AddressSanitizer"
    "build-asan/tests/$suite"
  done
}
tsan_build() {
  configure_tree build-tsan
  TSAN_OPTIONS="suppressions=$root/scripts/tsan-build.supp" \
    cmake --build build-tsan -j "$jobs" --target "${sanitizer_targets[@]}"
}
optimised_build() {
  configure_tree build
  cmake --build build -j "$jobs"
}

stage "Layering" bash scripts/check-layers.sh
stage "ASan + UBSan tree: build" asan_build
stage "ASan + UBSan tree: libraries, plug-in core, host stress" sanitizer_tests build-asan
stage "ASan + UBSan tree: editor suites" editor_suites_under_asan
stage "ASan + UBSan tree: fuzz targets" env QV_FUZZ_CONFIGURED=1 bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-60}"
stage "TSan tree: build" tsan_build
stage "TSan tree: libraries, plug-in core, host stress" sanitizer_tests build-tsan
stage "Optimised tree: build" optimised_build
stage "Optimised tree: every test" ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
stage "Install check" bash tests/install/install_test.sh build

echo "== Wall time per stage"
total=0
for i in "${!stage_names[@]}"; do
  printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  total=$((total + stage_seconds[i]))
done
printf '%6d s  %s\n' "$total" "in all"
