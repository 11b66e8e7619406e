#!/usr/bin/env bash
# The Windows build of the console under Wine, against the simulator as its hidapi.dll:
#  1. aerolux.exe itself starts (plugin, hidapi library, window) and keeps running;
#  2. the console's screens driven as a user would (aerolux_screenshot.exe, the same MainApp):
#     the fan chosen in the dialog, samples streaming, a gear sent and seen in the simulator's log.
# The console takes no commands from outside, so step 2 uses the screenshot driver, which runs the
# same window in-process; the app tests under Wine cover the same flows case by case.
# Usage: console_smoke.sh <emulator: wine-run and prefix> <bin dir> <work dir>
set -uo pipefail
wine_run="$1"; prefix="$2"; bin="$3"; work="$4"
rm -rf "$work"; mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen AEROLUX_HIDAPI="$bin/aerolux-sim.dll"
# A console of this run's own: pipe names are shared by every program of the prefix.
export AEROLUX_CONSOLE_SOCKET="aerolux-smoke-$$-$RANDOM"
status=0
fail() { echo "FAIL: $*"; status=1; }

# 1. Started, and still running after a few seconds (a missing DLL or plugin ends it at once).
# The emulator becomes Wine itself, so ending that process ends the console.
AEROLUX_SIM_LOG="$work/console.log" "$wine_run" "$prefix" "$bin/aerolux.exe" \
  >"$work/console.out" 2>&1 &
console=$!
sleep 6
if kill -0 "$console" 2>/dev/null; then
  echo "aerolux.exe is running"
  # The plugin host loads the plugin at start-up, or says on the console why it did not.
  plugin="$(readlink -f "$bin")/sysver_plugin.dll"
  grep -o '/[^ ]*\.dll$' "/proc/$console/maps" | grep -xF "$plugin" >/dev/null ||
    fail "$plugin is not loaded"
else
  wait "$console"; fail "aerolux.exe ended at start with status $?"; cat "$work/console.out"
fi
kill "$console" 2>/dev/null; wait "$console" 2>/dev/null
if grep -q '^Plugin not loaded: ' "$work/console.out"; then
  fail "the plugin did not load"; cat "$work/console.out"
fi

# 2. Driven: choose the fan, tap gear 2, set its PWM, stream for several seconds.
(cd "$work" && AEROLUX_SIM_LOG="$work/driven.log" timeout 180 "$wine_run" "$prefix" \
  "$bin/aerolux_screenshot.exe" "$work" >"$work/driven.out" 2>&1)
for shot in start dialog main; do
  [ -s "$work/$shot.png" ] || fail "no $shot.png (see $work/driven.out)"
done
grep -q ' write .*sn="VT2A01".*text="GEAR=2,"' "$work/driven.log" ||
  fail "the simulated fan did not receive GEAR=2,"
grep -q ' open .*sn="VT2A01" result=ok' "$work/driven.log" || fail "the fan was never opened"
# The main window's shot is taken after eight seconds of streaming; the chips then hold the
# fan's values (the look is checked by eye: docs/screenshots, README's Windows section).
echo "the fan was opened and GEAR=2, reached it"
[ $status -eq 0 ] && echo "PASS"
exit $status
