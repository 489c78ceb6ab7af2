#!/usr/bin/env bash
# Runs lumaris-convert on each hostile file (generated into a temporary folder)
# and on gifplayer-muybridge.gif, printing exit code, time and peak memory as
# GNU time measures them. LUMARIS_CONVERT names another lumaris-convert to
# measure (an earlier build, say) on the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" time

cmake --preset release >/dev/null
cmake --build --preset release --target lumaris-convert lumaris-make-hostile >/dev/null

convert="${LUMARIS_CONVERT:-build/bin/lumaris-convert}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/bin/lumaris-make-hostile "$work/gifs"
files=("$work"/gifs/*.gif)
# The real files the build was configured with (LUMARIS_SHARED_GIFS).
muybridge="$(sed -n 's/^LUMARIS_SHARED_GIFS:PATH=//p' build/CMakeCache.txt)/wuffs/gifplayer-muybridge.gif"
[ -f "$muybridge" ] && files+=("$muybridge")

printf '%-36s %9s %5s %9s %12s  %s\n' file "size" exit seconds "peak RSS" message
for file in "${files[@]}"; do
    rm -rf "$work/export"
    set +e
    /usr/bin/time -f '%e %M' -o "$work/time.txt" \
        "$convert" --quiet --export-dir "$work/export" "1=$file" 2>"$work/stderr.txt"
    code=$?
    set -e
    read -r seconds kilobytes < <(tail -n 1 "$work/time.txt")
    printf '%-36s %8sK %5s %9s %10s KB  %s\n' "$(basename "$file")" "$(( $(stat -c %s "$file") / 1024 ))" \
        "$code" "$seconds" "$kilobytes" "$(head -c 100 "$work/stderr.txt")"
done
