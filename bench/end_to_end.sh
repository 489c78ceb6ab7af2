#!/usr/bin/env bash
# Times a whole 22-slot conversion of generated sprite animations with
# lumaris-convert against giflib decoding the same 22 files alone, and against
# ImageMagick cropping every frame of them. Everything goes to a temporary folder.
#   bench/end_to_end.sh [RUNS]     (hyperfine runs per command, 10 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" imagemagick hyperfine

runs="${1:-10}"
cmake --preset release >/dev/null
cmake --build --preset release --target lumaris-convert lumaris-make-sprites lumaris-giflib-decode >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/bin/lumaris-make-sprites "$work/gifs" 22
mkdir -p "$work/export" "$work/magick"

slots=()
files=()
for i in $(seq 1 22); do
    file="$work/gifs/sprite$(printf %02d "$i").gif"
    slots+=("$i=$file")
    files+=("$file")
done
frames=$(identify "${files[@]}" | wc -l)
echo "22 files, $frames frames, $(du -sh "$work/gifs" | cut -f1) of GIF"

# ImageMagick: one call a file, every frame trimmed and written as a BMP.
magick_script="$work/magick.sh"
{
    echo 'set -e'
    for i in $(seq 1 22); do
        echo "/usr/bin/convert '${files[$((i - 1))]}' -trim +repage '$work/magick/${i}_%d.bmp'"
    done
} >"$magick_script"

# Each conversion writes into an empty folder, as a first run does.
hyperfine --warmup 2 --runs "$runs" --export-markdown "$work/results.md" \
    --prepare "rm -rf '$work/export' '$work/magick'; mkdir -p '$work/export' '$work/magick'" \
    -n lumaris-convert "build/bin/lumaris-convert --quiet --export-dir '$work/export' ${slots[*]}" \
    -n "giflib decode only" "build/bin/lumaris-giflib-decode ${files[*]}" \
    -n "ImageMagick convert -trim" "bash '$magick_script'" \
    "${@:2}"
cat "$work/results.md"
rm -rf "$work/export"
build/bin/lumaris-convert --quiet --export-dir "$work/export" "${slots[@]}"
echo "lumaris-convert exports $(ls "$work/export" | grep -c '\.bmp$') frame files"
