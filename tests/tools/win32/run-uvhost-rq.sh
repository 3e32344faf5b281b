#!/bin/sh
# Runs the Windows uvhost on RQ_DLL.dll in fixture Keil trees and checks its transcripts: with the
# test build's USBLNK.DLL beside the driver (the simulated RQ emulator behind it), and without it.
#   run-uvhost-rq.sh UVHOST.EXE RQ_DLL.DLL USBLNK.DLL DATADIR WORKDIR SOURCEDIR
# DATADIR holds RQ.FMD and RQ.MDB as the build writes them.
set -eu
prog=$1 driver=$2 usblnk=$3 data=$4 work=$5 top=$6
export TS_WINEPREFIX="$work/wineprefix-rq"
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# A Keil tree: the host program in UV4, the driver and its data files in C51\BIN.
keil_tree() {
  rm -rf "$1"
  mkdir -p "$1/UV4" "$1/C51/BIN"
  cp "$prog" "$1/UV4/uvhost.exe"
  cp "$driver" "$data/RQ.FMD" "$data/RQ.MDB" "$1/C51/BIN/"
  cp "$top/tests/tools/uvhost/rq/standard-pod.dsk" "$1/C51/BIN/TARQKEIL.DSK"
}
# run NAME TREE SCRIPT-TEXT [ARGS...]: uvhost.exe from the tree's UV4 on the script.
run() {
  name=$1 tree=$2 text=$3
  shift 3
  printf '%b' "$text" >"$work/$name.uvs"
  status=0
  timeout 240 xvfb-run -a -s "-screen 0 1024x768x24" "$top/scripts/wine-run" "$tree/UV4/uvhost.exe" \
    --driver RQ_DLL --uv-path "$(winpath "$tree/UV4")" "$@" "$(winpath "$work/$name.uvs")" \
    >"$work/$name.txt" 2>"$work/$name-errors.txt" || status=$?
  tr -d '\r' <"$work/$name.txt" >"$work/$name.unix"
  cat "$work/$name.unix"
  [ "$status" = 0 ] || fail "$name: uvhost exit status $status" "$name"
}
fail() { echo "run-uvhost-rq: $1"; [ -z "${2:-}" ] || cat "$work/$2-errors.txt"; exit 1; }
has() { grep -qx "$2" "$work/$1.unix" || fail "$1: no line \"$2\""; }
count() { [ "$(grep -cx "$2" "$work/$1.unix")" = "$3" ] || fail "$1: expected $3 of \"$2\""; }

mkdir -p "$work"
# With the stand-in: the emulator is identified at the start; writes to XDATA, DATA and IDATA
# read back.
keil_tree "$work/keil"
cp "$usblnk" "$work/keil/C51/BIN/USBLNK.DLL"
run rq "$work/keil" 'connect
write X:0xF100 AA BB CC\nread X:0xF100 3\nwrite D:0x30 5A A5\nread D:0x30 2\nwrite I:0x90 01 02 03\nread I:0x90 3
expect-mem X:0xF100 AA BB CC\nexpect-mem D:0x30 5A A5\nexpect-mem I:0x90 01 02 03\ndisconnect\n' --emulator 'good=1/0/4-9'
has rq 'driver: RQ_DLL.dll (12 exports)'
[ "$(grep '^enum: ' "$work/rq.unix" | head -n 1)" = 'enum: 8051' ] || fail "rq: the emulator was not identified at the start"
has rq '0x0100F100: AA BB CC'
has rq '0xF0000030: 5A A5'
has rq '0xF3000090: 01 02 03'
# The connect, the three writes and the disconnect.
count rq 'result: 0' 5
count rq 'box: .*' 0

# Without it: each enumeration shows the project option dialog of the failure, then the error box,
# and answers 0 - at the start, where the dialog is confirmed once (the identification runs again
# and fails again) and then cancelled, and again.
keil_tree "$work/keil-bare"
run rq-bare "$work/keil-bare" 'enum\n' --dialog-ok 1
has rq-bare 'driver: RQ_DLL.dll (12 exports)'
count rq-bare 'dialog: Can not connect USB' 3
box='box: Please check the emulator, the POD and their settings!'
count rq-bare "$box" 2
count rq-bare 'enum: 0' 2
[ "$(grep -x -A1 "$box" "$work/rq-bare.unix" | grep -cx 'enum: 0')" = 2 ] || fail "rq-bare: enum did not answer 0 after the box"
echo "run-uvhost-rq: ok"
