#!/usr/bin/env bash
# Builds everything with tests (optimised, RelWithDebInfo) and runs them, then runs the
# JUCE-free libraries' tests again under AddressSanitizer + UndefinedBehaviorSanitizer and
# under ThreadSanitizer, together with the plug-in core's preset and analyser tests, which
# compile only the few JUCE modules they need (QV_BUILD_PLUGIN_CORE). Then runs the
# libFuzzer targets (state chunks, preset files, the processor's load-save-load-render) on
# their regression inputs and for QV_FUZZ_SECONDS (60) each (scripts/fuzz.sh). Installs
# missing Debian packages first.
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
