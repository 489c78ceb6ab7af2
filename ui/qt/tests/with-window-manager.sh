#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with a window manager
# (openbox), as a user's desktop has them. Exit code 77, a skip, without them.
set -u
for tool in Xvfb openbox xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb on a display of a range of its own, away from the low numbers that
# servers picking the first free one take: two servers that start at once on
# one number can both take it, and one then ends the other's clients. It
# writes the number once it accepts clients; a number taken meanwhile ends
# it, and another is tried. With -noreset it does not reset each time its
# last client leaves: a client that connects during a reset is refused, as
# openbox was when it started just as a probe of the display left.
display=
for _ in $(seq 20); do
    number=$((200 + RANDOM % 800))
    [ -e "/tmp/.X$number-lock" ] && continue
    : >"$work/display"
    Xvfb ":$number" -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    server=$!
    for _ in $(seq 600); do
        [ -s "$work/display" ] && break
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    if [ -s "$work/display" ] && kill -0 "$server" 2>/dev/null; then
        pids+=("$server")
        display=$number
        break
    fi
    kill "$server" 2>/dev/null
done
[ -n "$display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"

# openbox runs its --startup command once it has set everything up, just
# before it starts handling events; the tests start after that. The root
# window names it as the window manager much earlier, before it reads its
# configuration and theme, and a window mapped in between was not managed,
# so not shown, within the tests' wait. On a loaded machine start-up can take
# many seconds.
openbox --startup "touch '$work/openbox-started'" >"$work/openbox.log" 2>&1 &
openbox=$!
pids+=("$openbox")
for _ in $(seq 600); do
    [ -e "$work/openbox-started" ] && break
    kill -0 "$openbox" 2>/dev/null || break
    sleep 0.1
done
[ -e "$work/openbox-started" ] || { cat "$work/openbox.log"; echo "openbox ended, or did not start within 60 s"; exit 1; }

# The private display has no session bus. Without an address libdbus would
# try to start one for the display, and leaks when that fails; with one that
# leads nowhere Qt simply goes without.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

QT_QPA_PLATFORM=xcb "$@"
