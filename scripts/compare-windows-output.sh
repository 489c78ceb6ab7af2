#!/usr/bin/env bash
# Converts one batch of real GIFs (several slots) with the Linux build's
# lumaris-convert and with lumaris-convert.exe under Wine, and fails unless
# both write the same files with the same bytes. Skips, saying why, when the
# shared GIFs are absent. Uses the caller's WINEPREFIX when it is set.
set -euo pipefail
cd "$(dirname "$0")/.."

# The real files the Linux build was configured with (LUMARIS_SHARED_GIFS).
gifs="$(sed -n 's/^LUMARIS_SHARED_GIFS:PATH=//p' build/CMakeCache.txt 2>/dev/null || true)"
gifs="${gifs:-../shared/gifs}"
if [ ! -d "$gifs" ]; then
    echo "compare-windows-output: skipped, $gifs is absent"
    exit 0
fi
linux=build/bin/lumaris-convert
windows=build-windows/bin/lumaris-convert.exe
for program in "$linux" "$windows"; do
    [ -x "$program" ] || { echo "compare-windows-output: $program is missing" >&2; exit 1; }
done

# Frames of many sizes, local tables, transparency, interlacing and a frame
# without an end code, spread over first, middle and last slots.
batch=(
    1="$gifs/wuffs/muybridge.gif"
    2="$gifs/image-rs-gif/tests/samples/sample_1.gif"
    5="$gifs/wuffs/hippopotamus.interlaced.gif"
    14="$gifs/wuffs/gifplayer-muybridge.gif"
    18="$gifs/image-rs-gif/tests/samples/sample_big.gif"
    22="$gifs/wuffs/animated-red-blue.gif"
)
for pick in "${batch[@]}"; do
    [ -f "${pick#*=}" ] || { echo "compare-windows-output: skipped, ${pick#*=} is absent"; exit 0; }
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$linux" --quiet --export-dir "$out/linux" "${batch[@]}"
scripts/wine-run.sh "$windows" --quiet --export-dir "$out/windows" "${batch[@]}" </dev/null

# liste.txt carries a byte-order mark on Windows only where the ANSI code page
# is UTF-8; the rest of its bytes are the same everywhere.
if [ "$(head -c 3 "$out/windows/liste.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ]; then
    echo "compare-windows-output: liste.txt has the byte-order mark (ANSI code page 65001); compared without it"
    tail -c +4 "$out/windows/liste.txt" >"$out/liste.txt" && mv "$out/liste.txt" "$out/windows/liste.txt"
fi
if ! diff -r "$out/linux" "$out/windows"; then
    echo "compare-windows-output: FAILED, the Windows build wrote other files or bytes" >&2
    exit 1
fi
echo "compare-windows-output: passed, $(find "$out/linux" -type f | wc -l) files byte-identical"
