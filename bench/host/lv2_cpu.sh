#!/bin/sh
# The LV2 CPU benchmark, ours against Dragonfly Room: installs the peer (Debian's
# dragonfly-reverb-lv2) when it is missing, then runs the benchmark pinned to one core
# (default 2; CORE=n picks another). Options go to the benchmark (see Lv2CpuBench.cpp).
# Usage: bench/host/lv2_cpu.sh BUILD_DIR [--blocks=32,64,512] [--runs=5] [--only=ours|peer] [path/to/VE Dezi.lv2]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build directory}
shift
bash "$here/../../scripts/install-deps.sh" dragonfly-reverb-lv2
exec taskset -c "${CORE:-2}" "$build/bench/lv2_cpu_bench" "$@"
