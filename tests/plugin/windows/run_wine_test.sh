#!/usr/bin/env bash
# Runs the Windows tree's plugin host under Wine against the real sysver_plugin.dll and the
# system's own version functions: once in the tree's prefix, at Wine's default version (Windows
# 7), once in a prefix of this test's own after "winecfg /v win10", with and without a manifest
# that declares Windows 10 support, and with the programs' own manifest.
#
# Usage: run_wine_test.sh <emulator: wine-run and the tree's prefix> <bin dir> <work dir>
set -uo pipefail

wine_run="$1"
tree_prefix="$2"
bin="$3"
work="$4"
fail() { echo "FAIL: $*"; status=1; }

objdump=x86_64-w64-mingw32-objdump
mkdir -p "$work"
status=0
for file in sysver_plugin.dll host_plain.exe host_win10.exe host_program.exe; do
  [ -f "$bin/$file" ] || { echo "FAIL: $bin/$file was not built"; exit 1; }
done

exports=$("$objdump" -p "$bin/sysver_plugin.dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' |
          awk '{print $NF}')
if [ "$exports" != "SysverPluginCApiRegisterWithRegistrar" ]; then
  fail "sysver_plugin.dll exports: ${exports:-nothing}"
fi

# run_host <prefix> <exe> <expected answer> <what>
run_host() {
  local prefix="$1" exe="$2" expected="$3" what="$4" output
  output=$(cd "$bin" && timeout 120 "$wine_run" "$prefix" "$exe" 2>&1)
  local code=$?
  echo "--- $what ($exe)"
  echo "$output"
  if [ $code -ne 0 ]; then
    fail "$what: host exited with $code"
  elif ! grep -qxF "answer: [$expected]" <<<"$output"; then
    fail "$what: expected answer [$expected]"
  fi
}

run_host "$tree_prefix" host_win10.exe "Windows 7" "Wine's default version, manifest"
run_host "$tree_prefix" host_plain.exe "Windows 7" "Wine's default version, no manifest"

win10_prefix="$work/prefix-win10"
if [ ! -f "$win10_prefix/aerolux-win10.done" ]; then
  timeout 300 "$wine_run" "$win10_prefix" winecfg /v win10 >/dev/null 2>&1 &&
    touch "$win10_prefix/aerolux-win10.done" || fail "winecfg /v win10 failed"
fi
run_host "$win10_prefix" host_win10.exe "Windows 10+" "Windows 10 setting, manifest"
# The manifest that aerolux.exe, aeroluxctl.exe and the launcher carry.
run_host "$win10_prefix" host_program.exe "Windows 10+" "Windows 10 setting, the programs' manifest"
# Without the manifest the system says 6.2, as Windows 8.1 and later do.
run_host "$win10_prefix" host_plain.exe "Windows 8" "Windows 10 setting, no manifest"

[ $status -eq 0 ] && echo "PASS"
exit $status
