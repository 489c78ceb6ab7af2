#!/usr/bin/env bash
# Cross-builds the engine, lumaris-convert.exe, the window lumaris-convertor.exe
# and the tests for Windows x86-64 with MinGW-w64, linked statically; the
# programs land in build-windows/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages cmake ninja-build "${WINDOWS_BUILD_PACKAGES[@]}"

build=build-windows
toolchain="$PWD/scripts/mingw-w64-x86_64.cmake"

# GoogleTest from the sources Debian's googletest package installs, built with
# the same toolchain and installed into the build folder, where the windows
# preset's GTest_DIR points.
if [ ! -f "$build/googletest/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$build/googletest/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PWD/$build/googletest/install" >/dev/null
    cmake --build "$build/googletest/build"
    cmake --install "$build/googletest/build" >/dev/null
fi

# Every target of the project that the windows preset configures (the toolchain
# file, the GoogleTest above, the Win32 window), into build-windows/bin.
cmake --preset windows
cmake --build --preset windows

# Linked statically: no program may need a MinGW runtime DLL (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll), only the system's own.
for program in "$build"/bin/*.exe; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
    if grep -qi '\blib' <<<"$dlls"; then
        echo "build-windows: $program needs DLLs that are not the system's: $dlls" >&2
        exit 1
    fi
    echo "build-windows: $(basename "$program") needs only $dlls"
    # Loaded at a random place in the whole 64-bit space, its data not executable.
    characteristics=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n '/^DllCharacteristics/,/^SizeOfStackReserve/p')
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        if ! grep -q "$flag" <<<"$characteristics"; then
            echo "build-windows: $program lacks $flag (ASLR, high-entropy ASLR, DEP)" >&2
            exit 1
        fi
    done
done
