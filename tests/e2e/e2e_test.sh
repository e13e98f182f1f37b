#!/usr/bin/env bash
# End-to-end test of the desktop program: the real binary on a virtual X display (Xvfb) with a
# light window manager (openbox), driven with real input events (xdotool), against a fixture drive
# that discovery finds as the drive-letter path "E:\" in the working directory.
#
#   e2e_test.sh LAPSONG MAKE_TEST_DRIVE ARTIFACT_DIR
#
# Screenshots and the measured start-up time and idle CPU go to ARTIFACT_DIR.
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
artifacts=$3

source "$(dirname "$0")/common.sh"

# --- Without a display, and with a display that has no OpenGL ---

status=0
env -u DISPLAY "$lapsong" >/dev/null 2>"$work/no-display.err" || status=$?
[ "$status" -eq 1 ] || fail "without a display: exit status $status, expected 1"
grep -Eq '^Error: .+' "$work/no-display.err" || fail "without a display: stderr was '$(cat "$work/no-display.err")'"
[ "$(wc -l <"$work/no-display.err")" -eq 1 ] || fail "without a display: more than one line on stderr"
ok "no display: '$(cat "$work/no-display.err")', exit status 1"

start_xvfb -extension GLX
status=0
"$lapsong" >/dev/null 2>"$work/no-gl.err" || status=$?
[ "$status" -eq 1 ] || fail "without OpenGL: exit status $status, expected 1"
grep -Eq '^Error: .+' "$work/no-gl.err" || fail "without OpenGL: stderr was '$(cat "$work/no-gl.err")'"
ok "no OpenGL: '$(cat "$work/no-gl.err")', exit status 1"

# --- The window, create and restore ---

start_xvfb
start_openbox

make_drive "Rock/Zebra.mp3" "Rock/alpha.mp3" "Jazz/Blue in Green.mp3" "Sørens sange/Øl og æbler.mp3"
# An older playlist index and a playlist file of an earlier run, to see what a restore brings back.
printf '[]' >"$drive/SYSTEM/PL.TXT"
printf 'old' >"$drive/SYSTEM/Old.temp"

start_lapsong "$run"
wait_for_window "$(date +%s%N)"
small_startup_ms=$startup_ms

title=$(xdotool getwindowname "$window")
[ "$title" = "Lapsong 0.2.0" ] || fail "window title '$title'"
ok "title '$title'"
xprop -id "$window" WM_CLASS | grep -q '= "lapsong", "lapsong"$' || fail "window class: $(xprop -id "$window" WM_CLASS)"
ok "window class lapsong"
xprop -id "$window" -len 8 _NET_WM_ICON | grep -q 'Icon (256 x 256)' || fail "the window has no 256 x 256 icon"
ok "window icon 256 x 256"
geometry=$(xwininfo -id "$window")
width=$(awk '/^  Width:/ { print $2 }' <<<"$geometry")
height=$(awk '/^  Height:/ { print $2 }' <<<"$geometry")
[ "$width" = 640 ] && [ "$height" = 720 ] || fail "inner size ${width} x ${height}"
ok "inner size 640 x 720"

sleep 0.5
screenshot e2e-1-loaded

# Where the buttons are. With this fixture (three collapsed folders, no status line) and ImGui's
# default metrics for a 15-pixel font, "Create playlists" sits 149 pixels below the window's top,
# below the drive row, the plan line, three folder rows and 8 pixels of space; "Browse…" ends the
# drive row at the right edge.
create_x=62 create_y=216
browse_x=597 browse_y=18

