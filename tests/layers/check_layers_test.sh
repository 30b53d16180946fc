#!/usr/bin/env bash
# The layering check passes on the sources as they are and fails, naming the file, for a
# library that includes one above it and for a JUCE-free library that includes JUCE.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for folder in design engine plugin ui_kit editor room_view editor_shell formats; do
  cp -r "$root/$folder" "$work/"
done
check() { bash "$root/scripts/check-layers.sh" "$work" 2>&1; }

check >/dev/null || { echo "FAIL: the check rejects the sources as they are"; check; exit 1; }

echo '#include "qv/plugin/RoomProcessor.h"' >>"$work/engine/src/Controls.cpp"
echo '#include "qv/room_view/RoomView.h"' >>"$work/editor/src/KnobStrip.cpp"
echo '#include <juce_core/juce_core.h>' >>"$work/room_view/src/model/Camera.cpp"
if out=$(check); then
  echo "FAIL: wrong-way includes passed"; exit 1
fi
for expected in "engine/src/Controls.cpp" "editor/src/KnobStrip.cpp" "room_scene is JUCE-free but includes juce_core"; do
  grep -qF "$expected" <<<"$out" || { echo "FAIL: no complaint about $expected in:"; echo "$out"; exit 1; }
done
echo "check-layers rejects wrong-way includes"
