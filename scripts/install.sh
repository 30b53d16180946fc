#!/usr/bin/env bash
# Builds VE Dezi optimised and installs the VST3, the LV2 and the Standalone application into
# the user's own folders, stripped of debug information (the build tree keeps it), with a
# desktop entry that puts the Standalone in the application menu. Installs missing Debian
# packages first (needs root or sudo for that step only).
#
#   bash scripts/install.sh                   build into build-release/, then install
#   bash scripts/install.sh --build-dir DIR   install from the optimised tree DIR (brought
#                                             up to date first; nothing is rebuilt if it is)
#   bash scripts/install.sh --uninstall       remove what the install put there
set -euo pipefail

usage() {
  sed -n '7,10s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

mode=install
build=""
while [ $# -gt 0 ]; do
  case $1 in
    --uninstall) mode=uninstall ;;
    --build-dir) [ $# -ge 2 ] || usage; build=$2; shift ;;
    --build-dir=*) build=${1#--build-dir=} ;;
    *) usage ;;
  esac
  shift
done
[ -z "$build" ] || build=$(realpath -m -- "$build")
cd "$(dirname "$0")/.."
root=$(pwd)

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
vst3="$HOME/.vst3/VE Dezi.vst3"
lv2="$HOME/.lv2/VE Dezi.lv2"
standalone="$HOME/.local/bin/VE Dezi"
desktop_entry="$data_home/applications/com.quorvane.vedezi.desktop"
# Folders the install had to create, so that uninstalling removes them again (if still empty)
# and leaves the folders the user already had.
created_list="$data_home/vedezi/created-folders"

uninstall() {
  local item removed=0
  for item in "$vst3" "$lv2" "$standalone" "$desktop_entry"; do
    if [ -e "$item" ] || [ -L "$item" ]; then
      rm -rf -- "$item"
      echo "Removed $item"
      removed=1
    fi
  done
  if [ -f "$created_list" ]; then
    local folders
    folders=$(LC_ALL=C sort -ru "$created_list")
    rm -f -- "$created_list"
    # Deepest first; a folder that now holds something of the user's stays.
    while IFS= read -r item; do
      [ -n "$item" ] && [ -d "$item" ] && rmdir -- "$item" 2>/dev/null || true
    done <<<"$folders"
  fi
  [ $removed -eq 1 ] || echo "VE Dezi is not installed under $HOME"
}

if [ "$mode" = uninstall ]; then
  uninstall
  exit 0
fi

# A desktop entry cannot name such a path.
if [[ $standalone$desktop_entry == *[$'\n\r\t']* ]]; then
  echo "install: the home folder's path holds a control character" >&2
  exit 1
fi

bash scripts/install-deps.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

targets=(VEDezi_VST3 VEDezi_LV2 VEDezi_Standalone)
if [ -z "$build" ]; then
  build=build-release
  # The benchmarks' optimisation (RelWithDebInfo: -O2, the design library at -O3) and the
  # compiler of the tested trees (scripts/trees.sh); tests off.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQV_BUILD_PLUGIN=ON -DQV_BUILD_STANDALONE=ON -DQV_SANITIZE=none
fi

cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
[ -f "$build/CMakeCache.txt" ] || { echo "install: $build is not a configured build tree" >&2; exit 1; }
# Only what users should run: optimised, without sanitizers.
if [ "$(cache_value CMAKE_BUILD_TYPE)" != RelWithDebInfo ] || [ "$(cache_value QV_SANITIZE)" != none ]; then
  echo "install: $build must be a RelWithDebInfo build without sanitizers" >&2
  exit 1
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
artefacts="$build/VEDezi_artefacts/RelWithDebInfo"

# Folders are created through here so that uninstalling can remove those that were new.
make_folder() {
  local dir=$1 missing=()
  while [ ! -d "$dir" ]; do
    missing+=("$dir")
    dir=$(dirname "$dir")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  mkdir -p -- "$1"
  mkdir -p -- "$(dirname "$created_list")"
  printf '%s\n' "${missing[@]}" >>"$created_list"
}
make_folder "$(dirname "$created_list")"

# Everything is assembled next to its destination and moved into place in one step, so a
# host scanning or a running Standalone never sees half a copy.
staging=()
trap 'rm -rf -- "${staging[@]}"' EXIT
stage() {
  tmp="$1.installing"
  rm -rf -- "$tmp"
  staging+=("$tmp")
}

# Debug information and symbols go; the dynamic symbols hosts look up stay.
install_bundle() {
  local from=$1 to=$2 lib
  make_folder "$(dirname "$to")"
  stage "$to"
  cp -R -- "$from" "$tmp"
  while IFS= read -r -d '' lib; do
    strip --strip-unneeded "$lib"
  done < <(find "$tmp" -type f -name '*.so' -print0)
  rm -rf -- "$to"
  mv -- "$tmp" "$to"
}

install_bundle "$artefacts/VST3/VE Dezi.vst3" "$vst3"
install_bundle "$artefacts/LV2/VE Dezi.lv2" "$lv2"

make_folder "$(dirname "$standalone")"
stage "$standalone"
strip --strip-unneeded -o "$tmp" "$artefacts/Standalone/VE Dezi"
chmod 755 "$tmp"
mv -f -- "$tmp" "$standalone"

# Desktop entry values: Exec takes one quoted argument (\ " ` $ escaped, % doubled), and every
# string value then escapes its backslashes once more.
escape_string() { printf '%s' "${1//\\/\\\\}"; }
exec_arg=$standalone
exec_arg=${exec_arg//\\/\\\\}
exec_arg=${exec_arg//\"/\\\"}
exec_arg=${exec_arg//\`/\\\`}
exec_arg=${exec_arg//\$/\\\$}
exec_arg=${exec_arg//%/%%}

make_folder "$(dirname "$desktop_entry")"
stage "$desktop_entry"
cat >"$tmp" <<EOF
[Desktop Entry]
Type=Application
Version=1.4
Name=VE Dezi
GenericName=Room Reverb
Comment=Room reverb by Quorvane
Keywords=reverb;room;Quorvane;
Categories=AudioVideo;Audio;
TryExec=$(escape_string "$standalone")
Exec=$(escape_string "\"$exec_arg\"")
Terminal=false
StartupWMClass=VE Dezi
EOF
chmod 644 "$tmp"
mv -f -- "$tmp" "$desktop_entry"

size_mb() {
  du -sb -- "$1" | awk '{ printf "%5.1f MB", $1 / 1e6 }'
}
echo "Installed (stripped; $build keeps the debug information):"
echo "  VST3           $(size_mb "$vst3")  $vst3"
echo "  LV2            $(size_mb "$lv2")  $lv2"
echo "  Standalone     $(size_mb "$standalone")  $standalone"
echo "  desktop entry             $desktop_entry"
echo "DAWs must rescan their plug-ins to pick up this version."
