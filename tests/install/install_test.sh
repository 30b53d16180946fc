#!/usr/bin/env bash
# Installs from an optimised build tree into temporary homes (never the real one) and checks
# what lands there: the VST3, the LV2 and the Standalone, stripped, small, built from that
# tree, loading in the host tests and starting; a valid desktop entry for the Standalone; and that
# uninstalling gives back the home exactly as it was. Trees a user should not run (not
# optimised, or with sanitizers) are refused.
#
#   bash tests/install/install_test.sh BUILD_DIR    (a tree built with the tests, as by test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:?usage: install_test.sh BUILD_DIR}")
host_tests="$build/tests/host/host_tests"
max_bytes=20000000

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
# Nothing may reach the user's own folders, nor start a compiler cache in the temporary homes.
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir)
  export CCACHE_DIR
fi

failures=0
fail() {
  echo "install test: FAIL: $*" >&2
  failures=$((failures + 1))
}

home=""
install_sh() { HOME="$home" bash "$root/scripts/install.sh" "$@"; }

# Every entry with its type, mode and, for files, contents.
snapshot() {
  (cd "$home" && find . -printf '%y %m %p\n' | LC_ALL=C sort &&
    find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# grep reads everything: with -q it would stop early and fail readelf under pipefail.
has_sections() { readelf -SW "$1" | grep -E "$2" >/dev/null; }
build_id() { readelf -n "$1" | sed -n 's/.*Build ID: //p'; }

check_binary() {
  local label=$1 installed=$2 built=$3 bytes
  if [ ! -f "$installed" ]; then
    fail "$label: $installed is missing"
    return
  fi
  has_sections "$installed" '\.debug_|\.symtab' && fail "$label: $installed is not stripped"
  bytes=$(stat -c %s "$installed")
  [ "$bytes" -lt $max_bytes ] || fail "$label: $installed has $bytes bytes (limit $max_bytes)"
  [ "$(build_id "$installed")" = "$(build_id "$built")" ] ||
    fail "$label: $installed is not the binary built in $build"
  has_sections "$built" '\.debug_info' || fail "$label: $built lost its debug information"
}

# Bundles hold the same files as the ones built.
check_bundle() {
  local label=$1 installed=$2 built=$3
  diff <(cd "$built" && find . | LC_ALL=C sort) <(cd "$installed" 2>/dev/null && find . | LC_ALL=C sort) >/dev/null ||
    fail "$label: $installed does not hold the files of $built"
}

check_installed() {
  local output=$1 artefacts="$build/VEDezi_artefacts/RelWithDebInfo"
  local vst3="$home/.vst3/VE Dezi.vst3" lv2="$home/.lv2/VE Dezi.lv2" standalone="$home/.local/bin/VE Dezi"
  local entry="$home/.local/share/applications/com.quorvane.vedezi.desktop" path

  check_bundle VST3 "$vst3" "$artefacts/VST3/VE Dezi.vst3"
  check_bundle LV2 "$lv2" "$artefacts/LV2/VE Dezi.lv2"
  check_binary VST3 "$vst3/Contents/x86_64-linux/VE Dezi.so" "$artefacts/VST3/VE Dezi.vst3/Contents/x86_64-linux/VE Dezi.so"
  check_binary LV2 "$lv2/libVE Dezi.so" "$artefacts/LV2/VE Dezi.lv2/libVE Dezi.so"
  check_binary Standalone "$standalone" "$artefacts/Standalone/VE Dezi"
  [ -x "$standalone" ] || fail "Standalone: $standalone is not executable"

  for path in "$vst3" "$lv2" "$standalone"; do
    grep -qF -- "MB  $path" <<<"$output" || fail "the install did not print the size of $path"
  done

  desktop-file-validate "$entry" || fail "desktop entry: $entry is not valid"
  local key expected
  while IFS='|' read -r key expected; do
    grep -qxF -- "$key=$expected" "$entry" 2>/dev/null || fail "desktop entry: no line $key=$expected"
  done <<EOF
Name|VE Dezi
Comment|Room reverb by Quorvane
Categories|AudioVideo;Audio;
Exec|"$standalone"
Type|Application
EOF
}

# The installed, stripped plug-ins load, show their parameters and render in a host, also
# both in one process.
check_hosted() {
  QV_HOST_TEST_VST3="$home/.vst3/VE Dezi.vst3" QV_HOST_TEST_LV2="$home/.lv2/VE Dezi.lv2" \
    "$host_tests" --gtest_brief=1 \
    --gtest_filter='Formats/PluginHost.ExposesTheParameters*:Formats/PluginHost.RendersADecayingTail*:PluginHostProcess.*' ||
    fail "the installed plug-ins do not pass the host tests"
}

# The installed Standalone starts and keeps running (no audio device here: it waits for one).
# It runs with a home of its own, where it keeps its settings, and in a session of its own,
# which is ended as a whole.
check_standalone_starts() {
  local own_home="$work/standalone home" session seen=no
  mkdir -p "$own_home"
  HOME="$own_home" setsid xvfb-run -a "$home/.local/bin/VE Dezi" >/dev/null 2>&1 &
  session=$!
  for _ in $(seq 20); do
    sleep 0.5
    if pgrep -s "$session" -x "VE Dezi" >/dev/null; then
      seen=yes
      break
    fi
  done
  sleep 2
  [ $seen = yes ] && pgrep -s "$session" -x "VE Dezi" >/dev/null ||
    fail "the installed Standalone did not start and keep running"
  kill -- -"$session" 2>/dev/null || true
  wait "$session" 2>/dev/null || true
}

# An empty home, where the install creates every folder, and a home that already has the same
# folders with things of the user's in them. Both have a space in their path.
make_home() {
  home="$work/$1 home"
  mkdir -p "$home"
  if [ "$1" = lived-in ]; then
    mkdir -p "$home/.vst3/Other.vst3/Contents" "$home/.local/bin" "$home/.local/share/applications"
    echo other >"$home/.vst3/Other.vst3/Contents/plugin.so"
    echo tool >"$home/.local/bin/tool"
    printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n' >"$home/.local/share/applications/other.desktop"
  fi
}

for kind in empty lived-in; do
  echo "== install into the $kind home"
  make_home "$kind"
  before=$(snapshot)
  install_sh --uninstall >/dev/null
  [ "$(snapshot)" = "$before" ] || fail "$kind home: uninstalling with nothing installed changed the home"

  # Installing twice replaces the first install and still uninstalls to the original home.
  install_sh --build-dir "$build" >/dev/null
  output=$(install_sh --build-dir "$build")
  echo "$output"
  check_installed "$output"
  if [ "$kind" = empty ]; then
    check_hosted
    check_standalone_starts
    # The user installs another plug-in into a folder the install created: it stays.
    mkdir -p "$home/.lv2/Other.lv2"
    echo other >"$home/.lv2/Other.lv2/manifest.ttl"
  fi

  install_sh --uninstall >/dev/null
  if [ "$kind" = empty ]; then
    [ -f "$home/.lv2/Other.lv2/manifest.ttl" ] || fail "uninstalling removed another plug-in"
    rm -rf -- "$home/.lv2"
  fi
  [ "$(snapshot)" = "$before" ] || {
    fail "$kind home: uninstalling did not give back the home as it was"
    diff <(echo "$before") <(snapshot) >&2 || true
  }
done

# A stand-in for a build tree of the given type: a cache, targets with nothing to build, and
# the plug-in artefacts of the tree under test.
stand_in_tree() {
  local tree=$1 type=$2 sanitize=$3
  mkdir -p "$tree"
  printf '%s\n' "CMAKE_PROJECT_NAME:STATIC=VEDezi" "CMAKE_GENERATOR:INTERNAL=Ninja" \
    "CMAKE_MAKE_PROGRAM:FILEPATH=$(command -v ninja)" "CMAKE_BUILD_TYPE:STRING=$type" \
    "QV_SANITIZE:STRING=$sanitize" >"$tree/CMakeCache.txt"
  printf 'build %s: phony\n' VEDezi_VST3 VEDezi_LV2 VEDezi_Standalone >"$tree/build.ninja"
  ln -s "$build/VEDezi_artefacts" "$tree/VEDezi_artefacts"
}

echo "== only optimised trees without sanitizers are installed"
while read -r type sanitize installs; do
  home="$work/$type $sanitize home"
  mkdir -p "$home"
  stand_in_tree "$work/tree-$type-$sanitize" "$type" "$sanitize"
  if install_sh --build-dir "$work/tree-$type-$sanitize" >/dev/null 2>&1; then
    [ "$installs" = yes ] || fail "a $type tree with sanitizer '$sanitize' was installed"
  else
    [ "$installs" = no ] || fail "a $type tree with sanitizer '$sanitize' was not installed"
    [ -z "$(ls -A "$home")" ] || fail "refusing a $type tree with sanitizer '$sanitize' left files in the home"
  fi
done <<EOF
RelWithDebInfo none yes
Debug none no
Release none no
RelWithDebInfo address no
RelWithDebInfo thread no
EOF

if [ $failures -gt 0 ]; then
  echo "install test: $failures failure(s)" >&2
  exit 1
fi
echo "install test: passed"
