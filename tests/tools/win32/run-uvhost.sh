#!/bin/sh
# Runs the Windows uvhost on a driver DLL without a probe and checks its transcript.
#   run-uvhost.sh UVHOST.EXE WORKDIR SOURCEDIR [DRIVER OPTIONS FOLDER]
set -eu
prog=$1 work=$2 top=$3 driver=${4:-TS_ARM} options=${5:--O0 -H00(4F1F0F0F)} folder=${6:-ARM}
mkdir -p "$work/uv/$folder/BIN"
export TS_WINEPREFIX="$work/wineprefix"
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
printf 'connect\nread 0x40000000 4\nconnect\n' >"$work/connect.uvs"
status=0
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" "$top/scripts/wine-run" "$prog" --driver "$driver" \
  --uv-path "$(winpath "$work/uv/$folder/BIN")" --options "$options" "$(winpath "$work/connect.uvs")" \
  >"$work/transcript.txt" 2>"$work/errors.txt" || status=$?
tr -d '\r' <"$work/transcript.txt" >"$work/transcript.unix"
cat "$work/transcript.unix"
fail() { echo "run-uvhost: $1"; cat "$work/errors.txt"; exit 1; }
[ "$status" = 0 ] || fail "uvhost exit status $status"
grep -qx "driver: $driver.dll (12 exports)" "$work/transcript.unix" || fail "exports not resolved"
# No probe: message 5 once per connect, result 1, the loss posted once per connect.
[ "$(grep -cx 'box: No Tessel found' "$work/transcript.unix")" = 2 ] || fail "expected message 5 at each connect"
[ "$(grep -cx 'result: 1' "$work/transcript.unix")" = 3 ] || fail "expected results of 1"
[ "$(grep -cx 'post: link lost' "$work/transcript.unix")" = 2 ] || fail "expected one post per connect"
echo "run-uvhost: ok"
