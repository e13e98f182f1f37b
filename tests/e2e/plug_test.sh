#!/usr/bin/env bash
# End-to-end test of headphones unplugged and plugged in again: a real ext2 image on a loop device,
# mounted where discovery finds it. Unmounted, the window shows the drive dimmed and starts nothing;
# mounted again, the program loads it by itself and goes on with the order the user chose.
# Needs root to attach and mount; skipped elsewhere (exit 77), but never in CI.
#
#   plug_test.sh LAPSONG MAKE_TEST_DRIVE ARTIFACT_DIR
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
artifacts=$3

source "$(dirname "$0")/common.sh"

[ "$(id -u)" -eq 0 ] || skip "needs root to attach a loop device and mount"
command -v mkfs.ext2 >/dev/null && command -v losetup >/dev/null || skip "needs mkfs.ext2 and losetup"

# The drive is made in a folder of its own, then copied into an image; the image is the drive.
staging=$work/staging
mkdir -p "$staging"
TMPDIR=$staging "$make_test_drive" "$staging/drive" "Rock/alpha.mp3" "Rock/beta.mp3" "Rock/gamma.mp3"
image=$work/headphones.img
mkfs.ext2 -q -d "$staging/drive" "$image" 8M
loop_device=$(losetup --find --show "$image")
run=$work/run
drive="$run/E:\\"
mkdir -p "$drive"
mounted=false
plug_in() { mount -t ext2 "$loop_device" "$drive" && mounted=true; }
unplug() { umount "$drive" && mounted=false; }
detach() {
  if $mounted; then umount "$drive" || true; fi
  losetup -d "$loop_device" || true
  cleanup
}
trap detach EXIT
plug_in

start_xvfb
start_openbox
start_lapsong "$run"
wait_for_window "$(date +%s%N)"
sleep 1
screenshot plug-1-loaded

create_x=62 create_y=166
rock_x=80 rock_y=133
# The first Create, in the order as loaded (A to Z): the playlist to compare the later one with.
created() { [ -s "$drive/SYSTEM/Rock.temp" ]; }
xdotool mousemove --window "$window" $create_x $create_y click 1
wait_until created
created || fail "Create playlists wrote no playlist"
wait_until drive_settled
ascending=$(cat "$drive/SYSTEM/Rock.temp")
ok "Create playlists on the mounted image"

# The user's own order: Rock opened, its order selector, "Name (Z to A)".
xdotool mousemove --window "$window" $rock_x $rock_y click 1
sleep 0.5
xdotool mousemove --window "$window" 160 158 click 1
sleep 0.5
xdotool mousemove --window "$window" 107 203 click 1
sleep 0.5
xdotool mousemove --window "$window" 600 600  # away from every widget
sleep 0.5
screenshot plug-2-ordered
# With Rock open, "Create playlists" sits below its three songs.
create_y=264

# The area of "Create playlists" as drawn, to tell a dimmed one from the one before.
button_pixels() { convert "$artifacts/$1.png" -crop 100x14+12+258 +repage txt:- | tail -n +2 | md5sum; }

unplug
sleep 1.5
screenshot plug-3-unplugged
[ "$(button_pixels plug-3-unplugged)" != "$(button_pixels plug-2-ordered)" ] ||
  fail "the plan looks the same after the headphones were unplugged"
ok "unplugged: the plan is drawn differently (dimmed) with no click"

# Nothing starts: no write lands in the empty mount folder on the computer's disk.
xdotool mousemove --window "$window" $create_x $create_y click 1
sleep 1
[ -z "$(ls -A "$drive")" ] || fail "something was written in the empty mount folder: $(ls -A "$drive")"
ok "unplugged: Create playlists writes nothing"

plug_in
sleep 2
xdotool mousemove --window "$window" 600 600
sleep 0.5
screenshot plug-4-plugged-in-again
[ "$(button_pixels plug-4-plugged-in-again)" = "$(button_pixels plug-2-ordered)" ] ||
  fail "the plan is still drawn dimmed after the headphones were plugged in again"
ok "plugged in again: loaded with no click, no longer dimmed"

# Create again: the order chosen before the unplugging holds, the reverse of the first playlist.
songs() { python3 -c 'import json, sys; print(" ".join(s["index"] for s in json.load(sys.stdin)["musicList"]))'; }
xdotool mousemove --window "$window" $create_x $create_y click 1
rewritten() { [ "$(cat "$drive/SYSTEM/Rock.temp")" != "$ascending" ]; }
wait_until rewritten
wait_until drive_settled
first=$(songs <<<"$ascending")
second=$(songs <"$drive/SYSTEM/Rock.temp")
reversed=$(tr ' ' '\n' <<<"$first" | tac | paste -sd ' ')
[ "$second" = "$reversed" ] || fail "the playlist after plugging in again is '$second', not the chosen order '$reversed'"
backups=("$drive"/PLAYLIST_BACKUPS/*)
[ "${#backups[@]}" -eq 2 ] || fail "expected two backups, found ${#backups[@]}"
sleep 0.5
screenshot plug-5-created-again
ok "plugged in again: Create playlists writes the order chosen before (Z to A)"

close_and_expect_status_0
echo "$checks checks passed"
