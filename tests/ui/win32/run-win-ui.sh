#!/bin/sh
# Opens each form of the ARM7 and XC166 setups and of the RQ driver's options under wine64 and Xvfb, once in English and once with code
# page 936, and turns the screenshots the program saves into PNG files in the build folder.
#   run-win-ui.sh PROGRAM WORKDIR SOURCEDIR
set -eu
prog=$1 work=$2 top=$3
shots="$work/screens"
rm -rf "$shots"
mkdir -p "$shots"
export TS_WINEPREFIX="$work/wineprefix"
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# Xvfb runs no window manager: the shots show the client area and the frame edges; the titles
# are checked through the windows themselves.
status=0
xvfb-run -a -s "-screen 0 1024x768x24" "$top/scripts/wine-run" "$prog" --gtest_brief=1 \
  "--shots=$(winpath "$shots")" --cp=1252 || status=1
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" "$top/scripts/wine-run" "$prog" \
  --gtest_brief=1 "--shots=$(winpath "$shots")" --cp=936 || status=1

count=0
for bmp in "$shots"/*.bmp; do
  [ -f "$bmp" ] || continue
  convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp" && count=$((count + 1))
done
echo "screenshots: $count PNG files in $shots"
[ "$count" -ge 40 ] || { echo "run-win-ui: expected 40 screenshots"; status=1; }
exit $status
