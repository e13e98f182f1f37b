#!/usr/bin/env bash
# End-to-end test of drive work off the frame: "Create playlists" on a slow drive (every flush
# delayed by the preloaded fault library) while the window keeps drawing its progress; closing the
# window, an end signal and a lost display during the write; and headphones noticed when they are
# mounted while the program runs.
#
#   drive_work_test.sh LAPSONG MAKE_TEST_DRIVE FAULT_LIBRARY ARTIFACT_DIR
#
# The mount part needs root; elsewhere it is skipped with a message, except under CI=true.
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
fault_library=$(realpath "$3")
artifacts=$4

source "$(dirname "$0")/common.sh"

start_xvfb
start_openbox

# The same drive as the main end-to-end test, so "Create playlists" sits at the same place.
make_drive "Rock/Zebra.mp3" "Rock/alpha.mp3" "Jazz/Blue in Green.mp3" "Sørens sange/Øl og æbler.mp3"
create_x=62 create_y=216
# While an operation runs, its status line and progress bar take the room kept for them: the plan
# stays where it was.
create_busy_y=216
flush_ms=600

# Puts SYSTEM back as it was before any create: no playlists, an empty index, no backups.
reset_drive() {
  rm -rf "$drive/PLAYLIST_BACKUPS" "$drive"/SYSTEM/*.temp
  printf '[]' >"$drive/SYSTEM/PL.TXT"
}

# Every file of one create: three playlists, the new index, one backup of allsong.lst and PL.TXT.
check_created() {
  local folder backups
  for folder in "Jazz" "Rock" "Sørens sange"; do
    grep -qs "\"playListName\":\"$folder\"" "$drive/SYSTEM/$folder.temp" || fail "$1: '$folder.temp' is missing or incomplete"
  done
  grep -qs '"playListName":"Sørens sange.lst"}]$' "$drive/SYSTEM/PL.TXT" || fail "$1: PL.TXT: $(cat "$drive/SYSTEM/PL.TXT")"
  backups=("$drive"/PLAYLIST_BACKUPS/*)
  [ "${#backups[@]}" -eq 1 ] || fail "$1: expected one backup, found ${#backups[@]}"
  [ "$(cat "${backups[0]}/PL.TXT")" = "[]" ] && cmp -s "${backups[0]}/allsong.lst" "$drive/SYSTEM/allsong.lst" ||
    fail "$1: the backup does not hold SYSTEM as it was"
}

start_slow_lapsong() {
  (cd "$run" && LD_PRELOAD=$fault_library LAPSONG_FAULT_UNDER=$drive LAPSONG_FAULT_FLUSH_DELAY_MS=$flush_ms \
    LAPSONG_FAULT_LOG=$work/flushes.log exec "$lapsong") >"$work/lapsong.out" 2>"$work/lapsong.err" &
  app_pid=$!
}

# True while the window is still there.
window_open() { xdotool getwindowname "$window" >/dev/null 2>&1; }

# A fresh drive and program, 0.6 s into a slow "Create playlists".
start_slow_create() {
  reset_drive
  start_slow_lapsong
  wait_for_window "$(date +%s%N)"
  sleep 0.5
  xdotool mousemove --window "$window" $create_x $create_y click 1
  sleep 0.6
}

# Asked to end during the write, the program must still run; waits for it and sets exit_status.
wait_for_end_after_write() {
  kill -0 "$app_pid" 2>/dev/null || fail "$1 ended the program in the middle of the write"
  exit_status=0
  wait "$app_pid" || exit_status=$?
}

# --- Create playlists on a slow drive: the window draws the progress, a second click does nothing ---

reset_drive
start_slow_lapsong
wait_for_window "$(date +%s%N)"
sleep 0.5
: >"$work/flushes.log"
started=$(date +%s%N)
xdotool mousemove --window "$window" $create_x $create_y click 1
# Six flushes of 600 ms: two files backed up, three playlists, PL.TXT. Look while it runs.
sleep 0.9
screenshot drive-work-1-backing-up
# "Create playlists" is disabled: a click on it must not start another create (one backup only).
xdotool mousemove --window "$window" $create_x $create_busy_y click 1
sleep 0.8
screenshot drive-work-2-writing
# The window answers while the drive works: its title can be read and it repaints on request.
window_open || fail "the window went away during the write"
six_flushes() { [ "$(grep -c ' flush ' "$work/flushes.log")" -ge 6 ]; }
wait_until six_flushes
wait_until drive_settled
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
check_created "slow create"
flushes=$(grep -c ' flush ' "$work/flushes.log")
[ "$flushes" -eq 6 ] || fail "expected 6 flushes (2 backed up, 3 playlists, PL.TXT), the log has $flushes"
ok "Create playlists on a drive with ${flush_ms} ms flushes: every file written, one backup, $flushes flushes in ${elapsed_ms} ms"
sleep 0.5
screenshot drive-work-3-done
close_and_expect_status_0 "after a slow create"

# --- Closing the window during the write: it stays until the write has ended, then exits with 0 ---

start_slow_create
wmctrl -i -c "$window"
sleep 0.4
window_open || fail "the window closed in the middle of the write"
screenshot drive-work-4-finishing
wmctrl -i -c "$window"  # a second request changes nothing
sleep 0.2
wait_for_end_after_write "closing the window"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after closing during the write: $(cat "$work/lapsong.err")"
check_created "closed during the write"
ok "closing during the write: the window stayed until every file was written, then exit status 0"

# --- Asked to end during the write (Ctrl+C, a logout's hang-up, a shutdown): the write ends first ---

for signal in TERM HUP INT; do
  start_slow_create
  kill -s "$signal" "$app_pid"
  sleep 0.4
  wait_for_end_after_write "SIG$signal"
  [ "$exit_status" -eq 0 ] || fail "exit status $exit_status after SIG$signal during the write: $(cat "$work/lapsong.err")"
  check_created "SIG$signal during the write"
  ok "SIG$signal during the write: every file was written first, then exit status 0"
done

# --- The display lost during the write (its X server ends, as at a logout) ---

first_display=$DISPLAY
start_xvfb
lost_xvfb=${background_pids[-1]}
start_openbox
start_slow_create
kill "$lost_xvfb"
sleep 0.4
wait_for_end_after_write "losing the display"
[ "$exit_status" -eq 1 ] && grep -q "^Error: the connection to the display was lost$" "$work/lapsong.err" ||
  fail "after losing the display: exit status $exit_status, $(cat "$work/lapsong.err")"
check_created "display lost during the write"
ok "the display lost during the write: every file was written first, then exit status 1 with the reason"
export DISPLAY=$first_display

# --- Headphones mounted while the program runs ---

if [ "$(id -u)" -ne 0 ]; then
  [ "${CI:-}" != true ] || fail "the mount check needs root under CI"
  echo "skipped: mounting a drive while the program runs needs root"
  echo "$checks checks passed"
  exit 0
fi

plugged=$work/plugged
mount_point="$plugged/F:\\"
mkdir -p "$mount_point" "$work/stage"
mount -t tmpfs -o size=16m lapsong-e2e "$work/stage" || fail "cannot mount a tmpfs"
cleanup_mounts() {
  umount "$mount_point" 2>/dev/null || true
  umount "$work/stage" 2>/dev/null || true
  cleanup
}
trap cleanup_mounts EXIT
TMPDIR=$work/stage "$make_test_drive" "$work/stage/drive" \
  "Rock/Zebra.mp3" "Rock/alpha.mp3" "Jazz/Blue in Green.mp3" "Sørens sange/Øl og æbler.mp3"

start_lapsong "$plugged"
wait_for_window "$(date +%s%N)"
sleep 0.5
screenshot drive-work-5-no-headphones
idle_before=$(idle_cpu_percent "$app_pid")

# Plugged in: the drive appears under the search root and is loaded with no input.
mount --bind "$work/stage/drive" "$mount_point"
sleep 1.0
screenshot drive-work-6-plugged-in
# Proof that it was loaded: "Create playlists" is there and writes that drive's playlists.
drive="$mount_point"
xdotool mousemove --window "$window" $create_x $create_y click 1
plugged_created() { grep -qs '"playListName":"Sørens sange.lst"' "$drive/SYSTEM/PL.TXT"; }
wait_until plugged_created
wait_until drive_settled
plugged_created || fail "the plugged-in drive was not loaded: no playlists after Create"
ok "a drive mounted under a search root while the program runs is loaded without input"

# Unplugged: the list is renewed, the loaded drive stays chosen with its plan.
umount "$mount_point"
sleep 1.0
screenshot drive-work-7-unplugged
window_open || fail "the window went away after the drive was unmounted"
idle_after=$(idle_cpu_percent "$app_pid")
ok "idle CPU without input or mount changes: ${idle_before}% before, ${idle_after}% after the mounts"
# The figures are what to read (0.00% on a quiet machine); the check only catches a program that
# keeps drawing or polling, with room for a busy machine's late frames after the unmount.
awk -v a="$idle_before" -v b="$idle_after" 'BEGIN { exit !(a < 10.0 && b < 10.0) }' ||
  fail "the program used CPU while idle: ${idle_before}% / ${idle_after}%"
close_and_expect_status_0 "after the drive was unmounted"

echo "$checks checks passed"
