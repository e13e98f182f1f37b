#!/usr/bin/env bash
# End-to-end test of the window on a scaled desktop and with the keyboard only: the real program at
# a desktop scale of 2 (Xft.dpi 192), Hebrew and Arabic names, "Create playlists" and "Restore"
# with Tab and Enter, and the folder chooser transient for the window, opening in a useful folder.
#
#   window_test.sh LAPSONG MAKE_TEST_DRIVE ARTIFACT_DIR
#
# Screenshots go to ARTIFACT_DIR.
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
artifacts=$3

source "$(dirname "$0")/common.sh"

# A screen large enough for a 640 x 720 point window at scale 2, and the desktop's scale set the
# way desktops set it: the X resource Xft.dpi, which GLFW reads as the content scale.
xvfb_screen=2600x1600x24 start_xvfb
# After openbox: an X server clears its resources whenever its last client leaves.
start_openbox
echo 'Xft.dpi: 192' | xrdb -nocpp -merge
[ "$(xrdb -query)" = "$(printf 'Xft.dpi:\t192')" ] || fail "the X resources did not take: $(xrdb -query)"

make_drive "Rock/Zebra.mp3" "Rock/alpha.mp3" "שירים/שיר ראשון.mp3" "أغاني/أغنية رقم 7.mp3"
printf '[]' >"$drive/SYSTEM/PL.TXT"

start_lapsong "$run"
wait_for_window "$(date +%s%N)"
geometry=$(xwininfo -id "$window")
width=$(awk '/^  Width:/ { print $2 }' <<<"$geometry")
height=$(awk '/^  Height:/ { print $2 }' <<<"$geometry")
[ "$width" = 1280 ] && [ "$height" = 1440 ] || fail "inner size at scale 2: ${width} x ${height}"
ok "at Xft.dpi 192 the window opens at 1280 x 1440 pixels (640 x 720 points)"
# Its smallest size is scaled too: 440 x 440 points.
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 880 by 880' <<<"$hints" || fail "minimum size at scale 2: $hints"
ok "the smallest window at scale 2 is 880 x 880 pixels (440 x 440 points)"

xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 1200 1400  # away from every widget
key() {
  xdotool key --window "$window" "$@"
  sleep 0.2
}

# "Browse…" by keyboard: the fourth control (after the drive selector, "Eject" and "Refresh").
key Tab
key Tab
key Tab
key Tab
key Return
wait_for_chooser "$app_pid"
[ -n "$chooser" ] || fail "Enter on Browse… opened no folder chooser"
ok "Tab four times, Enter opens the folder chooser"
transient=$(xprop -id "$chooser" WM_TRANSIENT_FOR)
[ "$(printf '%d' "$(awk '{ print $NF }' <<<"$transient")")" = "$window" ] ||
  fail "the chooser is not transient for the window: $transient (window $window)"
ok "the chooser is transient for the window (WM_TRANSIENT_FOR)"
title=$(xprop -id "$chooser" _NET_WM_NAME)
[[ "$title" == *'"Choose the headphones'"'"' drive"' ]] || fail "the chooser's title: $title"
ok "the chooser is titled \"Choose the headphones' drive\""
# Where it opens: the user's own mount folder when it exists, else the first search root holding a
# folder, else the home folder.
expected=
for own in "/media/$USER" "/run/media/$USER"; do
  if [ -d "$own" ]; then
    expected=$own
    break
  fi
done
if [ -z "$expected" ]; then
  expected=$HOME
  for root in /Volumes /media /mnt "/media/$USER" "/run/media/$USER"; do
    if [ -n "$(find "$root" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n1)" ]; then
      expected=$root
      break
    fi
  done
fi
sleep 0.5
screenshot window-2-chooser-opens-in-$(basename "$expected")
xdotool windowactivate --sync "$chooser"
xdotool key Escape
for attempt in $(seq 50); do
  [ -z "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window")" ] && break
  sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -vx "$window")" ] ||
  fail "the folder chooser did not close on Escape"
ok "Escape closes the chooser (expected first view: $expected)"

# Every section opened by keyboard, so that the Hebrew and Arabic names show. The folder list is one
# tab stop after "Browse…", entered at its first header; the arrows move among the headers, Right
# opens one, and Enter and the keypad's Enter open one as Space does.
xdotool windowactivate --sync "$window"
sleep 0.3
key Tab
key Down
key Down
key Right
key Up
key KP_Enter
key Up
key Return
sleep 0.5
screenshot window-3-scale-2-rtl-names

# "Create playlists" and "Restore" with the keyboard only: Tab leaves the list for the button.
key Tab
key Return
created() { grep -qs '"playListName":"Rock.lst"' "$drive/SYSTEM/PL.TXT"; }
wait_until created
wait_until drive_settled
created || fail "Enter on Create playlists wrote no playlists: PL.TXT is $(cat "$drive/SYSTEM/PL.TXT")"
backups=("$drive"/PLAYLIST_BACKUPS/*)
[ "${#backups[@]}" -eq 1 ] || fail "expected one backup after Create playlists, found ${#backups[@]}"
ok "Create playlists by Tab and Enter"
key Tab
key Return
restored() { [ "$(cat "$drive/SYSTEM/PL.TXT" 2>/dev/null)" = "[]" ]; }
wait_until restored
wait_until drive_settled
restored || fail "Enter on Restore did not bring PL.TXT back: $(cat "$drive/SYSTEM/PL.TXT")"
[ ! -e "$drive/SYSTEM/Rock.temp" ] || fail "Rock.temp is still there after Restore"
ok "Restore by Tab and Enter"
sleep 0.5
screenshot window-4-restored

close_and_expect_status_0 "at scale 2"
echo "$checks passed, 0 failed"
