#!/bin/sh
# Runs the LV2 CPU benchmark pinned to one core (default 2; CORE=n picks another).
# Usage: bench/host/lv2_cpu.sh BUILD_DIR [path/to/VE Dezi.lv2]
set -eu
build=${1:?build directory}
shift
exec taskset -c "${CORE:-2}" "$build/bench/lv2_cpu_bench" "$@"
