#!/usr/bin/env bash
# Runs the Windows tree's plugin host under Wine against the real sysver_plugin.dll and the
# system's own version functions: once in a prefix with Wine's default version (Windows 7), once
# after "winecfg /v win10", with and without a manifest that declares Windows 10 support.
#
# Usage: run_wine_test.sh <bin dir of the Windows tree> <work dir>
set -uo pipefail

bin="$1"
work="$2"
fail() { echo "FAIL: $*"; status=1; }

objdump=x86_64-w64-mingw32-objdump
wine="${AEROLUX_WINE:-/usr/lib/wine/wine64}"
wineserver="$(dirname "$wine")/wineserver"
mkdir -p "$work"
status=0
for file in sysver_plugin.dll host_plain.exe host_win10.exe; do
  [ -f "$bin/$file" ] || { echo "FAIL: $bin/$file was not built"; exit 1; }
done

exports=$("$objdump" -p "$bin/sysver_plugin.dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' |
          awk '{print $NF}')
if [ "$exports" != "SysverPluginCApiRegisterWithRegistrar" ]; then
  fail "sysver_plugin.dll exports: ${exports:-nothing}"
fi

# --- run --------------------------------------------------------------------------------------
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Creates the prefix on first use (several seconds); a Wine that cannot do that cannot run here.
prepare_prefix() {
  export WINEPREFIX="$1"
  [ -f "$WINEPREFIX/system.reg" ] && return 0
  mkdir -p "$WINEPREFIX"
  timeout 300 "$wine" wineboot --init >"$work/wineboot.log" 2>&1 ||
    { echo "FAIL: Wine cannot start here (see $work/wineboot.log)"; exit 1; }
}

stop_prefix() { "$wineserver" -k >/dev/null 2>&1; "$wineserver" -w >/dev/null 2>&1; true; }

# run_host <exe> <expected answer> <what>
run_host() {
  local exe="$1" expected="$2" what="$3" output
  output=$(cd "$bin" && timeout 120 "$wine" "$exe" 2>&1)
  local code=$?
  echo "--- $what ($exe)"
  echo "$output" | tr -d '\r'
  if [ $code -ne 0 ]; then
    fail "$what: host exited with $code"
  elif ! echo "$output" | tr -d '\r' | grep -qxF "answer: [$expected]"; then
    fail "$what: expected answer [$expected]"
  fi
}

prepare_prefix "$work/prefix-default"
run_host host_win10.exe "Windows 7" "Wine's default version, manifest"
run_host host_plain.exe "Windows 7" "Wine's default version, no manifest"
stop_prefix

prepare_prefix "$work/prefix-win10"
if [ ! -f "$WINEPREFIX/aerolux-win10.done" ]; then
  timeout 120 "$wine" winecfg /v win10 >/dev/null 2>&1 && touch "$WINEPREFIX/aerolux-win10.done" ||
    fail "winecfg /v win10 failed"
fi
run_host host_win10.exe "Windows 10+" "Windows 10 setting, manifest"
# Without the manifest the system says 6.2, as Windows 8.1 and later do.
run_host host_plain.exe "Windows 8" "Windows 10 setting, no manifest"
stop_prefix

[ $status -eq 0 ] && echo "PASS"
exit $status
