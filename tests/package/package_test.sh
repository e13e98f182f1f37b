#!/usr/bin/env bash
# The desktop program as a user gets it: `cmake --install` into a scratch folder (layout, stripped
# program, split symbols), the menu entry and software-centre file through their validators, the
# Debian package built with CPack and read with dpkg-deb.
#
# Only under CI=true, on a machine that is thrown away afterwards, is the package also installed
# with apt-get; the program is started the way the menu entry's Exec line says, under Xvfb with
# openbox, its window is checked and closed, and the package is removed again, also on failure.
# A developer's machine is never changed.
#
#   package_test.sh BUILD_DIR VERSION APPSTREAM_ID CHECK_HARDENING(0|1)
set -euo pipefail

build=$(realpath "$1")
version=$2
appstream_id=$3
check_hardening=$4
here=$(dirname "$(realpath "$0")")

work=$(mktemp -d)
chmod 755 "$work"  # apt's download user reads the package from here

# Every install, cpack's too, writes its list of files into the build folder; a developer's list
# from a real install is put back afterwards.
mkdir "$work/manifests"
find "$build" -maxdepth 1 -name 'install_manifest*.txt' -exec cp -p {} "$work/manifests/" \;
restore_manifests() {
  find "$build" -maxdepth 1 -name 'install_manifest*.txt' -delete
  find "$work/manifests" -type f -exec cp -p {} "$build/" \;
}

background_pids=()
installed_by_us=
cleanup() {
  local pid
  restore_manifests
  for pid in "${background_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${background_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$installed_by_us" ]; then
    echo "removing the package lapsong"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq lapsong >"$work/remove.log" 2>&1 ||
      { echo "apt-get remove lapsong failed:" >&2; cat "$work/remove.log" >&2; }
  fi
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

# The key's value in the [Desktop Entry] group.
desktop_value() {
  awk -v key="$2" -F= '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Width and height of a PNG, from its IHDR chunk.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1")
  awk '{ printf "%dx%d", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }' <<<"$bytes"
}

build_id() { readelf --notes "$1" 2>/dev/null | awk '/Build ID:/ { print $3; exit }'; }
has_section() { readelf --section-headers --wide "$1" 2>/dev/null | grep -Eq " \\$2 "; }

# --- cmake --install ---

stage=$work/stage
cmake --install "$build" --prefix "$stage" >"$work/install.log" 2>&1 ||
  fail "cmake --install: $(cat "$work/install.log")"
program=$stage/bin/lapsong
[ -x "$program" ] || fail "no bin/lapsong after cmake --install"
entry=$stage/share/applications/lapsong.desktop
[ -f "$entry" ] || fail "no share/applications/lapsong.desktop"
metainfo=$stage/share/metainfo/$appstream_id.metainfo.xml
[ -f "$metainfo" ] || fail "no share/metainfo/$appstream_id.metainfo.xml"
[ -s "$stage/share/doc/lapsong/copyright" ] || fail "no share/doc/lapsong/copyright"
ok "cmake --install: bin/lapsong, the menu entry, the metainfo and the license"

