# Shared shell functions of the end-to-end tests: a scratch folder, a private home, a virtual X
# display with a window manager, starting the program, waiting, measuring and screenshots.
# Source it after setting `lapsong` (the program) and `artifacts` (where screenshots go, made here).
mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")
work=$(mktemp -d)
background_pids=()
cleanup() {
  local pid
  for pid in "${background_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${background_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

checks=0
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# A test that cannot run here (not root, a tool missing) is skipped, except in CI, where every
# test must run.
skip() {
  [ "${CI:-}" = true ] && fail "$(basename "$0") must run in CI: $*"
  echo "skipped: $*"
  exit 77
}
ok() {
  checks=$((checks + 1))
  echo "ok: $*"
}

# The program and the tools get a home of their own, so nothing lands in the user's folders;
# GTK's settings stay in memory because there is no D-Bus session here.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# A user name with no mount folders, so only the drive-letter path is found.
export USER=lapsong-e2e-nobody
unset WAYLAND_DISPLAY

# Starts Xvfb on a free display (Xvfb picks it) with the given extra options; sets DISPLAY. The
# screen is 1280 x 1024 unless xvfb_screen says otherwise.
xvfb_count=0
start_xvfb() {
  xvfb_count=$((xvfb_count + 1))
  local display_file=$work/display.$xvfb_count
  xvfb_log=$work/xvfb.$xvfb_count.log
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp "$@" 3>"$display_file" >"$xvfb_log" 2>&1 &
  background_pids+=($!)
  local attempt
  for attempt in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || fail "Xvfb did not start: $(cat "$xvfb_log")"
  export DISPLAY=":$(head -n1 "$display_file")"
}

# Runs the program in the background from a working directory; sets app_pid.
start_lapsong() {
  (cd "$1" && exec "$lapsong") >"$work/lapsong.out" 2>"$work/lapsong.err" &
  app_pid=$!
}

# Waits for the program's visible window; sets window and startup_ms (from start to the window
# being shown, which happens right before the first frame is drawn).
wait_for_window() {
  local started=$1 attempt
  window=
  for attempt in $(seq 1500); do
    window=$(xdotool search --onlyvisible --class '^lapsong$' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/lapsong.err")"
    sleep 0.02
  done
  [ -n "$window" ] || fail "no window of class lapsong appeared"
  startup_ms=$((($(date +%s%N) - started) / 1000000))
}

# CPU time (user + system, in clock ticks) the process has used so far.
cpu_ticks() {
  local fields
  read -r -a fields <"/proc/$1/stat"
  # Field 2 (the name) holds no spaces for "lapsong", so utime and stime are fields 14 and 15.
  echo $((fields[13] + fields[14]))
}

# Percentage of one core the process used over 5 seconds without input.
idle_cpu_percent() {
  local before after ticks_per_second
  ticks_per_second=$(getconf CLK_TCK)
  sleep 1  # let the frames after the last input finish
  before=$(cpu_ticks "$1")
  sleep 5
  after=$(cpu_ticks "$1")
  awk -v t=$((after - before)) -v hz="$ticks_per_second" 'BEGIN { printf "%.2f", t * 100 / (5 * hz) }'
}

# Asks the window manager to close the window, as the title bar's close button does, and waits.
close_and_expect_status_0() {
  wmctrl -i -c "$window"
  local status=0
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after closing the window: $(cat "$work/lapsong.err")"
  ok "closing the window ends the program with status 0${1:+ ($1)}"
}

# Polls a condition for up to 10 seconds; the caller checks the outcome itself.
wait_until() {
  local attempt
  for attempt in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 0
}

# True when nothing on the drive changed for half a second.
drive_listing() { find "$drive" -printf '%p %s %T@\n' | sort; }
drive_settled() {
  local before
  before=$(drive_listing)
  sleep 0.5
  [ "$before" = "$(drive_listing)" ]
}

screenshot() {
  import -window "$window" "$artifacts/$1.png"
  import -window root "$artifacts/$1-screen.png"
}

# Starts openbox on $DISPLAY and waits until it manages windows.
start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  background_pids+=($!)
  local attempt
  for attempt in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "openbox did not start on $DISPLAY: $(cat "$work/openbox.log") / Xvfb: $(tail -n5 "$xvfb_log")"
}

# Writes a fixture drive with the given songs (paths below MUSIC) where discovery finds it as the
# drive-letter path "E:\" in the folder $run; sets run and drive.
make_drive() {
  run=$work/run
  drive="$run/E:\\"
  mkdir -p "$run"
  TMPDIR=$run "$make_test_drive" "$drive" "$@"
}

# Waits for the folder chooser, another visible window of the process $1; sets chooser.
wait_for_chooser() {
  local attempt
  chooser=
  for attempt in $(seq 100); do
    chooser=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | grep -vx "$window" | head -n1 || true)
    [ -n "$chooser" ] && break
    sleep 0.1
  done
}

