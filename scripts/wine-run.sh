#!/usr/bin/env bash
# Runs a Windows program under wine: wine-run.sh <wine prefix> <program.exe> [args...]
# CTest uses it for every test of the Windows build.
#
# A wine server started by the test itself would inherit CTest's output pipe, and CTest would wait
# for the server to linger out (seconds per test). So the server and wine's own background
# programs are started first, detached from our output; the program then joins that session.
set -euo pipefail

export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs .NET or an HTML engine.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Signal 0 only asks whether a server runs.
if ! wineserver -k0 2>/dev/null; then
  # It stays 30 seconds after its last program ends, for the next test; `wineserver -k` stops it.
  setsid wineserver -p30 </dev/null >/dev/null 2>&1 || true
  setsid wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
