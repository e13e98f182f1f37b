#!/usr/bin/env bash
# End-to-end test of lapsong.exe under wine: the Windows program on a virtual X display with a
# window manager, against a fixture drive that wine shows as a removable drive letter (a drive
# link of the floppy type with a label), found by discovery among the letters A: to Z:.
#
#   e2e_windows_test.sh LAPSONG_EXE WINE_PREFIX ARTIFACT_DIR
#
# The prepared wine prefix (fonts installed, see scripts/build-windows.sh) is shared, not changed:
# the test runs in a prefix of its own that links to the prepared one's C: drive.
set -euo pipefail

lapsong_exe=$(realpath "$1")
prepared_prefix=$(realpath "$2")
artifacts=$3
wine_run=$(realpath "$(dirname "$0")/../../scripts/wine-run.sh")
lapsong=$lapsong_exe  # for common.sh

source "$(dirname "$0")/common.sh"

# --- A wine prefix of the test's own, with the drive H: ---

export WINEPREFIX=$work/wine
mkdir -p "$WINEPREFIX/dosdevices"
cp "$prepared_prefix"/*.reg "$prepared_prefix/.update-timestamp" "$WINEPREFIX/"
# C: holds the prepared prefix's folders, but the users' profiles are the test's own: the user
# starts with no Desktop folder (as a user the prefix was not set up for), which the folder
# chooser must cope with, and nothing the run makes there lands in the shared prefix.
mkdir -p "$WINEPREFIX/drive_c/users"
for entry in "$prepared_prefix/drive_c"/*; do
  [ "$(basename "$entry")" = users ] || ln -s "$entry" "$WINEPREFIX/drive_c/"
done
ln -s "$prepared_prefix/drive_c/users/Public" "$WINEPREFIX/drive_c/users/Public"
ln -s ../drive_c "$WINEPREFIX/dosdevices/c:"
ln -s / "$WINEPREFIX/dosdevices/z:"
stop_wine() { WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true; }
trap 'stop_wine; cleanup' EXIT

# A fixture drive in folder $1 with Jazz, Rock, "Sørens sange" and the folders of any further
# songs given, written here rather than by a Windows program: wine hands a program its arguments
# in the ANSI code page, which has no room for the non-ASCII names. allsong.lst lists as many
# songs as MUSIC holds; the index and key are opaque to the program.
make_fixture_drive() {
  local folder=$1 n entries=()
  shift
  local songs=("Rock/Zebra.mp3" "Rock/alpha.mp3" "Jazz/Blue in Green.mp3" "Sørens sange/Øl og æbler.mp3" "$@")
  for n in "${!songs[@]}"; do
    mkdir -p "$folder/MUSIC/$(dirname "${songs[$n]}")"
    : >"$folder/MUSIC/${songs[$n]}"
    entries+=("{\"index\":\"$((n + 1))\",\"key\":\"key-$((n + 1))\"}")
  done
  mkdir -p "$folder/SYSTEM"
  (IFS=,; printf '{"musicNum":"%x","musicList":[%s]}' "${#songs[@]}" "${entries[*]}") >"$folder/SYSTEM/allsong.lst"
  printf '[]' >"$folder/SYSTEM/PL.TXT"
  printf 'old' >"$folder/SYSTEM/Old.temp"
}
drive=$work/drive
make_fixture_drive "$drive"
# A removable drive, as the headphones are: the floppy type, with a volume label.
printf 'AQUA\n' >"$drive/.windows-label"
ln -s "$drive" "$WINEPREFIX/dosdevices/h:"
"$wine_run" "$WINEPREFIX" reg add 'HKLM\Software\Wine\Drives' /v h: /d floppy /f >/dev/null 2>&1
ok "fixture drive H: (removable) in a wine prefix of its own"

# --- The window, create and restore ---

# The horizontal centres of the buttons that row $2 of screenshot $1 crosses, left to right: each
# a run of pixels other than the window's background that holds the buttons' own colour (text
# drawn on a button never blends into the background's colour; text beside buttons holds none of
# the buttons' colour). A hovered or pressed button has another colour and is not found.
button_colour="#23456D"
buttons_on_row() {
  convert "$artifacts/$1.png" -crop "0x1+0+$2" +repage txt:- | awk -v colour="$button_colour" '
    BEGIN { start = -1 }
    NR == 3 { background = $3 }  # the pixel right of the border
    NR > 2 {
      split($1, at, ",")
      x = at[1] + 0
      if ($3 != background) {
        if (start < 0) { start = x; filled = 0 }
        if ($3 == colour) filled++
        last = x
      } else {
        if (start >= 0 && filled >= 8) printf "%d ", (start + last) / 2
        start = -1
      }
    }'
}

start_xvfb
start_openbox

(cd "$work" && exec "$wine_run" "$WINEPREFIX" "$lapsong_exe") >"$work/lapsong.out" 2>"$work/lapsong.err" &
app_pid=$!
window=
for attempt in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Lapsong 0\.2\.0$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/lapsong.err")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Lapsong 0.2.0' appeared"
ok "title 'Lapsong 0.2.0'"
geometry=$(xwininfo -id "$window")
width=$(awk '/^  Width:/ { print $2 }' <<<"$geometry")
height=$(awk '/^  Height:/ { print $2 }' <<<"$geometry")
[ "$width" = 640 ] && [ "$height" = 720 ] || fail "inner size ${width} x ${height}"
ok "inner size 640 x 720"

# Discovery found H: and loaded it: three folders in the plan.
sleep 1
screenshot e2e-windows-1-loaded

# Where the buttons are, for Tahoma at 15 pixels with ImGui's default metrics: "Create playlists"
# below the drive row, the kept status area, the plan line and three folder rows.
create_x=50 create_y=217
create_playlists_and_check $create_x $create_y e2e-windows-2-created

# The newest backup's row lies below "Create playlists", the heading and the free-space line; its
# "Restore" follows the backup's time, whose width depends on the date, so it is found in the
# screenshot: the first button on that row.
restore_y=290
restore_x=$(buttons_on_row e2e-windows-2-created $restore_y | cut -d' ' -f1)
[ -n "$restore_x" ] || fail "no button on the backup's row (y $restore_y) in e2e-windows-2-created.png"
xdotool mousemove --window "$window" $restore_x $restore_y click 1
wait_for_restore
check_restored mouse e2e-windows-3-restored

# --- "Browse…": a folder that discovery does not find, picked by keyboard ---

# Beside the folders of H:, a Hebrew one and one whose name holds U+0378, a character no face has.
browsed=$work/browsed
make_fixture_drive "$browsed" "שירים/שיר.mp3" "Kein$(printf '\u0378')Zeichen/Lied.mp3"
browsed_windows_path="Z:${browsed//\//\\}"
# "Browse…" ends the drive row.
browse_y=19
browse_x=$(buttons_on_row e2e-windows-3-restored $browse_y | awk '{ print $NF }')
[ -n "$browse_x" ] || fail "no button on the drive row (y $browse_y) in e2e-windows-3-restored.png"
xdotool mousemove --window "$window" "$browse_x" $browse_y click 1
chooser=
for attempt in $(seq 100); do
  chooser=$(xdotool search --onlyvisible --name "^Choose the headphones' drive\$" 2>/dev/null | head -n1 || true)
  [ -n "$chooser" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended when Browse… was clicked: $(tail -n3 "$work/lapsong.err")"
  sleep 0.1
done
[ -n "$chooser" ] || fail "no folder chooser titled \"Choose the headphones' drive\" after Browse…"
ok "Browse… opens the folder chooser, titled \"Choose the headphones' drive\""
sleep 0.5
import -window root "$artifacts/e2e-windows-4-chooser-screen.png"
# The chooser's name field has the focus: the folder's path, then Enter.
xdotool windowactivate --sync "$chooser"
xdotool type --delay 20 "$browsed_windows_path"
xdotool key Return
wait_until eval '! xdotool search --onlyvisible --name "^Choose the headphones'"'"' drive\$" >/dev/null 2>&1'
sleep 1
screenshot e2e-windows-5-browsed
kill -0 "$app_pid" 2>/dev/null || fail "the program ended after the chooser closed: $(tail -n3 "$work/lapsong.err")"

# The chosen folder is the one loaded: five folders in the plan, and Create playlists writes there.
drive=$browsed
create_playlists_and_check $create_x $((create_y + 2 * 25)) e2e-windows-6-browsed-created
[ -s "$browsed/SYSTEM/שירים.temp" ] || fail "no playlist 'שירים.temp' on the chosen folder"
ok "the folder chosen by keyboard in the chooser is loaded; its playlists are written there"

close_and_expect_status_0

# --- In the user's language: German ---

# LANGUAGE sets wine's own display language and is the first thing libintl reads. The chooser's
# title, which X shows as the window's name, is read in German from the catalog.
chooser_title_de=$(awk '/^msgid "Choose the headphones'"'"' drive"$/ { found = 1; next }
  found && /^msgstr / { sub(/^msgstr "/, ""); sub(/"$/, ""); print; exit }' "$(dirname "$0")/../../po/de.po")
[ -n "$chooser_title_de" ] || fail "po/de.po has no translation of the chooser's title"
(cd "$work" && LANGUAGE=de exec "$wine_run" "$WINEPREFIX" "$lapsong_exe") >"$work/lapsong.out" 2>"$work/lapsong.err" &
app_pid=$!
window=
for attempt in $(seq 600); do
  window=$(xdotool search --onlyvisible --name '^Lapsong 0\.2\.0$' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the German program ended early: $(cat "$work/lapsong.err")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Lapsong 0.2.0' appeared with LANGUAGE=de"
sleep 2
screenshot e2e-windows-7-german
# "Durchsuchen …" still ends the drive row.
german_browse_x=$(buttons_on_row e2e-windows-7-german $browse_y | awk '{ print $NF }')
[ -n "$german_browse_x" ] || fail "no button on the drive row (y $browse_y) in e2e-windows-7-german.png"
xdotool mousemove --window "$window" "$german_browse_x" $browse_y click 1
chooser=
for attempt in $(seq 100); do
  chooser=$(xdotool search --onlyvisible --name "^$chooser_title_de\$" 2>/dev/null | head -n1 || true)
  [ -n "$chooser" ] && break
  sleep 0.1
done
[ -n "$chooser" ] || fail "no folder chooser titled \"$chooser_title_de\" in the German window"
ok "in German (LANGUAGE=de): the chooser is titled \"$chooser_title_de\""
xdotool windowactivate --sync "$chooser"
xdotool key Escape
wait_until eval '! xdotool search --onlyvisible --name "^$chooser_title_de\$" >/dev/null 2>&1'
close_and_expect_status_0 "German"
echo "$checks passed, 0 failed"
