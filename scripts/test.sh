#!/usr/bin/env bash
# Builds everything with tests (optimised, RelWithDebInfo) and runs them, then runs the
# JUCE-free libraries' tests again under AddressSanitizer + UndefinedBehaviorSanitizer and
# under ThreadSanitizer, together with the plug-in core's preset and analyser tests, which
# compile only the few JUCE modules they need (QV_BUILD_PLUGIN_CORE). Then runs the
# libFuzzer targets (state chunks, preset files, the processor's load-save-load-render) on
# their regression inputs and for QV_FUZZ_SECONDS (60) each (scripts/fuzz.sh), everything
# optimised, and last the plug-in built with each sanitizer under the host tests' thread
# stress. Installs missing Debian packages first. The editor's window tests (label gui) run
# in ctest under xvfb-run -a.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
jobs=$(nproc)

# ccache only helps across folders when paths are made relative to the checkout.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900
}

echo "== JUCE-free libraries and plug-in core under AddressSanitizer + UndefinedBehaviorSanitizer"
run_suite build-asan -DQV_BUILD_PLUGIN=OFF -DQV_BUILD_PLUGIN_CORE=ON -DQV_SANITIZE=address \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
echo "== JUCE-free libraries and plug-in core under ThreadSanitizer"
run_suite build-tsan -DQV_BUILD_PLUGIN=OFF -DQV_BUILD_PLUGIN_CORE=ON -DQV_SANITIZE=thread \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
echo "== Fuzz targets under AddressSanitizer + UndefinedBehaviorSanitizer"
FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-60}"
echo "== Everything, optimised"
run_suite build

echo "== Installing from build/ into temporary homes"
bash tests/install/install_test.sh build

# The plug-in itself built with each sanitizer and loaded by the host tests, which call it from
# several threads the way DAWs do (the HostStress tests). Builds only the plug-in's VST3 and
# LV2 and the host tests; the design and engine libraries compile as in the sanitizer trees above,
# so ccache serves them.
plugin_stress() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_PLUGIN=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@"
  TSAN_OPTIONS="suppressions=$root/scripts/tsan-build.supp" cmake --build "$dir" -j "$jobs" --target host_tests
  ctest --test-dir "$dir" -R HostStress --output-on-failure --timeout 900
}
echo "== The plug-in under AddressSanitizer + UndefinedBehaviorSanitizer, called from several threads"
plugin_stress build-asan-plugin -DQV_SANITIZE=address
# The editor's headless tests in the same tree: a use after free in a teardown (a callback
# reaching a destroyed child) shows only here.
editor_suites=(ui_kit/ui_kit_tests editor/editor_tests editor/editor_shell_tests room_view/room_view_tests)
cmake --build build-asan-plugin -j "$jobs" --target "${editor_suites[@]##*/}"
for suite in "${editor_suites[@]}"; do
  echo "-- $suite under AddressSanitizer"
  "build-asan-plugin/tests/$suite"
done
echo "== The plug-in under ThreadSanitizer, called from several threads"
plugin_stress build-tsan-plugin -DQV_SANITIZE=thread
