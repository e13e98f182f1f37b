# Shared shell functions of the end-to-end tests: a scratch folder, a private home, a virtual X
# display with a window manager, starting the program, waiting, measuring and screenshots.
# Source it after setting `lapsong` (the program) and `artifacts` (where screenshots go).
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
