#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in the ASan tree (build-asan: clang,
# AddressSanitizer + UndefinedBehaviorSanitizer, everything with the fuzzer's coverage), runs the inputs
# kept in tests/fuzz/regressions, then fuzzes each target for the given time, starting
# from seeds that the project's own writers make and the inputs found by earlier runs.
#
#   bash scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Targets: state_chunk, preset_reader, processor (all by default). FUZZ_RUNS=N stops each
# target after N inputs instead (the time still bounds it). A crash stops the script; its
# input is left in build-asan/crashes: once fixed, keep it in tests/fuzz/regressions/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(state_chunk preset_reader processor)

source scripts/trees.sh
dir=build-asan
# scripts/test.sh has configured and built the tree already.
[ -n "${QV_FUZZ_CONFIGURED:-}" ] || configure_tree "$dir"
binaries=()
for t in "${targets[@]}"; do binaries+=("fuzz_$t"); done
cmake --build "$dir" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_make_seeds "${binaries[@]}"

echo "== Fuzz regression inputs"
ctest --test-dir "$dir" -R '^fuzz_.*\.regressions$' --output-on-failure

rm -rf "$dir/seeds"
"$dir/tests/fuzz/fuzz_make_seeds" "$dir/seeds/chunk" "$dir/seeds/preset"

for t in "${targets[@]}"; do
  case $t in
    preset_reader) seeds=preset ;;
    *) seeds=chunk ;;
  esac
  mkdir -p "$dir/corpus/$t" "$dir/crashes"
  limit=(-max_total_time="$seconds")
  [ -n "${FUZZ_RUNS:-}" ] && limit+=(-runs="$FUZZ_RUNS")
  echo "== Fuzzing $t for ${seconds} s${FUZZ_RUNS:+ or $FUZZ_RUNS inputs}"
  # The first folder takes what the run finds; seeds and regressions are read only.
  "$dir/tests/fuzz/fuzz_$t" "${limit[@]}" -dict=tests/fuzz/vedezi.dict -max_len=65536 -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/crashes/$t-" \
    "$dir/corpus/$t" "$dir/seeds/$seeds" "tests/fuzz/regressions/$t"
done
