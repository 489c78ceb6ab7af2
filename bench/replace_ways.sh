#!/usr/bin/env bash
# Times the ways of replacing a full folder's files (lumaris-replace-ways) on
# the files a run of the 22-slot sprite batch writes (their names and sizes),
# beside the build (the disk) and in /dev/shm (a memory file system) when it
# is one, pinned to one core; on the disk twice: with the folder's data on
# the disk before each round, and without a sync between rounds.
#   bench/replace_ways.sh [RUNS] [CPU]   (10 rounds a way, core 3)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

runs="${1:-10}"
cpu="${2:-3}"
cmake --preset release >/dev/null
cmake --build build --target lumaris-convert lumaris-make-sprites lumaris-write-floor lumaris-replace-ways >/dev/null

work="$(mktemp -d "$PWD/build/replace.XXXXXX")"
memory=""
trap 'rm -rf "$work" ${memory:+"$memory"}' EXIT
build/bin/lumaris-make-sprites "$work/gifs" 22
picks=()
for i in $(seq 1 22); do picks+=("$i=$work/gifs/sprite$(printf %02d "$i").gif"); done
build/bin/lumaris-convert --quiet --export-dir "$work/ref" "${picks[@]}" 2>/dev/null
build/bin/lumaris-write-floor --manifest "$work/ref" >"$work/manifest"

folders=("$work/out")
if [ "$(df --output=fstype /dev/shm 2>/dev/null | tail -1)" = tmpfs ]; then
    memory="$(mktemp -d /dev/shm/lumaris-replace.XXXXXX)"
    folders+=("$memory/out")
fi
for folder in "${folders[@]}"; do
    modes=(sync)
    if [ "$folder" = "$work/out" ]; then modes+=(nosync); fi
    for mode in "${modes[@]}"; do
        echo "$(df --output=fstype "$(dirname "$folder")" | tail -1) ($folder), core $cpu:"
        taskset -c "$cpu" build/bin/lumaris-replace-ways "$work/manifest" "$folder" "$runs" "$mode"
    done
done
