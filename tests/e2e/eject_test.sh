#!/usr/bin/env bash
# End-to-end test of "Eject": a tmpfs mounted where discovery finds it, loaded, ejected through the
# button. While a process has its working folder on the drive, the window says the headphones are
# busy (in the error colour) and the mount stays; once it has ended, the mount is gone and the
# plan is drawn dimmed. Twice: a tmpfs under /tmp, a mount GIO hides, which the program unmounts
# itself; an ext2 image under the home folder, one GIO shows the user, which GIO unmounts. Needs
# root to mount; skipped elsewhere (exit 77), but never in CI.
#
#   eject_test.sh LAPSONG MAKE_TEST_DRIVE ARTIFACT_DIR
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
artifacts=$3

source "$(dirname "$0")/common.sh"

[ "$(id -u)" -eq 0 ] || skip "needs root to mount"
[ -n "$work" ] && [ -d "$work" ] || fail "no scratch folder"
command -v mkfs.ext2 >/dev/null && command -v losetup >/dev/null || skip "needs mkfs.ext2 and losetup"

staging=$work/staging
mkdir -p "$staging"
TMPDIR=$staging "$make_test_drive" "$staging/drive" "Rock/alpha.mp3" "Rock/beta.mp3"

# GIO unmounts a mount it shows by running umount from the path: this one notes each call first.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\nexec /usr/bin/umount "$@"\n' "$work/umount.log" >"$work/bin/umount"
chmod +x "$work/bin/umount"
export PATH=$work/bin:$PATH

drive=
holder=
loop_device=
unmount_left() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
  if [ -n "$drive" ] && mountpoint -q "$drive"; then /usr/bin/umount "$drive" || true; fi
  if [ -n "$loop_device" ]; then losetup -d "$loop_device" || true; fi
  cleanup
}
trap unmount_left EXIT

start_xvfb
start_openbox

# The drive row ends "Eject", "Refresh", "Browse…"; the status line lies under it.
eject_x=460 eject_y=18
create_x=62 create_y=166
# Red pixels (the error colour) across the status line's area.
error_pixels() { convert "$artifacts/$1.png" -crop 620x40+0+34 +repage txt:- | grep -c '#FF0000' || true; }
# The area of "Create playlists" as drawn, to tell a dimmed one from the one before.
button_pixels() { convert "$artifacts/$1.png" -crop 100x14+12+158 +repage txt:- | tail -n +2 | md5sum; }
gone() { ! mountpoint -q "$drive"; }

# A drive mounted as "E:\" in the folder $1, loaded, ejected while busy and then not; $2 names
# the round in screenshots and messages, $3 is the drive's file system: tmpfs, which GIO never
# shows, or an ext2 image on a loop device.
eject_round() {
  local run=$1 round=$2 kind=$3
  drive="$run/E:\\"
  mkdir -p "$drive"
  if [ "$kind" = tmpfs ]; then
    mount -t tmpfs -o size=8M lapsong-eject "$drive"
    cp -a "$staging/drive/." "$drive/"
  else
    mkfs.ext2 -q -d "$staging/drive" "$work/$round.img" 8M
    loop_device=$(losetup --find --show "$work/$round.img")
    mount -t ext2 "$loop_device" "$drive"
  fi
  : >"$work/umount.log"
  start_lapsong "$run"
  wait_for_window "$(date +%s%N)"
  sleep 1
  xdotool mousemove --window "$window" 600 600  # away from every widget
  sleep 0.5
  screenshot "eject-$round-1-loaded"

  # Busy: a process whose working folder is on the drive.
  (cd "$drive" && exec sleep 300) &
  holder=$!
  sleep 0.3
  xdotool mousemove --window "$window" $eject_x $eject_y click 1
  sleep 2
  xdotool mousemove --window "$window" 600 600
  sleep 0.5
  screenshot "eject-$round-2-busy"
  mountpoint -q "$drive" || fail "$round: the drive was unmounted although a process had its working folder on it"
  [ "$(error_pixels "eject-$round-2-busy")" -gt 0 ] || fail "$round: no text in the error colour after a busy eject"
  [ "$(button_pixels "eject-$round-2-busy")" = "$(button_pixels "eject-$round-1-loaded")" ] ||
    fail "$round: the plan is drawn differently after a refused eject"
  ok "$round: busy, the mount stays and the window says so in the error colour"

  kill "$holder"
  wait "$holder" 2>/dev/null || true
  holder=
  xdotool mousemove --window "$window" $eject_x $eject_y click 1
  wait_until gone
  gone || fail "$round: the drive is still mounted after Eject"
  sleep 1
  xdotool mousemove --window "$window" 600 600
  sleep 0.5
  screenshot "eject-$round-3-ejected"
  [ "$(error_pixels "eject-$round-3-ejected")" -eq 0 ] || fail "$round: text in the error colour after the eject"
  [ "$(button_pixels "eject-$round-3-ejected")" != "$(button_pixels "eject-$round-1-loaded")" ] ||
    fail "$round: the plan looks the same after the headphones were ejected"
  ok "$round: ejected, the mount is gone and the plan is drawn dimmed"

  # Nothing lands in the empty mount folder on the computer's disk.
  xdotool mousemove --window "$window" $create_x $create_y click 1
  sleep 1
  [ -z "$(ls -A "$drive")" ] || fail "$round: something was written in the empty mount folder: $(ls -A "$drive")"
  ok "$round: ejected, Create playlists writes nothing"
  close_and_expect_status_0 "$round"
}

eject_round "$work/run" hidden tmpfs
[ ! -s "$work/umount.log" ] || fail "hidden: umount ran for a mount GIO does not show: $(cat "$work/umount.log")"
ok "hidden: unmounted by the program itself"

# Under the private home of common.sh, inside the scratch folder.
eject_round "$HOME/run" shown ext2
losetup -d "$loop_device"
loop_device=
grep -q 'E:' "$work/umount.log" || fail "shown: GIO did not unmount the drive"
ok "shown: unmounted through GIO"

echo "$checks checks passed"
