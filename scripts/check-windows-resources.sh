#!/usr/bin/env bash
# Compiles every Windows resource script (.rc) under ui/ with MinGW-w64's
# windres, as the window's Windows build would, and fails on the first error.
# Each script is compiled from its own folder, where its icon and manifest lie.
# An optional argument names another folder to search instead of ui/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix

root="${1:-ui}"
windres=x86_64-w64-mingw32-windres
# windres runs this C preprocessor for #include <windows.h> and the like.
preprocessor=(--preprocessor=x86_64-w64-mingw32-gcc-posix --preprocessor-arg=-E
              --preprocessor-arg=-xc-header --preprocessor-arg=-DRC_INVOKED)

scripts=()
if [ -d "$root" ]; then
    while IFS= read -r -d '' script; do scripts+=("$script"); done < <(find "$root" -name '*.rc' -print0 | sort -z)
fi
if [ ${#scripts[@]} -eq 0 ]; then
    echo "check-windows-resources: no .rc file under $root/ yet, nothing to compile"
    exit 0
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for script in "${scripts[@]}"; do
    object="$out/$(basename "$script" .rc).res.o"
    if ! (cd "$(dirname "$script")" &&
          "$windres" "${preprocessor[@]}" -I . -i "$(basename "$script")" -O coff -o "$object"); then
        echo "check-windows-resources: FAILED to compile $script" >&2
        exit 1
    fi
    echo "check-windows-resources: $script compiles ($(stat -c %s "$object") bytes)"
done