icon_name=$(desktop_value "$entry" Icon)
icon_sizes=()
for icon in "$stage"/share/icons/hicolor/*/apps/"$icon_name".png; do
  [ -f "$icon" ] || fail "no icon '$icon_name' in share/icons/hicolor"
  folder=$(basename "$(dirname "$(dirname "$icon")")")
  actual=$(png_size "$icon")
  [ "$actual" = "$folder" ] || fail "$folder/apps/$icon_name.png is $actual"
  icon_sizes+=("$folder")
done
printf '%s\n' "${icon_sizes[@]}" | grep -qx 256x256 || fail "no 256x256 icon: ${icon_sizes[*]}"
[ "${#icon_sizes[@]}" -ge 4 ] || fail "too few icon sizes: ${icon_sizes[*]}"
ok "the entry's icon '$icon_name' in hicolor, each the size its folder names: ${icon_sizes[*]}"

# Symbols: out of the installed program, into the file a debugger finds by its build ID.
id=$(build_id "$program")
[ -n "$id" ] || fail "the installed program has no build ID"
debug_file=$stage/lib/debug/.build-id/${id:0:2}/${id:2}.debug
[ -f "$debug_file" ] || fail "no debug symbols at lib/debug/.build-id/${id:0:2}/${id:2}.debug"
! has_section "$program" .debug_info || fail "the installed program still carries its debug information"
! has_section "$program" .symtab || fail "the installed program still carries its symbol table"
has_section "$debug_file" .debug_info || fail "the debug file holds no debug information"
[ "$(build_id "$debug_file")" = "$id" ] || fail "the debug file is of another build"
ok "stripped program; its symbols in lib/debug/.build-id/${id:0:2}/${id:2}.debug"

# --- Validators ---

# Hints are advice (several main categories are wanted here); errors and warnings fail.
desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.log")"
! grep -Eq ': (error|warning): ' "$work/desktop.log" || fail "desktop-file-validate: $(cat "$work/desktop.log")"
sed 's/^/  /' "$work/desktop.log"
ok "desktop-file-validate: no errors or warnings"

appstreamcli validate --no-net --no-color "$metainfo" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
! grep -Eq '^[EW]: ' "$work/appstream.log" || fail "appstreamcli validate: $(cat "$work/appstream.log")"
ok "appstreamcli validate --no-net: $(tail -n1 "$work/appstream.log")"

# The pieces name each other: launchable -> entry, Exec -> program, release -> this version,
# home page -> the page the About window links to.
grep -q "<launchable type=\"desktop-id\">lapsong.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch lapsong.desktop"
[ "$(desktop_value "$entry" Exec)" = lapsong ] || fail "Exec is '$(desktop_value "$entry" Exec)'"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
homepage=$(sed -n 's:.*<url type="homepage">\(.*\)</url>.*:\1:p' "$metainfo")
[ -n "$homepage" ] && grep -aqF "$homepage" "$program" || fail "home page '$homepage' is not the About window's"
ok "metainfo: launches lapsong.desktop, release $version, home page $homepage as in the About window"

# --- The Debian package ---

packages=$work/packages
cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$packages/lapsong_${version}_$arch.deb
dbgsym=$packages/lapsong-dbgsym_${version}_$arch.deb
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "cpack made: $(ls "$packages")"
ok "cpack: $(basename "$deb") and $(basename "$dbgsym")"

field() { dpkg-deb --field "$1" "$2"; }
[ "$(field "$deb" Package)" = lapsong ] || fail "Package: $(field "$deb" Package)"
[ "$(field "$deb" Version)" = "$version" ] || fail "Version: $(field "$deb" Version)"
[ "$(field "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(field "$deb" Architecture)"
for name in Maintainer Section Description; do
  [ -n "$(field "$deb" $name)" ] || fail "no $name field"
done
ok "control: lapsong $version $arch, section $(field "$deb" Section), maintainer $(field "$deb" Maintainer)"

# The package holds exactly what cmake --install lays out, less the symbols.
(cd "$stage" && find . -type f ! -path './lib/debug/*' | sed 's:^\./:./usr/:' | sort) >"$work/staged.txt"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/packaged.txt"
diff -u "$work/staged.txt" "$work/packaged.txt" >"$work/contents.diff" ||
  fail "package contents differ from cmake --install: $(cat "$work/contents.diff")"
ok "contents: the $(wc -l <"$work/packaged.txt") files of cmake --install under /usr"

dpkg-deb --extract "$deb" "$work/deb"
dpkg-deb --extract "$dbgsym" "$work/dbgsym"
shipped=$work/deb/usr/bin/lapsong
shipped_id=$(build_id "$shipped")
[ -f "$work/dbgsym/usr/lib/debug/.build-id/${shipped_id:0:2}/${shipped_id:2}.debug" ] ||
  fail "lapsong-dbgsym has no symbols for build ID $shipped_id"
[ "$(field "$dbgsym" Depends)" = "lapsong (= $version)" ] || fail "lapsong-dbgsym Depends: $(field "$dbgsym" Depends)"
ok "lapsong-dbgsym: the shipped program's symbols, depends on lapsong (= $version)"

# Depends are the packages of the libraries the program links directly, and nothing else.
depends=$(field "$deb" Depends)
[ -n "$depends" ] || fail "no Depends field"
package_of() {
  local path candidate owner
  path=$(ldd "$shipped" | awk -v lib="$1" '$1 == lib && $2 == "=>" { print $3; exit }')
  [ -n "$path" ] || return 1
  for candidate in "$path" "/usr$path" "${path#/usr}" "$(realpath "$path")"; do
    owner=$(dpkg-query --search "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) || true
    [ -n "$owner" ] && { echo "$owner"; return 0; }
  done
  return 1
}
linked=$(readelf --dynamic "$shipped" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
expected=$(for lib in $linked; do package_of "$lib" || fail "no package holds $lib"; done | sort -u)
listed=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort -u)
[ "$expected" = "$listed" ] ||
  fail "Depends '$depends' is not the packages of the linked libraries: $(paste -sd ' ' <<<"$expected")"
ok "Depends: $depends"

if [ "$check_hardening" = 1 ]; then
  bash "$here/check_hardening.sh" "$shipped" | sed 's/^/  /' || fail "the shipped program is not hardened"
  ok "the shipped program is hardened"
fi

if [ "${CI:-}" != true ]; then
  echo "not CI (CI=${CI:-unset}): the package is built and checked but not installed on this machine"
  echo "$checks passed, 0 failed"
  exit 0
fi

# --- CI only: install, start from the menu entry's command line, remove ---

[ "$(id -u)" -eq 0 ] || fail "installing the package needs root"
if dpkg-query -W -f='${Status}' lapsong 2>/dev/null | grep -q 'install ok installed'; then
  echo "note: lapsong $(dpkg-query -W -f='${Version}' lapsong) was installed already; it is replaced and removed"
fi
installed_by_us=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  fail "apt-get install $(basename "$deb"): $(cat "$work/apt.log")"
[ "$(dpkg-query -W -f='${Status} ${Version}' lapsong)" = "install ok installed $version" ] ||
  fail "after apt-get install: $(dpkg-query -W -f='${Status} ${Version}' lapsong 2>&1)"
ok "apt-get install ./$(basename "$deb")"

installed_entry=/usr/share/applications/lapsong.desktop
[ -f "$installed_entry" ] || fail "the package installed no $installed_entry"
# The Exec line as a launcher runs it: field codes dropped, the program looked up on a plain PATH.
exec_line=$(desktop_value "$installed_entry" Exec)
read -r -a command <<<"$(sed -E 's/ ?%[a-zA-Z]//g' <<<"$exec_line")"
resolved=$(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin command -v "${command[0]}") ||
  fail "'${command[0]}' of Exec=$exec_line is not on the PATH"
[ "$(dpkg-query --search "$resolved" 2>/dev/null | cut -d: -f1)" = lapsong ] ||
  fail "Exec=$exec_line runs $resolved, which the package did not install"
command[0]=$resolved
wm_class=$(desktop_value "$installed_entry" StartupWMClass)
[ -n "$wm_class" ] || fail "the entry has no StartupWMClass"

# A home of its own and an empty working directory, as a newly logged-in user has.
mkdir -p "$work/home" "$work/runtime" "$work/cwd"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 USER=lapsong-package-nobody
unset WAYLAND_DISPLAY

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
background_pids+=($!)
for attempt in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
background_pids+=($!)
for attempt in $(seq 100); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start: $(cat "$work/openbox.log")"

(cd "$work/cwd" && exec "${command[@]}") >"$work/lapsong.out" 2>"$work/lapsong.err" &
app_pid=$!
background_pids=("$app_pid" "${background_pids[@]}")
window=
for attempt in $(seq 1000); do
  window=$(xdotool search --onlyvisible --class "^${wm_class}\$" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the installed program ended early: $(cat "$work/lapsong.err")"
  sleep 0.03
done
[ -n "$window" ] || fail "no window of class $wm_class appeared"
title=$(xdotool getwindowname "$window")
[ "$title" = "Lapsong $version" ] || fail "window title '$title'"
xprop -id "$window" WM_CLASS | grep -q "= \"$wm_class\", \"$wm_class\"\$" ||
  fail "window class $(xprop -id "$window" WM_CLASS), the entry's StartupWMClass is $wm_class"
ok "Exec=$exec_line ($resolved) opens the window '$title' of class '$wm_class' (the entry's StartupWMClass)"

wmctrl -i -c "$window"
status=0
wait "$app_pid" || status=$?
background_pids=("${background_pids[@]:1}")
[ "$status" -eq 0 ] || fail "exit status $status after closing the window: $(cat "$work/lapsong.err")"
ok "closing the window ends the installed program with status 0"

installed_by_us=
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq lapsong >"$work/remove.log" 2>&1 ||
  fail "apt-get remove lapsong: $(cat "$work/remove.log")"
! dpkg-query -W -f='${Status}' lapsong 2>/dev/null | grep -q 'install ok installed' ||
  fail "lapsong is still installed after apt-get remove"
[ ! -e "$resolved" ] && [ ! -e "$installed_entry" ] || fail "files of lapsong are left after apt-get remove"
ok "apt-get remove -y lapsong: the program and its menu entry are gone"

echo "$checks passed, 0 failed"
