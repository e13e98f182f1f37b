#!/usr/bin/env bash
# End-to-end test of the Backups list: newest first with the counter as a number, the free space
# under the heading, "Delete" with its confirmation, and a backup whose folder name is not UTF-8
# shown repaired and restored.
#
#   backups_test.sh LAPSONG MAKE_TEST_DRIVE ARTIFACT_DIR
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
artifacts=$3

source "$(dirname "$0")/common.sh"

start_xvfb
start_openbox

make_drive "Rock/Zebra.mp3" "Rock/alpha.mp3" "Jazz/Blue.mp3"
backups=$drive/PLAYLIST_BACKUPS
old_name=$'old caf\xe9'
for name in 2025-03-07T18-04-09Z 2025-03-07T18-04-09Z-1 2025-03-07T18-04-09Z-2 2025-03-07T18-04-09Z-10 "$old_name"; do
  mkdir -p "$backups/$name"
  printf '[]' >"$backups/$name/PL.TXT"
done
printf 'the playlists of an old backup' >"$backups/$old_name/PL.TXT"
cp "$drive/SYSTEM/allsong.lst" "$backups/$old_name/"

# The list, top down (rows 25 pixels apart): -10, -2, -1, the bare time stamp, then "old caf…".
row_y() { echo $((264 + 25 * $1)); }
restore_x=259 delete_x=321
# The confirmation sits in the middle of the window.
confirm_delete_x=128 confirm_delete_y=373

start_lapsong "$run"
wait_for_window "$(date +%s%N)"
sleep 1
screenshot backups-1-list

xdotool mousemove --window "$window" $delete_x "$(row_y 2)" click 1
sleep 0.5
screenshot backups-2-confirm
[ -d "$backups/2025-03-07T18-04-09Z-1" ] || fail "a backup went before the deletion was confirmed"
ok "Delete asks first; nothing is deleted yet"

xdotool mousemove --window "$window" $confirm_delete_x $confirm_delete_y click 1
wait_until test ! -e "$backups/2025-03-07T18-04-09Z-1"
[ ! -e "$backups/2025-03-07T18-04-09Z-1" ] || fail "the confirmed backup (the third row, -1) is still there"
for name in 2025-03-07T18-04-09Z 2025-03-07T18-04-09Z-2 2025-03-07T18-04-09Z-10 "$old_name"; do
  [ -f "$backups/$name/PL.TXT" ] || fail "backup '$name' was touched"
done
sleep 0.5
screenshot backups-3-deleted
ok "the confirmed Delete removed that backup (-1, third row: newest first by the counter) and no other"

# "old caf…" is now the fourth row, where it was: the status line has its room kept. Its Restore
# finds the folder by its own bytes.
xdotool mousemove --window "$window" $restore_x "$(row_y 3)" click 1
restored() { [ "$(cat "$drive/SYSTEM/PL.TXT")" = 'the playlists of an old backup' ]; }
wait_until restored
restored || fail "restoring the backup whose name is not UTF-8 did not put its PL.TXT back"
sleep 0.5
screenshot backups-4-restored
ok "a backup whose folder name is not UTF-8 restores"

close_and_expect_status_0
echo "$checks checks passed"
