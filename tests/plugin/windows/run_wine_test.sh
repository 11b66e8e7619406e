#!/usr/bin/env bash
# Builds sysver_plugin.dll and a tiny Windows test host with mingw-w64 and runs the host under
# Wine: once in a prefix with Wine's default version (Windows 7), once after "winecfg /v win10",
# with and without a manifest that declares Windows 10 support.
#
# Usage: run_wine_test.sh <source root> <work dir>
# Exits 77 (reported as skipped) when the cross compiler or Wine is missing or Wine cannot start.
set -uo pipefail

src="$1"
work="$2"
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; status=1; }

cxx=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres
objdump=x86_64-w64-mingw32-objdump
wine="${AEROLUX_WINE:-/usr/lib/wine/wine64}"
wineserver="$(dirname "$wine")/wineserver"
for tool in "$cxx" "$windres" "$objdump"; do
  command -v "$tool" >/dev/null || skip "$tool not installed (package g++-mingw-w64-x86-64)"
done
[ -x "$wine" ] || skip "$wine not installed (package wine64)"

mkdir -p "$work"
status=0

# --- build (again only when an input changed) ----------------------------------------------
flags=(-std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror
       -I"$src/plugins/sysver/include" -I"$src/plugins/codec" -I"$src/src/app/plugin_host"
       -I"$src/tests/plugin")
host_units=(host_api messenger plugin_host registrar shared_library)
inputs=("$src/plugins/sysver" "$src/plugins/codec" "$src/src/app/plugin_host"
        "$src/tests/plugin/plugin_call.h" "$src/tests/plugin/windows")
stamp="$work/build.stamp"
if [ ! -f "$stamp" ] || [ -n "$(find "${inputs[@]}" -newer "$stamp" -print -quit)" ]; then
  set -e
  obj="$work/obj"
  mkdir -p "$obj"
  compile() { "$cxx" "${flags[@]}" -c "$1" -o "$obj/$(basename "${1%.cpp}").o"; }
  compile "$src/plugins/sysver/sysver_plugin.cpp"
  compile "$src/plugins/codec/method_codec.cpp"
  for unit in "${host_units[@]}"; do compile "$src/src/app/plugin_host/$unit.cpp"; done
  compile "$src/tests/plugin/windows/wine_test_host.cpp"
  (cd "$src/tests/plugin/windows" && "$windres" win10_manifest.rc -O coff -o "$obj/win10_manifest.o")
  # Static C++ and GCC run-time libraries: nothing but system DLLs is needed beside the files.
  "$cxx" -shared -static "$obj/sysver_plugin.o" "$obj/method_codec.o" -o "$work/sysver_plugin.dll"
  host_objects=("$obj/method_codec.o" "$obj/wine_test_host.o")
  for unit in "${host_units[@]}"; do host_objects+=("$obj/$unit.o"); done
  "$cxx" -static "${host_objects[@]}" -o "$work/host_plain.exe"
  "$cxx" -static "${host_objects[@]}" "$obj/win10_manifest.o" -o "$work/host_win10.exe"
  touch "$stamp"
  set +e
fi

exports=$("$objdump" -p "$work/sysver_plugin.dll" |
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
    skip "Wine cannot start here (see $work/wineboot.log)"
}

stop_prefix() { "$wineserver" -k >/dev/null 2>&1; "$wineserver" -w >/dev/null 2>&1; true; }

# run_host <exe> <expected answer> <what>
run_host() {
  local exe="$1" expected="$2" what="$3" output
  output=$(cd "$work" && timeout 120 "$wine" "$exe" 2>&1)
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