# Clicks "Create playlists" at ($1, $2) on a drive holding Jazz, Rock and "Sørens sange" whose
# PL.TXT was "[]", checks the playlists, the index and the one backup once the drive has stopped
# changing (the files are written one after another), and takes screenshot $3.
create_playlists_and_check() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  created() { grep -qs '"playListName":"Sørens sange.lst"' "$drive/SYSTEM/PL.TXT"; }
  wait_until created
  wait_until drive_settled
  local folder
  for folder in "Jazz" "Rock" "Sørens sange"; do
    [ -s "$drive/SYSTEM/$folder.temp" ] || fail "no playlist '$folder.temp' after Create playlists"
  done
  created || fail "PL.TXT: $(cat "$drive/SYSTEM/PL.TXT")"
  # Which index each song got depends on the file system's listing order; the count does not.
  [ "$(grep -o '"index"' "$drive/SYSTEM/Rock.temp" | wc -l)" -eq 2 ] || fail "Rock.temp: $(cat "$drive/SYSTEM/Rock.temp")"
  backups=("$drive"/PLAYLIST_BACKUPS/*)
  [ "${#backups[@]}" -eq 1 ] || fail "expected one backup, found ${#backups[@]}"
  [ "$(cat "${backups[0]}/PL.TXT")" = "[]" ] || fail "the backup does not hold the old PL.TXT"
  ok "Create playlists (mouse): three playlists, PL.TXT and one backup on the drive"
  sleep 0.5
  screenshot "$3"
}

# Presses the only backup's "Restore" with the keyboard alone: Down moves the focus into the
# backups area, on to the last control in the window, and Space presses that.
restore_with_keyboard() {
  xdotool windowactivate --sync "$window"
  xdotool mousemove --window "$window" 600 600  # away from every widget
  local press
  for press in $(seq 15); do
    xdotool key --window "$window" Down
    sleep 0.05
  done
  xdotool key --window "$window" space
}

# Waits until a restore put PL.TXT "[]" back and the drive has stopped changing.
restored() { [ "$(cat "$drive/SYSTEM/PL.TXT" 2>/dev/null)" = "[]" ]; }
wait_for_restore() {
  wait_until restored
  wait_until drive_settled
}

# After the restore of the backup that create_playlists_and_check made (done by $1): the playlists
# gone, the old PL.TXT and Old.temp back, and the state before backed up. Takes screenshot $2.
check_restored() {
  local folder
  for folder in "Jazz" "Rock" "Sørens sange"; do
    [ ! -e "$drive/SYSTEM/$folder.temp" ] || fail "'$folder.temp' is still there after Restore"
  done
  [ "$(cat "$drive/SYSTEM/PL.TXT")" = "[]" ] || fail "PL.TXT after Restore: $(cat "$drive/SYSTEM/PL.TXT")"
  [ "$(cat "$drive/SYSTEM/Old.temp")" = "old" ] || fail "Old.temp after Restore"
  backups=("$drive"/PLAYLIST_BACKUPS/*)
  [ "${#backups[@]}" -eq 2 ] || fail "expected two backups after Restore, found ${#backups[@]}"
  ok "Restore ($1): the old PL.TXT is back, the new playlists are gone, the state before was backed up"
  sleep 0.5
  screenshot "$2"
}
