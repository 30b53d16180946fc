#!/usr/bin/env bash
# VE Dezi in a real DAW: headless Ardour 7 sessions with the VE Dezi LV2 and VST3 and, as a
# known-good reference, Dragonfly Room (LV2). See README.md. Not part of CI: Ardour is large.
#
#   bash scripts/daw/run.sh [work-folder] [case ...]   cases: dragonfly vedezi-lv2 vedezi-vst3 (default: all)
#
# Environment: DAW_GROUPS picks the groups to run (default "impulse file automation live");
# VEDEZI_VST3 names the VST3 bundle (default ~/.vst3/VE Dezi.vst3); LV2_PATH, as usual, where
# Ardour looks for LV2 bundles (default ~/.lv2 and the system folders).
#
# Needs ardour7-lua and ardour7-export (Debian: ardour), sox, python3; Dragonfly from
# dragonfly-reverb-lv2; VE Dezi installed by scripts/install.sh into ~/.lv2 and ~/.vst3, or
# pointed at in a build tree with VEDEZI_VST3 and LV2_PATH. Ardour's own settings and caches go
# to <work-folder>/config and <work-folder>/cache, so the user's Ardour set-up is not touched.
# The exit status is the number of failed checks.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$(mktemp -d "${TMPDIR:-/tmp}/vedezi-daw.XXXXXX")}
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(dragonfly vedezi-lv2 vedezi-vst3)
groups=" ${DAW_GROUPS:-impulse file automation live} "
group() { [[ $groups == *" $1 "* ]]; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
sessions="$work/sessions" out="$work/out"
mkdir -p "$sessions" "$out"

export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/scripts/vedezi_testsig.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/export/vedezi-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"

vst3_bundle="${VEDEZI_VST3:-$HOME/.vst3/VE Dezi.vst3}"
# Ardour's own library folder, as its wrapper script sets it (Debian: under /usr/lib).
ardour_lib=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$(command -v ardour7-lua)" 2> /dev/null)
passes=0 failures=0 failed=() c=setup

log() { printf '%s\n' "$*"; }

# One ardour7-lua step; its chatter is dropped, everything else is shown indented. A step
# that completed ("DONE") but whose process then died (while closing the session) counts as
# a failed check of its own and lets the run go on; one that did not complete fails the step.
lua() {
  local rc
  timeout 600 ardour7-lua "$here/daw.lua" "$@" > "$work/step.log" 2>&1
  rc=$?
  grep -a -v -E '^lua/|Reasonable Synth|^Butler drops pool trash$|^DONE ' "$work/step.log" |
    sed 's/Butler drops pool trash$//; /^$/d; s/^/    /'
  [ $rc -eq 0 ] && return 0
  if grep -q '^DONE ' "$work/step.log"; then
    failures=$((failures + 1)); failed+=("$c: ardour7-lua $1 $3 completed, then the process died (exit $rc)")
    log "  FAIL  $c: ardour7-lua $1 $3 completed, then the process died (exit $rc)"
    return 0
  fi
  log "    (ardour7-lua $1 exited with $rc)"
  return $rc
}

# check <name> <command ...>: PASS/FAIL by the command's status. With informational=1 the
# result is shown but not counted (Dragonfly's late field is modulated at random).
check() {
  local name=$1; shift
  if [ "${informational:-0}" = 1 ]; then
    "$@" > "$work/check.log" 2>&1
    sed 's/^/    /; s/^    \(PASS\|FAIL\) /    (informational) /' "$work/check.log"; log "  INFO  $name"
    return 0
  fi
  if "$@" > "$work/check.log" 2>&1; then
    passes=$((passes + 1)); sed 's/^/    /' "$work/check.log"; log "  PASS  $name"
  else
    failures=$((failures + 1)); failed+=("$name"); sed 's/^/    /' "$work/check.log"; log "  FAIL  $name"
  fi
}

wav() { python3 "$here/wavcheck.py" "$@"; }

# value_near <wanted> <tolerance> <LABEL=value>: passes when the value is within tolerance.
value_near() {
  echo "$3"
  awk -v w="$1" -v t="$2" -v l="$3" 'BEGIN { n = split(l, a, "="); d = a[2] - w; if (d < 0) d = -d; exit !(n == 2 && a[2] != "" && d <= t) }'
}

# The sox test signal: five 0.25 s pink-noise bursts, one a second from 0.5 s, 6 s in all.
make_bursts() {
  [ -f "$work/bursts.wav" ] && return 0
  sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$work/burst1.wav" synth 0.25 pinknoise gain -12 pad 0 0.75 &&
  sox "$work/burst1.wav" "$work/burst5.wav" repeat 4 &&
  sox "$work/burst5.wav" "$work/bursts.wav" pad 0.5 0.5
}

# file_session <name> <create args...>: a session with a 6 s region holding the sox bursts
# (put into the region's two sources) and a session range (what ardour7-export renders).
file_session() {
  local name=$1; shift
  lua create "$sessions" "$name" "$@" | tee "$work/create.log" || return 1
  local left right
  left=$(sed -n 's/^ *SOURCE //p' "$work/create.log" | sed -n 1p)
  right=$(sed -n 's/^ *SOURCE //p' "$work/create.log" | sed -n 2p)
  [ -f "$left" ] && [ -f "$right" ] || { log "    no region sources"; return 1; }
  make_bursts || return 1
  sox "$work/bursts.wav" -b 32 -e floating-point "$left" remix 1 &&
  sox "$work/bursts.wav" -b 32 -e floating-point "$right" remix 2 || return 1
  sed -i 's/flags="IsRangeMarker"/flags="IsSessionRange"/' "$sessions/$name/$name.ardour"
}

# record <session> <out.wav>: plays the session in real time and keeps the recorded take.
record() {
  lua record "$sessions" "$1" 6 | tee "$work/record.log" || return 1
  local left right
  left=$(sed -n 's/^ *RECORDED //p' "$work/record.log" | sed -n 1p)
  right=$(sed -n 's/^ *RECORDED //p' "$work/record.log" | sed -n 2p)
  [ -f "$left" ] && [ -f "$right" ] || { log "    no recorded take"; return 1; }
  sox -M "$left" "$right" -e floating-point -b 32 "$2" trim 0 6 2> /dev/null
}

# LV2 VE Dezi: Ardour shows its properties as 0 (it does not read float values back from an
# LV2 plug-in), so the plug-in state Ardour saved is read instead.
state_value() {  # <session> <param-id>
  local ttl
  ttl=$(ls -t "$sessions/$1"/plugins/*/state*/state.ttl 2>/dev/null | head -n 1)
  [ -n "$ttl" ] || { echo "no LV2 state file"; return 1; }
  python3 "$here/jucestate.py" "$ttl" "$2" | sed -n "s/^STATE //p" | tail -n 1
}
lv2_state_ok() {  # <session>: Decay 3 s and Mix 100 % in VE Dezi's saved LV2 state
  value_near 3 0.01 "$(state_value "$1" decay_s)" && value_near 100 0.01 "$(state_value "$1" mix_pct)"
}
lv2_room_ok() {  # <session>: Decay 3 s and Width 12 m in VE Dezi's saved LV2 state
  value_near 3 0.01 "$(state_value "$1" decay_s)" && value_near 12 0.01 "$(state_value "$1" room_width_m)"
}
# host_room_ok <session>: the host's Decay and Width as the file case saved them.
host_room_ok() {
  lua get "$sessions" "$1" "$decay_label" "$width_label" > "$work/get.log" || return 1
  value_near "${room_values[0]}" "$decay_tol" "$(sed -n "s/^ *VALUE $decay_label=/$decay_label=/p" "$work/get.log")" &&
    value_near "${room_values[1]}" "$decay_tol" "$(sed -n "s/^ *VALUE $width_label=/$width_label=/p" "$work/get.log")"
}

# cli_export <session> <out.wav>: ardour7-export of the saved session. Ardour 7.3's exporter
# now and then aborts on its own (heap corruption in its export channels, with or without any
# plug-in in the session): an abort is retried, up to three runs in all.
cli_export() {
  local try rc
  for try in 1 2 3; do
    timeout 600 ardour7-export -b float -o "$2" "$sessions/$1" "$1" > "$work/cli.log" 2>&1
    rc=$?
    [ $rc -eq 0 ] && return 0
    log "    ardour7-export run $try ended with $rc: $(tr '\r' '\n' < "$work/cli.log" | grep -a -v '^$' | tail -n 1)"
    [ $rc -ge 128 ] || break
  done
  failures=$((failures + 1)); failed+=("$c: ardour7-export died")
  log "  FAIL  $c: ardour7-export died"
  return 1
}

command -v ardour7-lua > /dev/null || { log "ardour7-lua not found (apt-get install ardour)"; exit 100; }
if [ -d "$vst3_bundle" ] && [ ! -e "$XDG_CONFIG_HOME/ardour7/config" ]; then
  # Ardour looks for VST3 plug-ins only on its path: add the bundle's folder when it is elsewhere.
  mkdir -p "$XDG_CONFIG_HOME/ardour7"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n    <Option name="plugin-path-vst3" value="%s"/>\n  </Config>\n</Ardour>\n' \
    "$(cd "$(dirname "$vst3_bundle")" && pwd)" > "$XDG_CONFIG_HOME/ardour7/config"
fi
if [ -d "$vst3_bundle" ] && [ -x "$ardour_lib/ardour-vst3-scanner" ]; then
  # What Ardour's "Scan for Plugins" does; the headless tools only read its cache.
  LD_LIBRARY_PATH=$ardour_lib timeout 120 "$ardour_lib/ardour-vst3-scanner" -q "$vst3_bundle" ||
    log "ardour-vst3-scanner failed on $vst3_bundle"
else
  log "no VST3 scan (bundle or ardour-vst3-scanner missing): the VST3 case will not find the plug-in"
fi

for c in "${cases[@]}"; do
  case $c in
    dragonfly)
      type=LV2; id=urn:dragonfly:room; repeatable=0
      wet=("Dry Level=0"); decay_label=Decay; decay_default=0.4; decay_long=3; decay_tol=0.01
      width_label=Width; room_values=(3 120)
      auto_static=("Early Level=0"); auto_label="Late Level"; auto_on=20 ;;
    vedezi-lv2)
      type=LV2; id=https://quorvane.com/plugins/ve-dezi; repeatable=1
      wet=("Mix=100"); decay_label=Decay; decay_default=0.8; decay_long=3; decay_tol=0.01
      width_label=Width; room_values=(3 12)
      auto_static=(); auto_label=Mix; auto_on=100 ;;
    vedezi-vst3)
      # Ardour shows VST3 parameters normalised; Decay runs logarithmically over 0.1..8 s:
      # 0.8 s is ln(8)/ln(80) = 0.474539 and 3 s is ln(30)/ln(80) = 0.776212; Width over
      # 2..20 m: 12 m is ln(6)/ln(10) = 0.778151.
      type=VST3; id=ABCDEF019182FAEB51766E655176526D; repeatable=1
      wet=("Mix=1"); decay_label=Decay; decay_default=0.474539; decay_long=0.776212; decay_tol=0.001
      width_label=Width; room_values=(0.776212 0.778151)
      auto_static=(); auto_label=Mix; auto_on=1 ;;
    *) log "unknown case $c"; exit 100 ;;
  esac
  log ""
  log "=== $c ($type $id)"

  if group impulse; then
    log "--- impulse, wet only"
    if lua create "$sessions" "$c-imp" "$type" "$id" impulse "${wet[@]}" &&
       lua export "$sessions" "$c-imp" "$out" "$c-imp-1" 6; then
      check "$c: impulse gives a clean decaying tail" wav impulse "$out/$c-imp-1.wav"
      lua export "$sessions" "$c-imp" "$out" "$c-imp-2" 6 &&
        informational=$((1 - repeatable)) check "$c: a second export of the reopened session is identical" \
          wav same "$out/$c-imp-1.wav" "$out/$c-imp-2.wav"
    else
      check "$c: impulse session and export" false
    fi

    log "--- state: change Decay, save, reopen"
    if lua set "$sessions" "$c-imp" "$decay_label=$decay_long"; then
      lua get "$sessions" "$c-imp" "$decay_label" "${wet[0]%%=*}" > "$work/get.log"; cat "$work/get.log"
      if [ "$c" = vedezi-lv2 ]; then
        check "$c: Decay 3 s and Mix 100 % in the saved plug-in state" lv2_state_ok "$c-imp"
      else
        check "$c: Decay survives save and reopen" \
          value_near "$decay_long" "$decay_tol" "$(sed -n "s/^ *VALUE $decay_label=/$decay_label=/p" "$work/get.log")"
      fi
      lua export "$sessions" "$c-imp" "$out" "$c-imp-decay" 6 &&
        check "$c: the longer Decay gives a longer tail" wav longer "$out/$c-imp-1.wav" "$out/$c-imp-decay.wav"
    else
      check "$c: set Decay" false
    fi
  fi

  if group file; then
    log "--- sox pink-noise bursts played from a region, in a room saved with Decay and Width set"
    room=("$decay_label=${room_values[0]}" "$width_label=${room_values[1]}")
    if file_session "$c-file" "$type" "$id" file "${wet[@]}" "${room[@]}" &&
       lua export "$sessions" "$c-file" "$out" "$c-file-1" 6; then
      if [ "$c" = vedezi-lv2 ]; then
        check "$c: Decay 3 s and Width 12 m in the saved plug-in state" lv2_room_ok "$c-file"
      else
        check "$c: Decay and Width in the saved session" host_room_ok "$c-file"
      fi
      check "$c: bursts render clean with a tail in every gap" wav bursts "$out/$c-file-1.wav"
      # The command-line exporter renders straight after loading the session, as render
      # scripts do; it must render the saved room, like the export of the session once open.
      if cli_export "$c-file" "$out/$c-file-cli.wav"; then
        wav bursts "$out/$c-file-cli.wav" | grep -E 'T60|last|gap 3' | sed 's/^/    ardour7-export:/'
        informational=$((1 - repeatable)) check "$c: ardour7-export of the saved session matches the Lua export" \
          wav same "$out/$c-file-1.wav" "$out/$c-file-cli.wav" -100
      fi
    else
      check "$c: file session and export" false
    fi
  fi

  if group automation; then
    log "--- automation: $auto_label off until 2 s, on from 2.2 s"
    if file_session "$c-auto" "$type" "$id" file "${auto_static[@]}" &&
       lua automate "$sessions" "$c-auto" "$auto_label" 0:0 2:0 2.2:"$auto_on" 6:"$auto_on" &&
       lua export "$sessions" "$c-auto" "$out" "$c-auto-1" 6; then
      check "$c: automated $auto_label switches the reverb on" wav automix "$out/$c-auto-1.wav"
    else
      check "$c: automation session and export" false
    fi
  fi

  if group live; then
    log "--- live playback: Decay automated to $decay_long at 2 s, exported and recorded in real time"
    if file_session "$c-live" "$type" "$id" file "${wet[@]}" &&
       lua automate "$sessions" "$c-live" "$decay_label" 0:"$decay_default" 2:"$decay_default" 2.01:"$decay_long" 6:"$decay_long" &&
       lua export "$sessions" "$c-live" "$out" "$c-live-export" 6 && record "$c-live" "$out/$c-live-rec.wav"; then
      check "$c: live playback renders clean with a tail in every gap" wav bursts "$out/$c-live-rec.wav"
      # Live, a new design lands a few blocks after the change; everywhere else the two agree.
      informational=$((1 - repeatable)) check "$c: live playback matches the export outside the Decay change (2.0-2.5 s)" \
        wav same "$out/$c-live-export.wav" "$out/$c-live-rec.wav" -100 2.0 2.5
    else
      check "$c: live session, export and recording" false
    fi
  fi
done

if [[ " ${cases[*]} " == *" vedezi-lv2 "* && " ${cases[*]} " == *" vedezi-vst3 "* ]] && group impulse && group automation; then
  c=cross
  log ""
  log "=== VE Dezi LV2 against VST3 (same settings)"
  check "LV2 and VST3 render the same impulse response" wav same "$out/vedezi-lv2-imp-1.wav" "$out/vedezi-vst3-imp-1.wav" -100
  check "LV2 and VST3 render the same impulse response at Decay 3 s" wav same "$out/vedezi-lv2-imp-decay.wav" "$out/vedezi-vst3-imp-decay.wav" -100
  # The two wrappers take automation at different moments (Ardour sends LV2 properties once
  # per cycle; JUCE's VST3 takes a block's last queued value at its start), so they may differ
  # by up to a block (21 ms) around the ramp and must agree elsewhere.
  check "LV2 and VST3 agree outside the Mix ramp (1.95-2.55 s)" wav same "$out/vedezi-lv2-auto-1.wav" "$out/vedezi-vst3-auto-1.wav" -100 1.95 2.55
fi

log ""
log "=== $passes passed, $failures failed (work folder: $work)"
for f in "${failed[@]}"; do log "  FAILED: $f"; done
exit "$failures"
