#!/usr/bin/env bash
# Times lumaris-convert against its floor, lumaris-write-floor writing the same
# files (names, sizes, order) from memory with the writer's system calls, on
# the 22-slot generated sprite batch and on real animations from ../shared/gifs
# when they are there. The two alternate, each run into an empty folder on the
# same file system, on one pinned core; the figure is the ratio of medians.
#   bench/floor.sh [RUNS] [CPU]     (30 runs a program and case, core 3 by default)
# BUILD=dir times another build's lumaris-convert (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

runs="${1:-30}"
cpu="${2:-3}"
build="${BUILD:-build}"
if [ "$build" = build ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target lumaris-convert lumaris-make-sprites lumaris-write-floor >/dev/null
fi
convert="$build/bin/lumaris-convert"
floor="$build/bin/lumaris-write-floor"
[ -x "$floor" ] || floor=build/bin/lumaris-write-floor

# Beside the build, not in /tmp, which may be a memory file system.
work="$(mktemp -d "$PWD/build/floor.XXXXXX")"
trap 'rm -rf "$work"' EXIT
build/bin/lumaris-make-sprites "$work/gifs" 22

names=(sprites)
sprites=()
for i in $(seq 1 22); do sprites+=("$i=$work/gifs/sprite$(printf %02d "$i").gif"); done
declare -A picks=([sprites]="${sprites[*]}")
for file in wuffs/gifplayer-muybridge.gif image-rs-gif/tests/samples/sample_big.gif; do
    if [ -f "../shared/gifs/$file" ]; then
        name="$(basename "$file" .gif)"
        names+=("$name")
        picks[$name]="1=$PWD/../shared/gifs/$file"
    fi
done

now_us() { echo "${EPOCHREALTIME/./}"; }

# Prints the median of the numbers on stdin.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

time_once() {  # OUTPUT_FILE COMMAND...
    local out="$1" start
    shift
    rm -rf "$work/out"
    start=$(now_us)
    taskset -c "$cpu" "$@" >/dev/null
    echo $(( $(now_us) - start )) >>"$out"
}

printf '%-22s %6s %10s %10s %7s\n' case files "run ms" "floor ms" ratio
for name in "${names[@]}"; do
    read -ra args <<<"${picks[$name]}"
    "$convert" --quiet --export-dir "$work/ref" "${args[@]}"
    "$floor" --manifest "$work/ref" >"$work/manifest"
    files=$(wc -l <"$work/manifest")
    rm -rf "$work/ref"
    : >"$work/run.txt"
    : >"$work/floor.txt"
    for round in $(seq 1 "$runs"); do
        # Alternate which goes first, so that neither always follows the other.
        if [ $((round % 2)) -eq 0 ]; then
            time_once "$work/run.txt" "$convert" --quiet --export-dir "$work/out" "${args[@]}"
            time_once "$work/floor.txt" "$floor" "$work/manifest" "$work/out"
        else
            time_once "$work/floor.txt" "$floor" "$work/manifest" "$work/out"
            time_once "$work/run.txt" "$convert" --quiet --export-dir "$work/out" "${args[@]}"
        fi
    done
    run_us=$(median <"$work/run.txt")
    floor_us=$(median <"$work/floor.txt")
    awk -v n="$name" -v f="$files" -v r="$run_us" -v l="$floor_us" \
        'BEGIN { printf "%-22s %6d %10.1f %10.1f %6.2fx\n", n, f, r / 1000, l / 1000, r / l }'
done
