#!/usr/bin/env bash
# Takes docs/window-windows.png: lumaris-convertor.exe under Wine in the middle
# of a run over the 22 generated sprite animations, in Wine's own desktop on an
# Xvfb display, so that the frame and the caption are Wine's drawing of
# Windows' own. Run scripts/build-windows.sh first.
#   scripts/window-windows-screenshot.sh [DISPLAY_NUMBER]   (a free one unless given)
# With DPI=144 (or another DPI) the prefix's LogPixels is set to it and the
# picture is docs/window-windows-144dpi.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/wine-session.sh
ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}" imagemagick

bin=build-windows/bin
for program in lumaris-convertor.exe lumaris-window-shot.exe lumaris-make-sprites.exe; do
    [ -f "$bin/$program" ] || { echo "window-windows-screenshot: $bin/$program is missing" >&2; exit 1; }
done
dpi="${DPI:-96}"
picture=docs/window-windows.png
[ "$dpi" = 96 ] || picture="docs/window-windows-${dpi}dpi.png"
start_wine_session "${1:-}"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1

work="$WINEPREFIX/drive_c/Animace"
wine "$bin/lumaris-make-sprites.exe" 'C:\Animace' 22 </dev/null
# Held still once the run has passed five slots (progress position 28).
wine explorer "/desktop=lumaris,$(( 760 * dpi / 96 ))x$(( 700 * dpi / 96 ))" "$bin/lumaris-window-shot.exe" 'C:\Animace' 28 \
    'C:\Animace\ready' 'C:\Animace\go-on' </dev/null >"$work/window" &
shot=$!
for _ in $(seq 600); do
    [ -e "$work/ready" ] && break
    kill -0 "$shot" 2>/dev/null || { echo "window-windows-screenshot: the window did not get ready" >&2; exit 1; }
    sleep 0.1
done
[ -e "$work/ready" ] || { echo "window-windows-screenshot: the window did not get ready" >&2; exit 1; }
# The desktop lies at the screen's top-left corner, so the window's rectangle
# on Wine's desktop is its place on the X screen.
read -r left top width height <"$work/window"
import -window root -crop "${width}x${height}+${left}+${top}" +repage "$picture"
touch "$work/go-on"
wait "$shot"
echo "window-windows-screenshot: $picture (${width} x ${height})"
