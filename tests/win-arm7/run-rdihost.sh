#!/bin/sh
# Runs the Windows rdihost on TS_ADS.dll without a probe and checks its transcript.
#   run-rdihost.sh RDIHOST.EXE WORKDIR SOURCEDIR
set -eu
prog=$1 work=$2 top=$3
mkdir -p "$work"
export TS_WINEPREFIX="$work/wineprefix-rdi"
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
printf 'openagent\nerrmess 256\ninfo 1\nopenagent\n' >"$work/openagent.rdi"
status=0
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" "$top/scripts/wine-run" "$prog" --driver TS_ADS \
  --toolconf 'TS_OPTION=-O0 -H00(4F1F0F0F)' "$(winpath "$work/openagent.rdi")" \
  >"$work/rdi-transcript.txt" 2>"$work/rdi-errors.txt" || status=$?
tr -d '\r' <"$work/rdi-transcript.txt" >"$work/rdi-transcript.unix"
cat "$work/rdi-transcript.unix"
fail() { echo "run-rdihost: $1"; cat "$work/rdi-errors.txt"; exit 1; }
[ "$status" = 0 ] || fail "rdihost exit status $status"
grep -qx 'driver: TS_ADS.dll (14 exports)' "$work/rdi-transcript.unix" || fail "exports not resolved"
grep -qx 'start: valid 1, version 151, vector "Tessel"' "$work/rdi-transcript.unix" || fail "no start line"
# No probe: each openagent answers 256 with the connect message, which errmess 256 gives again.
[ "$(grep -cx 'result: 256' "$work/rdi-transcript.unix")" = 2 ] || fail "expected 256 at each openagent"
[ "$(grep -cx 'console: No Tessel found' "$work/rdi-transcript.unix")" = 2 ] || fail "expected the connect message"
grep -qx 'errmess: No Tessel found' "$work/rdi-transcript.unix" || fail "errmess 256"
grep -qx 'arg1 = 0x000011FF' "$work/rdi-transcript.unix" || fail "info 1"
echo "run-rdihost: ok"
