#!/usr/bin/env bash
# Packs the Windows build into dist/lumaris-convertor-<version>-win64.zip: the
# window and the command-line converter, a plain README.txt for Windows users
# (docs/README-windows.txt with the version, CR LF), and the licence texts of
# what is linked into them: the MinGW-w64 runtime with winpthreads, and GCC's
# libstdc++ and libgcc under the GPL with the GCC Runtime Library Exception.
# The version is the project's, as CMake configured the build. Run
# scripts/build-windows.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages zip unzip

build=build-windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$version" ] || { echo "package-windows: $build is not configured; run scripts/build-windows.sh" >&2; exit 1; }
name="lumaris-convertor-$version-win64"

# Each file of the package, as "source:name in the package".
files=(
    "$build/bin/lumaris-convertor.exe:lumaris-convertor.exe"
    "$build/bin/lumaris-convert.exe:lumaris-convert.exe"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright:licenses/mingw-w64-runtime-and-winpthreads.txt"
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright:licenses/gcc-libstdc++-libgcc.txt"
    "/usr/share/common-licenses/GPL-3:licenses/GPL-3.txt"
)

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
for file in "${files[@]}"; do
    source_file=${file%%:*}
    [ -f "$source_file" ] || { echo "package-windows: $source_file is missing" >&2; exit 1; }
    install -D -m 644 "$source_file" "$stage/$name/${file#*:}"
done
# Notepad and every Windows editor read CR LF.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' docs/README-windows.txt >"$stage/$name/README.txt"
if grep -q '@[A-Z]*@' "$stage/$name/README.txt" || [ "$(grep -c $'\r$' "$stage/$name/README.txt")" != "$(wc -l <"$stage/$name/README.txt")" ]; then
    echo "package-windows: README.txt is not filled in or not CR LF throughout" >&2
    exit 1
fi
chmod 755 "$stage/$name"/*.exe
# The programs without their symbol tables, which only a debugger reads.
x86_64-w64-mingw32-strip "$stage/$name"/*.exe

mkdir -p dist
zip_file="$PWD/dist/$name.zip"
rm -f "$zip_file"
(cd "$stage" && zip -q -r -X "$zip_file" "$name")
echo "package-windows: dist/$name.zip"
unzip -l "dist/$name.zip"
