#!/usr/bin/env bash
# Builds everything with tests (optimised, RelWithDebInfo) and runs them, then runs the
# JUCE-free libraries' tests again under AddressSanitizer + UndefinedBehaviorSanitizer and
# under ThreadSanitizer, together with the plug-in core's preset and analyser tests, which
# compile only the few JUCE modules they need (QV_BUILD_PLUGIN_CORE). Installs missing
# Debian packages first. The editor's window tests (label gui) run in ctest under xvfb-run -a.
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
echo "== Everything, optimised"
run_suite build

echo "== Installing from build/ into temporary homes"
bash tests/install/install_test.sh build
