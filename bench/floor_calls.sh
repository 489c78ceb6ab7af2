#!/usr/bin/env bash
# Shows that the floor makes the writer's system calls: strace's count of
# every call of lumaris-convert and of lumaris-write-floor side by side (the
# run's extra calls are its start-up and reading the GIFs), and the calls made
# for one frame file, which must be the same, into an empty folder and into one
# that holds the files already.
#   bench/floor_calls.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" strace

cmake --preset release >/dev/null
cmake --build build --target lumaris-convert lumaris-make-sprites lumaris-write-floor >/dev/null
work="$(mktemp -d "$PWD/build/calls.XXXXXX")"
trap 'rm -rf "$work"' EXIT
build/bin/lumaris-make-sprites "$work/gifs" 22
picks=()
for i in $(seq 1 22); do picks+=("$i=$work/gifs/sprite$(printf %02d "$i").gif"); done
build/bin/lumaris-convert --quiet --export-dir "$work/ref" "${picks[@]}"
build/bin/lumaris-write-floor --manifest "$work/ref" >"$work/manifest"

# The calls for 12_3.bmp, from the probe for an old file to the next file's
# probe, with descriptors, sizes and the new file's number made alike.
one_file() {
    awk '/"[^"]*\/12_3\.bmp"/ && /O_NOCTTY/ { p = 1 } p { print } p && /^rename/ { getline; print; exit }' "$1" |
        sed -E 's/[0-9]+-[0-9]+\.tmp/N.tmp/; s#"/[^"]*/([^/"]*)"#"\1"#g; s/= [0-9]+$/= N/; s/\(([0-9]+)/(N/;
                s/^(write\(N), .*(, [0-9]+\))/\1, ...\2/; s/st_size=[0-9]+/st_size=N/'
}
counts() { awk 'NR > 2 && $1 !~ /^-/ && $NF != "total" { print $NF, $4 }' "$1" | sort; }

status=0
for folder in empty full; do
    [ "$folder" = empty ] && rm -rf "$work/run" "$work/floor"
    # Full of other bytes, which both replace: a file that holds the bytes already is left alone.
    if [ "$folder" = full ]; then for f in "$work/run"/* "$work/floor"/*; do printf x >>"$f"; done; fi
    strace -o "$work/run.calls" build/bin/lumaris-convert --quiet --export-dir "$work/run" "${picks[@]}"
    strace -o "$work/floor.calls" build/bin/lumaris-write-floor "$work/manifest" "$work/floor"
    echo "== the calls for one frame file, into a folder that is $folder"
    one_file "$work/run.calls"
    if ! diff <(one_file "$work/run.calls") <(one_file "$work/floor.calls"); then
        echo "floor_calls: the floor's calls for a file differ from the run's" >&2
        status=1
    else
        echo "(the floor's are the same)"
    fi
done
strace -c -o "$work/run.count" build/bin/lumaris-convert --quiet --export-dir "$work/run" "${picks[@]}"
strace -c -o "$work/floor.count" build/bin/lumaris-write-floor "$work/manifest" "$work/floor"
echo "== calls of a whole run into a full folder: run | floor"
join -a 1 -a 2 -e - -o 0,1.2,2.2 <(counts "$work/run.count") <(counts "$work/floor.count") | column -t
exit "$status"
