#!/usr/bin/env bash
# The tray icon in Windows' notification area, under Wine's shell desktop (explorer
# /desktop=shell: a taskbar with a notification area) on an X server of the test's own, in a
# throw-away Wine prefix of its own (a desktop is shared by every program of its prefix):
#  1. the console's tray (aerolux_tray_shot.exe: the console with the simulated fan and two
#     profiles) puts its icon into the notification area: Qt says the tray is there, and the
#     area's pixels change where an icon goes; its menu pops up from there; the icon goes when
#     the program ends;
#  2. aerolux.exe --background shows its icon there too; a click on the icon (the desktop's own
#     input) opens the window, a right click opens the menu, and its Quit ends the console.
# Wine cannot tell a program where its icon is (Qt's geometry() is empty there), so the icon is
# found on the screen: what differs in the taskbar from the desktop without it.
# The screenshots of the icon and of its menu are left in the work folder (tray-windows.png,
# tray-menu-windows.png) for docs/screenshots (scripts/screenshot windows).
# Usage: tray_smoke.sh <wine-run> <bin dir> <work dir>
set -uo pipefail
wine_run="$1"; bin="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
export AEROLUX_HIDAPI="$bin/aerolux-sim.dll"
export AEROLUX_CONSOLE_SOCKET="aerolux-tray-$$-$RANDOM"
unset QT_QPA_PLATFORM
status=0
fail() { echo "FAIL: $*"; status=1; }
pids=()
cleanup() {
  WINEPREFIX="$work/prefix" "$(dirname "${AEROLUX_WINE:-/usr/lib/wine/wine64}")/wineserver" -k \
    2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  # The screenshots stay; the prefix (several hundred megabytes) does not.
  rm -rf "$work/prefix" "$work/prefix.lock"
}
trap cleanup EXIT
# Until the file $1 holds a line that matches $2, for up to $3 seconds.
wait_line() {
  local _
  for _ in $(seq $(($3 * 4))); do grep -qE "$2" "$1" 2>/dev/null && return 0; sleep 0.25; done
  return 1
}
# The box of the pixels that differ between two screenshots, as "W H X Y", or nothing; with a
# third argument (WxH+X+Y), only within that part of the screen.
changed_box() {
  local crop=() box
  [ $# -gt 2 ] && crop=(-crop "$3")
  box="$(convert "$1" "$2" "${crop[@]}" -compose difference -composite -threshold 1% \
    -format '%@ %X %Y' info: 2>/dev/null)"
  # %@ is the box within the part, %X %Y where the part starts.
  sed -n 's/^\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\) +*\([0-9]*\) +*\([0-9]*\)$/\1 \2 \3 \4 \5 \6/p' \
    <<<"$box" | awk '$1 > 0 && $2 > 0 { print $1, $2, $3 + $5, $4 + $6 }'
}
shot() { import -window root "$1"; }

width=1600; height=1000
Xvfb -displayfd 3 -nolisten tcp -screen 0 ${width}x${height}x24 3>"$work/display" \
  2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
"$wine_run" "$work/prefix" || { echo "FAIL: no Wine prefix"; exit 1; }
# The shooter's lines are read while it runs, so it is started as wine-run starts a program but
# without the pipe that holds its output back until it ends.
wine="${AEROLUX_WINE:-/usr/lib/wine/wine64}"
shooter_env=(env WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  WINEARCH=win64)
# Every program of the prefix on the shell desktop, so that each is started (and waited for) as
# itself.
"$wine_run" "$work/prefix" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null
"$wine_run" "$work/prefix" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell \
  /d "${width}x${height}" /f >/dev/null
"$wine_run" "$work/prefix" explorer "/desktop=shell,${width}x${height}" >"$work/explorer.out" 2>&1 &
pids+=($!)
# The taskbar is up once the bottom of the screen is no longer the desktop's plain colour.
for _ in $(seq 120); do
  shot "$work/empty.png"
  [ "$(convert "$work/empty.png" -crop "${width}x30+0+$((height - 30))" -format '%k' info:)" -gt 1 ] &&
    break
  sleep 0.5
done
sleep 2
shot "$work/empty.png"

# The notification area is in the taskbar's right half.
area="$((width / 2))x60+$((width / 2))+$((height - 60))"

# 1. The console's tray, with its menu.
(cd "$work" && "${shooter_env[@]}" "$wine" "$bin/aerolux_tray_shot.exe" "$work" 2>&1 |
  stdbuf -oL tr -d '\r' >"$work/shot.out") &
shooter=$!
if ! wait_line "$work/shot.out" '^tray ' 120; then
  fail "the tray did not come up"; cat "$work/shot.out"
elif ! grep -q '^tray available=1 visible=1 ' "$work/shot.out"; then
  fail "Qt sees no notification area: $(grep '^tray ' "$work/shot.out")"
fi
# The taskbar draws a new icon in its own time.
for _ in $(seq 60); do
  shot "$work/icon.png"
  read -r w h x y < <(changed_box "$work/empty.png" "$work/icon.png" "$area") && break
  sleep 0.5
done
echo "$(grep '^tray ' "$work/shot.out"); on the screen after $SECONDS s"
if [ -z "${w:-}" ]; then
  fail "nothing appeared on the screen"
elif [ "$y" -lt $((height - 60)) ] || [ "$x" -lt $((width / 2)) ] || [ "$w" -gt 64 ] ||
     [ "$h" -gt 64 ]; then
  fail "what appeared (${w}x${h}+${x}+${y}) is not an icon in the notification area"
else
  echo "the icon appeared in the notification area at ${w}x${h}+${x}+${y}"
  # The taskbar's right end, at twice its size: the icon is 16 pixels.
  convert "$work/icon.png" -crop "240x40+$((width - 240))+$((height - 40))" +repage -scale 200% \
    "$work/tray-windows.png"
fi
echo "$((${x:-0} + ${w:-0} / 2)) $((${y:-0} + ${h:-0} / 2))" >"$work/icon.done"
if wait_line "$work/shot.out" '^menu geometry=' 30; then
  sleep 1
  shot "$work/menu.png"
  read -r mx my mw mh < <(sed -n 's/^menu geometry=\(-*[0-9]*\),\(-*[0-9]*\) \([0-9]*\)x\([0-9]*\)$/\1 \2 \3 \4/p' \
    "$work/shot.out")
  if [ -z "${mw:-}" ] || [ "$mw" -lt 100 ] || [ "$mh" -lt 100 ]; then
    fail "the menu did not open: $(grep '^menu' "$work/shot.out")"
  elif [ -z "$(changed_box "$work/icon.png" "$work/menu.png")" ]; then
    fail "the menu is not on the screen"
  else
    echo "the menu opened at ${mw}x${mh}+${mx}+${my}"
    left=$((mx > 24 ? mx - 24 : 0)); top=$((my > 24 ? my - 24 : 0))
    convert "$work/menu.png" -crop "$((width - left))x$((height - top))+${left}+${top}" +repage \
      "$work/tray-menu-windows.png"
  fi
else
  fail "the menu did not open"; cat "$work/shot.out"
fi
touch "$work/menu.done"
wait "$shooter" || fail "aerolux_tray_shot.exe ended with status $? ($(cat "$work/shot.out"))"
# Once the program has ended, its icon is gone again.
gone=0
for _ in $(seq 40); do
  shot "$work/after.png"
  [ -z "$(changed_box "$work/empty.png" "$work/after.png" "$area")" ] && { gone=1; break; }
  sleep 0.5
done
[ $gone = 1 ] && echo "the icon went with its program" || fail "the icon stayed after its program ended"

# 2. The console itself, started as at login: its icon, a click on it opens the window, and its
# menu's Quit (the last item: Up, then Return) ends it.
input() { "$wine_run" "$work/prefix" "$bin/wine_input.exe" "$@" >/dev/null 2>&1; }
"$wine_run" "$work/prefix" "$bin/aerolux.exe" --background >"$work/console.out" 2>&1 &
console=$!
appeared=0
for _ in $(seq 120); do
  sleep 0.5
  shot "$work/console.png"
  read -r w h x y < <(changed_box "$work/empty.png" "$work/console.png" "$area") || continue
  if [ "$y" -ge $((height - 60)) ] && [ "$w" -le 64 ]; then appeared=1; break; fi
done
if [ $appeared = 1 ]; then
  echo "aerolux.exe --background shows its icon"
  cx=$((x + w / 2)); cy=$((y + h / 2))
  input click $cx $cy left
  # The window: much of the screen above the taskbar changes.
  above="${width}x$((height - 60))+0+0"
  opened=0
  for _ in $(seq 60); do
    sleep 0.5
    shot "$work/opened.png"
    read -r w h x y < <(changed_box "$work/console.png" "$work/opened.png" "$above") || continue
    if [ "$w" -gt 400 ] && [ "$h" -gt 300 ]; then opened=1; break; fi
  done
  [ $opened = 1 ] && echo "a click on the icon opened the window (${w}x${h}+${x}+${y})" ||
    fail "a click on the icon did not open the window"
  sleep 1
  shot "$work/opened.png"
  input click $cx $cy right
  menu=0
  for _ in $(seq 20); do
    sleep 0.5
    shot "$work/console-menu.png"
    read -r w h x y < <(changed_box "$work/opened.png" "$work/console-menu.png" \
      "600x400+$((width - 600))+$((height - 400))") || continue
    if [ "$w" -gt 150 ] && [ "$h" -gt 150 ]; then menu=1; break; fi
  done
  [ $menu = 1 ] && echo "a right click on the icon opened its menu (${w}x${h}+${x}+${y})" ||
    fail "a right click on the icon did not open its menu"
  input key up
  input key return
else
  fail "aerolux.exe --background shows no icon"
fi
ended=0
for _ in $(seq 120); do kill -0 "$console" 2>/dev/null || { ended=1; break; }; sleep 0.25; done
if [ $ended = 1 ]; then
  echo "Quit in the menu ended the console"
  wait "$console" || fail "the console ended with status $?: $(cat "$work/console.out")"
else
  fail "the console did not end on Quit in its menu"
  "$wine_run" "$work/prefix" "$bin/aerolux.exe" --quit >"$work/quit.out" 2>&1
fi
# Ended cleanly: a later --quit finds no console, and says so.
"$wine_run" "$work/prefix" "$bin/aerolux.exe" --quit >"$work/quit.out" 2>&1 ||
  fail "aerolux.exe --quit with no console: status $? ($(cat "$work/quit.out"))"
[ $status -eq 0 ] && echo "PASS"
exit $status
