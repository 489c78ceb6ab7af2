#!/usr/bin/env bash
# Takes docs/window-at-rest.png and docs/window-during-run.png on a real X
# server (Xvfb) with a window manager (openbox), the way a user meets the
# window: the 22 slots are picked by typing paths into the pick dialog.
#   scripts/window-screenshots.sh DISPLAY_NUMBER
# The display must be free: the script starts its own X server on it.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 DISPLAY_NUMBER (a free one, such as 97)" >&2
    exit 2
fi
if [ -e "/tmp/.X$1-lock" ]; then
    echo "display :$1 is in use" >&2
    exit 1
fi
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release --target lumaris-convertor lumaris-make-sprites >/dev/null

export DISPLAY=":$1"
work=$(mktemp -d /tmp/lumaris.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
kill -0 "${pids[0]}" || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The program in a folder of its own, so that its Export folder is there too.
mkdir -p "$work/bin"
cp build/bin/lumaris-convertor "$work/bin/"
build/bin/lumaris-make-sprites "$work/gifs" 22
# Its settings in the temporary home: a first start, and nothing of the user's.
HOME="$work" XDG_CONFIG_HOME="$work/.config" "$work/bin/lumaris-convertor" >/dev/null 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name "Kestrune Lumaris Convertor 1")
sleep 1

# The window with the window manager's frame around it.
shoot() {
    local geometry extents
    geometry=$(xwininfo -id "$window" | awk '
        /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r x y w h <<<"$geometry"
    read -r l r t b <<<"${extents:-0 0 0 0}"
    import -window root -crop "$((w + l + r))x$((h + t + b))+$((x - l))+$((y - t))" +repage "$1"
}
shoot docs/window-at-rest.png

read -r left top < <(xwininfo -id "$window" | awk '
    /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
for row in $(seq 22); do
    # The row's "..." button: Left 322, Top 8 + 24 (row - 1), 25 x 18.
    xdotool mousemove $((left + 334)) $((top + 17 + 24 * (row - 1))) click 1
    xdotool search --sync --onlyvisible --name "^Vyberte" >/dev/null
    sleep 0.3
    xdotool type --delay 5 "$work/gifs/$(printf 'sprite%02d.gif' "$row")"
    xdotool key Return
    while xdotool search --onlyvisible --name "^Vyberte" >/dev/null 2>&1; do sleep 0.1; done
done

# Convert, then the picture while the run is under way: the first one that
# shows a slot's edit in yellow (255, 255, 0), the one being converted. Only
# the edits' left ends are looked at, where no box of the program lies: the
# warning box after the run has a yellow icon. A run can end between two
# pictures; the box after it is then answered and the run started again.
yellow=0
for _attempt in $(seq 10); do
    xdotool mousemove $((left + 556)) $((top + 549)) click 1
    for _ in $(seq 50); do
        shoot "$work/run.png"
        yellow=$(convert "$work/run.png" -crop 40x530+12+30 +repage -fill black +opaque "#ffff00" \
            -fill white -opaque "#ffff00" -format "%[fx:mean>0]" info:)
        [ "$yellow" = 1 ] && { cp "$work/run.png" docs/window-during-run.png; break 2; }
        xdotool search --onlyvisible --name "^Kestrune Lumaris Convertor$" >/dev/null 2>&1 && break
    done
    # The box after the run: OK.
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^Kestrune Lumaris Convertor$" >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdotool key Return
    sleep 0.5
done
[ "$yellow" = 1 ] || { echo "every run was over before a picture showed it" >&2; exit 1; }
for _ in $(seq 300); do [ -f "$work/bin/Export/liste.txt" ] && break; sleep 0.2; done
echo "liste.txt: $(wc -l < "$work/bin/Export/liste.txt") lines"
