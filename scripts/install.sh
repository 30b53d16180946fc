#!/usr/bin/env bash
# Builds VE Dezi and installs the VST3, the LV2 and the Standalone application into the
# user's own folders: ~/.vst3, ~/.lv2 and ~/.local/bin. Installs missing Debian packages
# first (needs root or sudo for that step only).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target VEDezi_VST3 VEDezi_LV2 VEDezi_Standalone

artefacts="$build/plugin/VEDezi_artefacts/RelWithDebInfo"
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
bin_dir="$HOME/.local/bin"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"

# Replace whole bundles so nothing of an older build stays behind.
rm -rf "$vst3_dir/VE Dezi.vst3" "$lv2_dir/VE Dezi.lv2"
cp -R "$artefacts/VST3/VE Dezi.vst3" "$vst3_dir/"
cp -R "$artefacts/LV2/VE Dezi.lv2" "$lv2_dir/"
install -m 755 "$artefacts/Standalone/VE Dezi" "$bin_dir/VE Dezi"

echo "Installed:"
echo "  VST3        $vst3_dir/VE Dezi.vst3"
echo "  LV2         $lv2_dir/VE Dezi.lv2"
echo "  Standalone  $bin_dir/VE Dezi"
