#!/usr/bin/env bash
# Times the modder's loop: lumaris-convert on the 22-slot generated sprite
# batch into an empty folder (the first run), the same run again into the
# folder it filled, again after one GIF changed (slot 1's file with another
# figure of the same size and frame count), and again after every GIF changed.
# Before each timed run the folder is made as the case needs it (emptied, or
# filled by an untimed run of the unchanged batch) and the file system's data
# written to the disk, as an earlier run's would be; the cases take turns on
# one pinned core; the figure is each case's median over the first run's.
# The folder lies beside the build, not in /tmp, which may be a memory file
# system; the script says which file system it is. SYNC=0 leaves the folder's
# new data in memory instead (the run starts while the kernel still holds it).
#   bench/rerun.sh [RUNS] [CPU] [CONVERT]   (15 runs, core 3, build/bin/lumaris-convert)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

runs="${1:-15}"
cpu="${2:-3}"
cmake --preset release >/dev/null
cmake --build build --target lumaris-convert lumaris-make-sprites lumaris-time-command >/dev/null
convert="${3:-build/bin/lumaris-convert}"
timer=build/bin/lumaris-time-command

work="$(mktemp -d "$PWD/build/rerun.XXXXXX")"
trap 'rm -rf "$work"' EXIT
build/bin/lumaris-make-sprites "$work/gifs" 22
build/bin/lumaris-make-sprites "$work/changed" 22 0 1

unchanged=()
one=()
every=()
for i in $(seq 1 22); do
    name="sprite$(printf %02d "$i").gif"
    unchanged+=("$i=$work/gifs/$name")
    every+=("$i=$work/changed/$name")
    if [ "$i" = 1 ]; then one+=("$i=$work/changed/$name"); else one+=("$i=$work/gifs/$name"); fi
done

out="$work/Export"
cases=(first again one every)
declare -A titles=([first]="into an empty folder" [again]="again, nothing changed"
                   [one]="again after one GIF changed" [every]="again after every GIF changed")

run_convert() { "$convert" --quiet --export-dir "$out" "$@"; }

# Makes the folder case $1 starts from, then times the case's run once.
time_once() {
    rm -rf "$out"
    case "$1" in
    first) ;;
    *) run_convert "${unchanged[@]}" 2>/dev/null ;;
    esac
    if [ "${SYNC:-1}" != 0 ]; then sync -f "$work"; fi
    local picks
    case "$1" in
    first | again) picks=("${unchanged[@]}") ;;
    one) picks=("${one[@]}") ;;
    every) picks=("${every[@]}") ;;
    esac
    taskset -c "$cpu" "$timer" "$convert" --quiet --export-dir "$out" "${picks[@]}" >>"$work/times.$1" 2>/dev/null
}

# The median of column $1 of file $2, in milliseconds.
median() { sort -n -k "$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'; }
spread() { sort -n -k 1 "$1" | awk '{ v[NR] = $1 } END { printf "%.1f to %.1f", v[1] / 1000, v[NR] / 1000 }'; }

echo "$(df --output=fstype "$work" | tail -1) at $work; $runs runs a case on core $cpu; $convert;" \
    "$([ "${SYNC:-1}" != 0 ] && echo "the folder on the disk before each run" || echo "no sync")"
for round in $(seq 1 "$runs"); do
    # Each turn starts with another case, so that none always follows the same one.
    for k in "${!cases[@]}"; do time_once "${cases[$(((k + round) % ${#cases[@]}))]}"; done
done
first_ms=$(median 1 "$work/times.first")
printf '%-32s %9s %9s %9s %18s %7s\n' run "wall ms" "user ms" "sys ms" "fastest to slowest" ratio
for c in "${cases[@]}"; do
    awk -v t="${titles[$c]}" -v r="$(median 1 "$work/times.$c")" -v u="$(median 2 "$work/times.$c")" \
        -v s="$(median 3 "$work/times.$c")" -v p="$(spread "$work/times.$c")" -v f="$first_ms" \
        'BEGIN { printf "%-32s %9.1f %9.1f %9.1f %18s %6.2fx\n", t, r, u, s, p, r / f }'
done
