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

# Y6M_ADS.dll with the test build's USBLNK.DLL beside it: anonymous pipes served by the simulated
# emulator; the connect and a memory read of the scripted target go through real file reads and
# writes.
printf 'openagent\nopen\nread 0x40000000 8\n' >"$work/y6m.rdi"
status=0
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" "$top/scripts/wine-run" "$prog" --driver Y6M_ADS \
  --toolconf 'TS_OPTION=-O0 -G00("ARM7TDMI") -H00(4F1F0F0F) -D00(00000080)' --emulator 'serial=0x004E0007' \
  "$(winpath "$work/y6m.rdi")" >"$work/y6m-transcript.txt" 2>"$work/rdi-errors.txt" || status=$?
tr -d '\r' <"$work/y6m-transcript.txt" >"$work/y6m-transcript.unix"
cat "$work/y6m-transcript.unix"
[ "$status" = 0 ] || fail "Y6M_ADS: rdihost exit status $status"
grep -qx 'driver: Y6M_ADS.dll (14 exports)' "$work/y6m-transcript.unix" || fail "Y6M_ADS: exports not resolved"
grep -qx 'start: valid 1, version 151, vector "Y6/ADPARM"' "$work/y6m-transcript.unix" || fail "Y6M_ADS: no start line"
[ "$(grep -cx 'result: 0' "$work/y6m-transcript.unix")" -ge 3 ] || fail "Y6M_ADS: the opens or the read failed"
grep -q '^0x40000000: 00 03 06 09 0C 0F 12 15' "$work/y6m-transcript.unix" || fail "Y6M_ADS: memory not read"
echo "run-rdihost: ok"
