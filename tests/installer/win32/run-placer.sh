#!/bin/sh
# Installs with the real Placer window under wine64 and checks what it left in the fixture.
#   run-placer.sh PLACER.EXE DRIVER.EXE WORKDIR SOURCEDIR [chinese]
# With "chinese" Wine runs under a Chinese locale (ANSI code page 936), built into WORKDIR.
set -eu
placer=$1 driver=$2 work=$3 top=$4 language=${5:-english}
mkdir -p "$work"
fix="$work/fixture"
expect="$work/expected"
rm -rf "$fix" "$expect"
mkdir -p "$fix/d/Keil/C51/BIN" "$fix/d/Keil/C166/BIN" "$fix/d/Keil/ARM/BIN" "$fix/d/Keil/uV3" \
         "$fix/e/Program Files/ARM/ADSv1_2/BIN" "$fix/s/Placer" "$expect"

# Keil uVision on D: (only its uV3 folder), ARM ADS on E:, the installer's folder on S:.
printf 'c51' >"$fix/d/Keil/C51/BIN/C51.EXE"
printf 'c166' >"$fix/d/Keil/C166/BIN/C166.EXE"
printf 'ul2arm' >"$fix/d/Keil/ARM/BIN/UL2ARM.dll"
printf 'axd' >"$fix/e/Program Files/ARM/ADSv1_2/BIN/axd.exe"
printf '[UV2]\r\nORGANIZATION="Fixture"\r\n[C51]\r\nTDRV1=BIN\\MON51.DLL ("Keil Monitor-51 Driver")\r\n[C166]\r\nTDRV2=BIN\\MON166.DLL ("Keil Monitor-166 Driver")\r\n[ARM]\r\nCPUDLL0=SARM.DLL(TDRV1)\r\nTDRV1=BIN\\UL2ARM.DLL ("ULINK2 ARM Debugger")\r\n[ARMADS]\r\nTDRV1=BIN\\UL2CM3.DLL ("ULINK2 Cortex Debugger")\r\n[KARM]\r\nCPUDLL0=SKARM.DLL(TDRV3)\r\nTDRV3=BIN\\UL2ARM.DLL ("ULINK2 ARM Debugger")\r\n' \
  >"$fix/d/Keil/TOOLS.INI"
cp "$placer" "$fix/s/Placer/Placer.exe"
delivered="RQ.MDB RQ.FMD USBLNK.DLL RQ_DLL.DLL TS_LPC950.DLL TS_XC800.DLL JTAG.INI TS_XC166.DLL TS_ARM.DLL Y6M_ARM.DLL TORA7K_ARM.DLL TS_ADS.DLL Y6M_ADS.DLL TORA7K_ADS.DLL"
for n in $delivered; do printf 'contents of %s' "$n" >"$fix/s/Placer/$n"; done

printf '[UV2]\r\nORGANIZATION="Fixture"\r\n[C51]\r\nTDRV1=BIN\\MON51.DLL ("Keil Monitor-51 Driver")\r\nTDRV2=D:\\Keil\\C51\\BIN\\RQ_DLL.DLL    ("TARQ Y series MCS51 Driver")\r\nTDRV3=D:\\Keil\\C51\\BIN\\TS_LPC950.DLL ("TARQ Tessel LPC950 Driver")\r\nTDRV4=D:\\Keil\\C51\\BIN\\TS_XC800.DLL  ("TARQ Tessel XC800  Driver")\r\n[C166]\r\nTDRV2=BIN\\MON166.DLL ("Keil Monitor-166 Driver")\r\nTDRV3=D:\\Keil\\C166\\BIN\\TS_XC166.DLL ("TARQ Tessel XC166 Driver")\r\n[ARM]\r\nCPUDLL0=SARM.DLL(TDRV1,TDRV2,TDRV3,TDRV4)\r\nTDRV1=BIN\\UL2ARM.DLL ("ULINK2 ARM Debugger")\r\nTDRV2=D:\\Keil\\ARM\\BIN\\TS_ARM.DLL ("TARQ Tessel ARM Driver")\r\nTDRV3=D:\\Keil\\ARM\\BIN\\Y6M_ARM.DLL ("TARQ Y6 ARM Driver")\r\nTDRV4=D:\\Keil\\ARM\\BIN\\TORA7K_ARM.DLL ("TARQ TORA7000 ARM Driver")\r\n[ARMADS]\r\nTDRV1=BIN\\UL2CM3.DLL ("ULINK2 Cortex Debugger")\r\nTDRV2=D:\\Keil\\ARM\\BIN\\TS_ARM.DLL ("TARQ Tessel ARM Driver")\r\nTDRV3=D:\\Keil\\ARM\\BIN\\Y6M_ARM.DLL ("TARQ Y6 ARM Driver")\r\nTDRV4=D:\\Keil\\ARM\\BIN\\TORA7K_ARM.DLL ("TARQ TORA7000 ARM Driver")\r\n[KARM]\r\nCPUDLL0=SKARM.DLL(TDRV3,TDRV4,TDRV5,TDRV6)\r\nTDRV3=BIN\\UL2ARM.DLL ("ULINK2 ARM Debugger")\r\nTDRV4=D:\\Keil\\ARM\\BIN\\TS_ARM.DLL ("TARQ Tessel ARM Driver")\r\nTDRV5=D:\\Keil\\ARM\\BIN\\Y6M_ARM.DLL ("TARQ Y6 ARM Driver")\r\nTDRV6=D:\\Keil\\ARM\\BIN\\TORA7K_ARM.DLL ("TARQ TORA7000 ARM Driver")\r\n' \
  >"$expect/TOOLS.INI"

