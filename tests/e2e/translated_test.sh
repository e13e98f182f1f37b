#!/usr/bin/env bash
# The real program in the user's language: started with LANG=de_DE.UTF-8 (the locale compiled
# into the test's own folder with localedef, so the machine is left as it is) it reads the German
# catalog from the build folder, and with LANGUAGE=fi under C.UTF-8 the Finnish one; with LANG=C
# it reads none. Screenshots of each go to ARTIFACT_DIR.
#
#   translated_test.sh LAPSONG MAKE_TEST_DRIVE ARTIFACT_DIR
set -euo pipefail

lapsong=$(realpath "$1")
make_test_drive=$(realpath "$2")
artifacts=$3
mkdir -p "$artifacts"
artifacts=$(realpath "$artifacts")

source "$(dirname "$0")/common.sh"

catalogs=$(dirname "$lapsong")/locale
[ -f "$catalogs/de/LC_MESSAGES/lapsong.mo" ] || fail "no German catalog beside the program in $catalogs"

locales=$work/locales
mkdir -p "$locales"
localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" 2>"$work/localedef.err" ||
  fail "localedef could not make de_DE.UTF-8: $(cat "$work/localedef.err")"

start_xvfb
start_openbox

run=$work/run
drive="$run/E:\\"
mkdir -p "$run"
TMPDIR=$run "$make_test_drive" "$drive" "Intervalle/Aufwärmen.mp3" "Intervalle/Hauptteil.mp3" "Ausdauer/Freiwasser.mp3"

# Runs the program with the given environment, takes a screenshot once the window is there, and
# lists the catalogs it opened.
run_with() {
  local name=$1
  shift
  (cd "$run" && exec env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@" \
    strace -f -qq -e trace=openat -e signal=none -o "$work/$name.trace" "$lapsong") \
    >"$work/lapsong.out" 2>"$work/lapsong.err" &
  app_pid=$!
  background_pids+=("$app_pid")
  wait_for_window "$(date +%s%N)"
  sleep 1
  screenshot "translated-$name"
  # The program itself, not strace, which would leave it running.
  kill "$(xdotool getwindowpid "$window")"
  wait "$app_pid" 2>/dev/null || true
  opened=$(grep -E 'lapsong\.mo", [^)]*\) = [0-9]+$' "$work/$name.trace" | grep -o '[a-z][a-z]/LC_MESSAGES/lapsong\.mo' | sort -u || true)
}

run_with german LANG=de_DE.UTF-8 LOCPATH="$locales"
[ "$opened" = "de/LC_MESSAGES/lapsong.mo" ] || fail "LANG=de_DE.UTF-8 opened '${opened}', not the German catalog"
ok "LANG=de_DE.UTF-8: the German catalog (screenshot translated-german.png)"

run_with finnish LANG=C.UTF-8 LANGUAGE=fi
[ "$opened" = "fi/LC_MESSAGES/lapsong.mo" ] || fail "LANGUAGE=fi opened '${opened}', not the Finnish catalog"
ok "LANGUAGE=fi under C.UTF-8: the Finnish catalog (screenshot translated-finnish.png)"

run_with english LANG=C LANGUAGE=de
[ -z "$opened" ] || fail "LANG=C opened '${opened}'; the C locale is English"
ok "LANG=C: no catalog, English"

echo "$checks checks passed"