# "Browse…", then cancel. The chooser is modal: a click on "Create playlists" while it is open
# must not act once it has closed.
xdotool mousemove --window "$window" $browse_x $browse_y click 1
wait_for_chooser "$app_pid"
[ -n "$chooser" ] || fail "Browse… opened no folder chooser"
ok "Browse… opens a folder chooser"
xdotool windowsize "$chooser" 400 300
xdotool windowmove "$chooser" 850 650  # off the window, so the next click reaches it
sleep 0.3
screenshot e2e-2-chooser
xdotool mousemove --window "$window" $create_x $create_y click 1
sleep 0.3
# The chooser belongs to the window, so the window manager may keep the focus on the window after
# that click: give the chooser the focus, and press Escape again if a busy machine lost the first.
chooser_open() { [ -n "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window")" ]; }
for press in $(seq 5); do
  xdotool windowactivate --sync "$chooser" 2>/dev/null || true
  xdotool windowfocus --sync "$chooser" 2>/dev/null || true
  xdotool key Escape
  for attempt in $(seq 20); do
    chooser_open || break
    sleep 0.1
  done
  chooser_open || break
done
# Where the window manager still keeps the keys from it, cancel the way a mouse user does: the
# chooser's close button in its title bar.
if chooser_open; then
  wmctrl -i -c "$chooser"
  for attempt in $(seq 50); do
    chooser_open || break
    sleep 0.1
  done
fi
[ -z "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window")" ] ||
  fail "the folder chooser did not close on Escape or its close button"
sleep 0.5
[ ! -e "$drive/PLAYLIST_BACKUPS" ] && [ ! -e "$drive/SYSTEM/Rock.temp" ] ||
  fail "a click made while the folder chooser was open acted after it closed"
ok "cancelling the chooser changes nothing; a click made meanwhile is dropped"

# "Create playlists" with the mouse.
create_playlists_and_check $create_x $create_y e2e-3-created

# "Restore" with the keyboard only.
restore_with_keyboard
wait_for_restore
check_restored keyboard e2e-4-restored

small_idle=$(idle_cpu_percent "$app_pid")
# Not a speed target (that is reported below): only a loop that never sleeps comes near this.
awk -v p="$small_idle" 'BEGIN { exit !(p < 50) }' || fail "the idle window keeps using the CPU: $small_idle%"
ok "idle window: $small_idle% CPU over 5 seconds"

# The About window open while the window is closed. The footer's button sits at the bottom left.
xdotool mousemove --window "$window" 392 703 click 1
sleep 0.5
screenshot e2e-5-about

# Resizable, also below the starting size, down to the smallest size at which every control fits.
window_size() {
  local geometry
  geometry=$(xwininfo -id "$window")
  echo "$(awk '/^  Width:/ { print $2 }' <<<"$geometry") x $(awk '/^  Height:/ { print $2 }' <<<"$geometry")"
}
xdotool windowsize "$window" 480 460
sleep 0.5
[ "$(window_size)" = "480 x 460" ] || fail "resized to $(window_size) instead of 480 x 460"
ok "resizable below the starting size"
xdotool windowsize "$window" 320 240
sleep 0.5
[ "$(window_size)" = "440 x 440" ] || fail "asked for 320 x 240, the window is $(window_size), not its smallest 440 x 440"
ok "no smaller than 440 x 440, where every control fits"
screenshot e2e-6-small

close_and_expect_status_0 "with the About window requested"
# No settings file or log of the program's own next to it: the working directory holds the drive only.
[ "$(ls -A "$run")" = 'E:\' ] || fail "files appeared beside the drive: $(ls -A "$run")"
ok "nothing written outside the drive"

# --- Start-up with a drive of 10,000 songs in one folder ---

big=$work/big
mkdir -p "$big"
TMPDIR=$big "$make_test_drive" "$big/E:\\" --many 10000 "Ten thousand"
start_lapsong "$big"
wait_for_window "$(date +%s%N)"
big_startup_ms=$startup_ms
big_idle=$(idle_cpu_percent "$app_pid")
screenshot e2e-7-ten-thousand
close_and_expect_status_0 "10,000 songs"

{
  echo "start to first frame, 4 songs: ${small_startup_ms} ms"
  echo "start to first frame, 10,000 songs: ${big_startup_ms} ms"
  echo "idle CPU over 5 s after settling, 4 songs: ${small_idle}%"
  echo "idle CPU over 5 s after settling, 10,000 songs: ${big_idle}%"
} | tee "$artifacts/measurements.txt"

echo "$checks passed, 0 failed"