driver_flags=
if [ "$language" = chinese ]; then
  # Wine takes its code page from the locale; the machine need not have it installed.
  mkdir -p "$work/locale"
  [ -d "$work/locale/zh_CN.UTF-8" ] || localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" ||
    { echo "run-placer: cannot build the zh_CN.UTF-8 locale"; exit 1; }
  export LOCPATH="$work/locale" LC_ALL=zh_CN.UTF-8
  driver_flags=--chinese
fi

# A Wine prefix of this test's own, its drive letters pointing into the fixture. Its server is
# stopped before the run and after it: a server left from an earlier run keeps the drive letters
# and the X display of that run.
export TS_WINEPREFIX="$work/wineprefix"
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
stop_server() { WINEPREFIX="$TS_WINEPREFIX" "$server" -k 2>/dev/null || true; WINEPREFIX="$TS_WINEPREFIX" "$server" -w 2>/dev/null || true; }
"$top/scripts/wine-run" "$driver" --ready
stop_server
dos="$TS_WINEPREFIX/dosdevices"
for l in d e f g h i j s; do rm -f "$dos/$l:" "$dos/$l::"; done
ln -s "$fix/d" "$dos/d:"
ln -s "$fix/e" "$dos/e:"
ln -s "$fix/s" "$dos/s:"

status=0
xvfb-run -a -n 140 -s "-screen 0 1024x768x24" "$top/scripts/wine-run" "$driver" $driver_flags 'S:\Placer\Placer.exe' 'S:\placer-window.bmp' || status=1
stop_server

if [ -f "$fix/s/placer-window.bmp" ]; then
  convert "$fix/s/placer-window.bmp" "$work/placer-window.png" && echo "screenshot: $work/placer-window.png"
else
  echo "no screenshot"; status=1
fi

fail() { echo "run-placer: $*"; status=1; }
cmp -s "$fix/d/Keil/TOOLS.INI" "$expect/TOOLS.INI" || { fail "TOOLS.INI differs"; diff "$expect/TOOLS.INI" "$fix/d/Keil/TOOLS.INI" || true; }
[ ! -e "$fix/d/Keil/TMP" ] || fail "scratch file left"
check() {  # check FOLDER FILES...: each file copied there with its contents
  folder=$1; shift
  for n in "$@"; do
    [ "$(cat "$folder/$n" 2>/dev/null)" = "contents of $n" ] || fail "$folder/$n not installed"
  done
}
check "$fix/d/Keil" JTAG.INI
check "$fix/d/Keil/uV3" RQ.MDB RQ.FMD USBLNK.DLL
check "$fix/d/Keil/C51/BIN" RQ.MDB RQ.FMD USBLNK.DLL RQ_DLL.DLL TS_LPC950.DLL TS_XC800.DLL
check "$fix/d/Keil/C166/BIN" TS_XC166.DLL
check "$fix/d/Keil/ARM/BIN" USBLNK.DLL TS_ARM.DLL Y6M_ARM.DLL TORA7K_ARM.DLL
check "$fix/e/Program Files/ARM/ADSv1_2/BIN" USBLNK.DLL JTAG.INI TS_ADS.DLL Y6M_ADS.DLL TORA7K_ADS.DLL
# Nothing else appeared: the Keil tree holds exactly the fixture's files and the installed ones.
count=$(find "$fix/d" "$fix/e" -type f | wc -l)
[ "$count" = 25 ] || { fail "$count files in the hosts' folders, expected 25"; find "$fix/d" "$fix/e" -type f; }
exit $status
