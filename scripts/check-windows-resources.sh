#!/usr/bin/env bash
# Compiles every Windows resource script under ui/ with MinGW-w64's windres, as
# the windows' Windows builds would, and fails on the first error. A script is
# compiled from its own folder, where its icon and manifest lie; a template
# (NAME.rc.in) is first written with the project's version, as the build writes
# it (ui/resources/WindowsResources.cmake), and finds its icon in its folder.
# An optional argument names another folder to search instead of ui/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix

root="${1:-ui}"
windres=x86_64-w64-mingw32-windres
# windres runs this C preprocessor for #include <windows.h> and the like.
preprocessor=(--preprocessor=x86_64-w64-mingw32-gcc-posix --preprocessor-arg=-E
              --preprocessor-arg=-xc-header --preprocessor-arg=-DRC_INVOKED)

scripts=()
if [ -d "$root" ]; then
    while IFS= read -r -d '' script; do scripts+=("$script"); done < <(find "$root" \( -name '*.rc' -o -name '*.rc.in' \) -print0 | sort -z)
fi
if [ ${#scripts[@]} -eq 0 ]; then
    echo "check-windows-resources: no .rc file under $root/ yet, nothing to compile"
    exit 0
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for script in "${scripts[@]}"; do
    folder="$(cd "$(dirname "$script")" && pwd)"
    compiled="$folder/$(basename "$script")"
    if [[ "$script" == *.rc.in ]]; then
        written="$out/written/$(basename "$folder")"
        cmake -DSOURCE_DIR="$folder" -DOUT_DIR="$written" -P ui/resources/WindowsResources.cmake
        compiled="$written/$(basename "$script" .in)"
    fi
    object="$out/$(basename "$compiled" .rc).res.o"
    if ! (cd "$(dirname "$compiled")" &&
          "$windres" "${preprocessor[@]}" -I . -I "$folder" -i "$(basename "$compiled")" -O coff -o "$object"); then
        echo "check-windows-resources: FAILED to compile $script" >&2
        exit 1
    fi
    echo "check-windows-resources: $script compiles ($(stat -c %s "$object") bytes)"
done
