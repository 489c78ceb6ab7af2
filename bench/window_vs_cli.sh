#!/usr/bin/env bash
# Times the window's Convert (the Qt window, shown on an Xvfb display) against
# lumaris-convert on the 22-slot generated sprite batch, in turns, on one
# pinned core; prints each turn and the ratio of the medians. SIDE=1600 makes
# the heavy batch instead: the same files with frames of 1600 x 1600 pixels.
# XVFB_CPU pins the X server to other cores (it runs where the kernel puts it
# otherwise). PARENT is the folder the work folder is made in (build/: the
# disk); /dev/shm takes the disk out of the figures.
#   bench/window_vs_cli.sh [RUNS] [DISPLAY_NUMBER] [CPU]   (15 runs, display :99, core 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" xvfb

runs="${1:-15}"
display=":${2:-99}"
cpu="${3:-3}"
cmake --preset release >/dev/null
cmake --build build --target lumaris-convert lumaris-make-sprites lumaris-window-run >/dev/null

work="$(mktemp -d "${PARENT:-$PWD/build}/window.XXXXXX")"
${XVFB_CPU:+taskset -c "$XVFB_CPU"} Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
build/bin/lumaris-make-sprites "$work/gifs" 22 "${SIDE:-0}"
picks=()
for i in $(seq 1 22); do picks+=("$i=$work/gifs/sprite$(printf %02d "$i").gif"); done
sleep 1
kill -0 "$xvfb" 2>/dev/null || { echo "window_vs_cli: Xvfb could not start on $display" >&2; exit 1; }

DISPLAY="$display" QT_QPA_PLATFORM=xcb taskset -c "$cpu" \
    build/bin/lumaris-window-run "$work" "$runs" "$PWD/build/bin/lumaris-convert" "${picks[@]}"
