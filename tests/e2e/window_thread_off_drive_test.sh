#!/usr/bin/env bash
# End-to-end test of "the window never waits for the drive": the real program runs under
# `strace -f` through idle, pointer motion, opening a folder, "Create playlists", "Restore",
# "Delete" and "Refresh", and its window's thread (the main thread, whose thread id is the process
# id) must make no call on a file or folder of the drive, by path or through a descriptor. On a
# hung USB device any such call would freeze the window; the drive job's thread does the drive work.
#
#   window_thread_off_drive_test.sh LAPSONG MAKE_TEST_DRIVE ARTIFACT_DIR
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
artifacts=$3

source "$(dirname "$0")/common.sh"
command -v strace >/dev/null || fail "strace is needed (scripts/install-deps.sh test)"

start_xvfb
start_openbox

make_drive "Rock/Zebra.mp3" "Rock/alpha.mp3" "Jazz/Blue.mp3" "Pop/One.mp3"
printf '[]' >"$drive/SYSTEM/PL.TXT"
backups=$drive/PLAYLIST_BACKUPS
# An older backup to delete; the one "Create playlists" makes is restored.
mkdir -p "$backups/2020-01-01T00-00-00Z"
printf '[]' >"$backups/2020-01-01T00-00-00Z/PL.TXT"

trace=$work/trace
(cd "$run" && exec strace -f -y -qq -s 256 -o "$trace" -e trace=%file,%desc,statfs,fstatfs "$lapsong") \
  >"$work/lapsong.out" 2>"$work/lapsong.err" &
app_pid=$!
wait_for_window "$(date +%s%N)"
program_pid=$(pgrep -P "$app_pid" | head -n1)
[ -n "$program_pid" ] || fail "the program's process was not found under strace"
wait_until test -f "$drive/SYSTEM/allsong.lst"
sleep 2
ok "the window came up and idled"

# Layout with the drive loaded (three folder rows, then "Create playlists", then the backups).
create_x=62 create_y=216
folder_x=80 jazz_y=139
refresh_x=525 refresh_y=18
restore_x=259 delete_x=321
confirm_delete_x=128 confirm_delete_y=373

for step in $(seq 40); do
  xdotool mousemove --window "$window" $((10 + step * 15)) $((20 + step * 16))
  sleep 0.02
done
ok "pointer motion over the window"

xdotool mousemove --window "$window" $folder_x $jazz_y click 1
sleep 0.5
screenshot window-thread-1-folder-open
xdotool mousemove --window "$window" $folder_x $jazz_y click 1
sleep 0.5
ok "a folder opened and closed again"

# Clicks at X Y, waits until CHECK holds and the drive is quiet again, and keeps a screenshot.
click_until() {
  local x=$1 y=$2 check=$3 shot=$4 failure=$5
  xdotool mousemove --window "$window" "$x" "$y" click 1
  wait_until "$check"
  "$check" || { screenshot "$shot"; fail "$failure"; }
  wait_until drive_settled
  sleep 0.5
  screenshot "$shot"
}

created() { [ -s "$drive/SYSTEM/Rock.temp" ] && [ "$(cat "$drive/SYSTEM/PL.TXT")" != '[]' ]; }
click_until $create_x $create_y created window-thread-2-created "Create playlists wrote no playlists"
ok "Create playlists wrote the playlists"

# The list, newest first: the backup Create made, then the older one, below the status area.
restored() { [ "$(cat "$drive/SYSTEM/PL.TXT" 2>/dev/null)" = "[]" ]; }
click_until $restore_x 289 restored window-thread-3-restored "Restore did not put PL.TXT back"
ok "Restore put the old playlists back"

# Now three backups: the restore's own, the created one, the old one (last), below the status area.
xdotool mousemove --window "$window" $delete_x 339 click 1
sleep 0.5
screenshot window-thread-4-confirm
xdotool mousemove --window "$window" $confirm_delete_x $confirm_delete_y click 1
wait_until test ! -e "$backups/2020-01-01T00-00-00Z"
[ ! -e "$backups/2020-01-01T00-00-00Z" ] || { screenshot window-thread-4-delete; fail "Delete did not remove the old backup"; }
sleep 0.5
ok "Delete removed the old backup"

xdotool mousemove --window "$window" $refresh_x $refresh_y click 1
sleep 1
xdotool mousemove --window "$window" 600 600
sleep 1
screenshot window-thread-5-refreshed
ok "Refresh, then idle again"

close_and_expect_status_0

# Every call of the window's thread that names the drive, by a path (relative ones from the
# working folder) or by a descriptor strace resolved to a path on it.
python3 - "$trace" "$drive" "$run" "$program_pid" >"$work/on-drive" <<'EOF'
import codecs, os, re, sys

trace, drive, cwd, main_thread = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3], sys.argv[4]

def unquote(s):
    return codecs.escape_decode(s.encode("latin-1"))[0].decode("utf-8", "surrogateescape")

def on_drive(path):
    path = os.path.normpath(path if path.startswith("/") else os.path.join(cwd, path))
    return path == drive or path.startswith(drive + "/")

calls = 0
for line in open(trace, encoding="latin-1"):
    m = re.match(r"(\d+)\s+(.*)", line)
    if not m or m.group(1) != main_thread:
        continue
    calls += 1
    body = m.group(2)
    names = [unquote(s) for s in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]
    names += [unquote(s) for s in re.findall(r"<([^<>]*)>", body)]
    if any(on_drive(name) for name in names if name):
        print(body.strip())
print(f"# {calls} calls of the window's thread traced", file=sys.stderr)
EOF
cp "$work/on-drive" "$artifacts/window-thread-on-drive.txt"
grep -q "^$program_pid " "$trace" || fail "the trace holds no call of the window's thread"
[ ! -s "$work/on-drive" ] || fail "the window's thread called the drive: $(head -n5 "$work/on-drive")"
# And the drive work did happen, on other threads.
# One reader, no pipe: under pipefail, `grep -q` leaving early would fail the writer with SIGPIPE.
awk -v pid="$program_pid" '$1 != pid && /SYSTEM/ { found = 1; exit } END { exit !found }' "$trace" ||
  fail "no thread worked on the drive"
ok "no call of the window's thread touched the drive"
echo "$checks checks passed"
