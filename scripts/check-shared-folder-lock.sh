#!/usr/bin/env bash
# Runs of both systems into one export folder: a Linux program holding it
# keeps lumaris-convert.exe out, and a Windows program holding it (under Wine)
# keeps out the Linux lumaris-convert and lumaris-convert.exe under a second
# Wine server, of a prefix of its own. The lock file's byte-range lock is
# what they meet. Uses the caller's WINEPREFIX (scripts/test-windows.sh sets
# a fresh one); skips, saying why, when the shared GIFs are absent.
set -euo pipefail
cd "$(dirname "$0")/.."

gifs="$(sed -n 's/^LUMARIS_SHARED_GIFS:PATH=//p' build/CMakeCache.txt 2>/dev/null || true)"
gifs="${gifs:-../shared/gifs}"
gif="$gifs/wuffs/muybridge.gif"
if [ ! -f "$gif" ]; then
    echo "check-shared-folder-lock: skipped, $gif is absent"
    exit 0
fi
gif="$(realpath "$gif")"
for program in build/bin/lumaris-convert build/bin/lumaris-hold-folder build-windows/bin/lumaris-convert.exe \
    build-windows/bin/lumaris-hold-folder.exe; do
    [ -x "$program" ] || { echo "check-shared-folder-lock: $program is missing" >&2; exit 1; }
done

out="$(mktemp -d)"
second_prefix=
cleanup() {
    [ -z "$second_prefix" ] || { WINEPREFIX="$second_prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$second_prefix"; }
    rm -rf "$out"
}
trap cleanup EXIT
folder="$out/Export"
mkdir "$folder"
windows_path() { echo "Z:${1//\//\\}"; }

# Holds the folder with the given holder until release; the holder's stdin is
# this script's pipe, which release closes.
hold() {
    coproc HOLDER { "$@" 2>&1; }
    local line
    read -r -u "${HOLDER[0]}" line || true
    line="${line%$'\r'}"  # a Windows program's line ends in CR LF
    [ "$line" = held ] || { echo "check-shared-folder-lock: the holder did not take the folder: $line" >&2; exit 1; }
}
release() {
    local pid=$HOLDER_PID
    eval "exec ${HOLDER[1]}>&-"
    wait "$pid"
}

# A run that must be refused at once, writing nothing.
expect_refused() {
    local what=$1
    shift
    local err status=0
    err="$("$@" --quiet --export-dir "$folder_given" "walk=$gif_given" 2>&1 </dev/null)" || status=$?
    if [ "$status" -ne 1 ] || ! grep -q "Another conversion is writing into it" <<<"$err"; then
        echo "check-shared-folder-lock: FAILED, $what was not kept out (exit $status): $err" >&2
        exit 1
    fi
    if ls "$folder" | grep -q .; then
        echo "check-shared-folder-lock: FAILED, $what wrote into the held folder" >&2
        exit 1
    fi
    echo "check-shared-folder-lock: $what kept out"
}

hold build/bin/lumaris-hold-folder "$folder"
folder_given="$(windows_path "$folder")" gif_given="$(windows_path "$gif")"
expect_refused "lumaris-convert.exe, the folder held by a Linux program" \
    scripts/wine-run.sh build-windows/bin/lumaris-convert.exe
release

hold scripts/wine-run.sh build-windows/bin/lumaris-hold-folder.exe "$(windows_path "$folder")"
folder_given="$folder" gif_given="$gif"
expect_refused "lumaris-convert, the folder held by a Windows program" build/bin/lumaris-convert
second_prefix="$(mktemp -d "${TMPDIR:-/tmp}/lumaris-wine-second.XXXXXX")"
WINEPREFIX="$second_prefix" wineboot --init </dev/null >/dev/null 2>&1
folder_given="$(windows_path "$folder")" gif_given="$(windows_path "$gif")"
expect_refused "lumaris-convert.exe under a second Wine server" \
    env WINEPREFIX="$second_prefix" scripts/wine-run.sh build-windows/bin/lumaris-convert.exe
release

# A file a Linux program puts at the lock file's name while a Windows program
# holds the folder is the user's: the holder, at its end, leaves it there.
hold scripts/wine-run.sh build-windows/bin/lumaris-hold-folder.exe "$(windows_path "$folder")"
echo "the user's" >"$out/notes"
mv "$out/notes" "$folder/.lumaris-export.lock"
release
if [ "$(cat "$folder/.lumaris-export.lock" 2>/dev/null)" != "the user's" ]; then
    echo "check-shared-folder-lock: FAILED, the Windows holder removed the file put at its lock file's name" >&2
    exit 1
fi
echo "check-shared-folder-lock: a file put at the lock file's name stays after the Windows holder"
rm "$folder/.lumaris-export.lock"

# Free again: a run of either system goes through, and takes the lock file with it.
build/bin/lumaris-convert --quiet --export-dir "$folder" "walk=$gif"
if [ -e "$folder/.lumaris-export.lock" ]; then
    echo "check-shared-folder-lock: FAILED, the lock file stayed after the run" >&2
    exit 1
fi
echo "check-shared-folder-lock: passed"
