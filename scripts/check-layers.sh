#!/usr/bin/env bash
# Fails when a library includes a header of a library above it, or when a JUCE-free library
# includes JUCE. The libraries, from the bottom up:
#
#   design <- engine <- plugin (the core: processor, parameters, state, presets, history,
#   analyser) <- ui_kit, editor (widgets, bridge, panels) <- room_view <- editor_shell
#   <- formats
#
# room_view's scene model and renderer (model/, render/) are plain C++ over the design stage.
# A quoted include is owned by the library whose include folder holds it; includes of a
# library's own private headers are not looked at.
#
#   bash scripts/check-layers.sh [source root, default: this checkout]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root"

# Library -> its folders (the first match wins, so the room scene comes before room_view).
libraries=(design engine room_scene plugin ui_kit editor room_view editor_shell formats)
declare -A folders=(
  [design]="design"
  [engine]="engine"
  [room_scene]="room_view/src/model room_view/src/render room_view/include/qv/room_view/model room_view/include/qv/room_view/render"
  [plugin]="plugin"
  [ui_kit]="ui_kit"
  [editor]="editor"
  [room_view]="room_view"
  [editor_shell]="editor_shell"
  [formats]="formats"
)
# Library -> the libraries whose headers it may include (itself included).
declare -A allowed=(
  [design]="design"
  [engine]="design engine"
  [room_scene]="design room_scene"
  [plugin]="design engine plugin"
  [ui_kit]="ui_kit"
  [editor]="design engine plugin ui_kit editor"
  [room_view]="design engine plugin ui_kit editor room_scene room_view"
  [editor_shell]="design engine plugin ui_kit editor room_scene room_view editor_shell"
  [formats]="design engine plugin ui_kit editor room_scene room_view editor_shell formats"
)
juce_free=" design engine room_scene "
source_folders="design engine plugin ui_kit editor room_view editor_shell formats"

owner= # set by find_owner: a file's path relative to the root -> its library
find_owner() {
  local lib folder
  for lib in "${libraries[@]}"; do
    for folder in ${folders[$lib]}; do
      case $1 in "$folder"/*) owner=$lib; return ;; esac
    done
  done
  owner=
}

# Public header (as included) -> owning library.
declare -A header_owner=()
while IFS= read -r header; do
  find_owner "$header"
  header_owner[${header#*/include/}]=$owner
done < <(find $source_folders -path '*/include/*' -type f \( -name '*.h' -o -name '*.hpp' \))

failures=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  find_owner "$file"
  lib=$owner
  [ -n "$lib" ] || continue
  if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    header=${BASH_REMATCH[1]}
    target=${header_owner[$header]:-}
    if [ -n "$target" ] && [[ " ${allowed[$lib]} " != *" $target "* ]]; then
      echo "$file:$line: $lib includes $header of $target, a library above it" >&2
      failures=$((failures + 1))
    fi
  elif [[ $juce_free == *" $lib "* && $text =~ \#[[:space:]]*include[[:space:]]*\<(juce_[^/\>]*) ]]; then
    echo "$file:$line: $lib is JUCE-free but includes ${BASH_REMATCH[1]}" >&2
    failures=$((failures + 1))
  fi
done < <(grep -rn --include='*.h' --include='*.hpp' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' $source_folders)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) against the layering" >&2
  exit 1
fi
echo "check-layers: every library includes only itself and the libraries below it"
