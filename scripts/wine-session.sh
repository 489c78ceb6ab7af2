# Sourced by the scripts that run the Windows programs under Wine with a
# display: start_wine_session [DISPLAY_NUMBER] starts Xvfb (on a free display
# unless one is given), makes a fresh Wine prefix in a temp folder with one
# wineserver for it, and ends both when the calling script exits.
# wine_session_wine runs Wine as scripts/wine-run.sh does, for the session's
# own set-up.
start_wine_session() {
    export WINEDEBUG=-all,err+virtual WINEDLLOVERRIDES="mscoree,mshtml="
    WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/lumaris-wine.XXXXXX")"
    export WINEPREFIX
    wine_session_xvfb=
    trap stop_wine_session EXIT

    # Xvfb writes the display number it took to the file; the screen is large
    # enough for the window and the boxes and dialogs beside it.
    local display_file="$WINEPREFIX/display"
    if [ -n "${1:-}" ]; then
        if [ -e "/tmp/.X$1-lock" ]; then
            echo "display :$1 is in use" >&2
            exit 1
        fi
        Xvfb ":$1" -screen 0 1600x1200x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        echo "$1" >"$display_file"
    else
        Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$display_file" </dev/null >/dev/null 2>&1 &
    fi
    wine_session_xvfb=$!
    local _
    for _ in $(seq 100); do
        [ -s "$display_file" ] && [ -e "/tmp/.X11-unix/X$(cat "$display_file")" ] && break
        kill -0 "$wine_session_xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    [ -s "$display_file" ] || { echo "Xvfb gave no display" >&2; exit 1; }
    export DISPLAY=":$(cat "$display_file")"

    # One wineserver for the whole session, and the prefix with its services
    # made before any program starts: the services then hold /dev/null instead
    # of the pipe through which ctest reads a test's output. Wine runs with the
    # address space laid out as scripts/wine-run.sh explains.
    wineserver -p </dev/null >/dev/null 2>&1
    wine_session_wine wineboot --init </dev/null >/dev/null 2>&1
    # Wine's own Tahoma (the form's font) and Marlett (the caption buttons),
    # where Windows keeps its fonts: this Wine does not read them from its data
    # folder.
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # A program that crashes ends with its report on stderr, not a dialog that waits.
    wine_session_wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
}

wine_session_wine() {
    setarch "$(uname -m)" --addr-no-randomize wine "$@"
}

stop_wine_session() {
    wineserver -k >/dev/null 2>&1 || true
    [ -z "${wine_session_xvfb:-}" ] || kill "$wine_session_xvfb" 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
