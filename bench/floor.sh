#!/usr/bin/env bash
# Times lumaris-convert against its floor, lumaris-write-floor writing the same
# files (names, sizes, order) from memory with the writer's system calls, on
# the 22-slot generated sprite batch and on real animations from ../shared/gifs
# when they are there. The programs take turns, each run into an empty folder
# (or, with REFILL=1, into a folder that already holds the files) on the same
# file system, on one pinned core; the figure is the ratio of medians.
#   bench/floor.sh [RUNS] [CPU] [CONVERT...]
# RUNS runs a program and case (30), CPU the core (3). CONVERT... are other
# lumaris-convert programs (builds of earlier commits) timed in the same turns;
# FLOOR=program replaces the floor (one built for an earlier writer).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

runs="${1:-30}"
cpu="${2:-3}"
cmake --preset release >/dev/null
cmake --build build --target lumaris-convert lumaris-make-sprites lumaris-write-floor lumaris-time-command >/dev/null
converts=(build/bin/lumaris-convert "${@:3}")
floor="${FLOOR:-build/bin/lumaris-write-floor}"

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

timer=build/bin/lumaris-time-command

# The median of column $1 of file $2, in milliseconds.
median() { sort -n -k "$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'; }

# Runs program number $1 (0: the floor) once and appends its wall, user and
# system time to its list.
time_once() {
    local program="$1"
    if [ "${REFILL:-0}" = 1 ]; then
        "$floor" "$work/manifest" "$work/out"
    else
        rm -rf "$work/out"
    fi
    if [ "$program" -eq 0 ]; then
        taskset -c "$cpu" "$timer" "$floor" "$work/manifest" "$work/out"
    else
        taskset -c "$cpu" "$timer" "${converts[$((program - 1))]}" --quiet --export-dir "$work/out" "${args[@]}"
    fi >>"$work/times.$program"
}

echo "${REFILL:+into full folders; }$runs runs each on core $cpu; ratio = median run / median floor (wall clock);"
echo "user and system: the medians of the process's own CPU time and the kernel's for it, ms"
printf '%-20s %6s %20s' case files "floor ms (user+sys)"
for convert in "${converts[@]}"; do printf ' %30s' "$(basename "$(dirname "$(dirname "$convert")")")"; done
echo
for name in "${names[@]}"; do
    read -ra args <<<"${picks[$name]}"
    "${converts[0]}" --quiet --export-dir "$work/ref" "${args[@]}"
    "$floor" --manifest "$work/ref" >"$work/manifest"
    rm -rf "$work/ref" "$work"/times.*
    programs=($(seq 0 ${#converts[@]}))
    for round in $(seq 1 "$runs"); do
        # Each turn starts with another program, so that none always follows the same one.
        for k in "${!programs[@]}"; do
            time_once "${programs[$(((k + round) % ${#programs[@]}))]}"
        done
    done
    floor_ms=$(median 1 "$work/times.0")
    printf '%-20s %6d %7.1f (%4.1f+%5.1f)' "$name" "$(wc -l <"$work/manifest")" "$floor_ms" \
        "$(median 2 "$work/times.0")" "$(median 3 "$work/times.0")"
    for program in "${programs[@]:1}"; do
        times="$work/times.$program"
        awk -v r="$(median 1 "$times")" -v l="$floor_ms" -v u="$(median 2 "$times")" -v s="$(median 3 "$times")" \
            'BEGIN { printf " %7.1f (%5.1f+%5.1f) %5.2fx", r, u, s, r / l }'
    done
    echo
done
