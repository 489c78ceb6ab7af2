#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, in a fresh Wine prefix in a temp
# folder and on an X server of its own (Xvfb) for the window's tests, then
# checks that lumaris-convert.exe writes the same bytes as the Linux build and
# that runs of both systems into one folder keep each other out.
# Run scripts/build-windows.sh and ./test.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source scripts/wine-session.sh
ensure_packages "${WINDOWS_BUILD_PACKAGES[@]}"

milliseconds() { echo $(( $(date +%s%N) / 1000000 )); }
started=$(milliseconds)

start_wine_session
echo "Wine prefix made in $(( $(milliseconds) - started )) ms"

ctest --preset windows -j"$(nproc)"
scripts/compare-windows-output.sh
scripts/check-shared-folder-lock.sh
echo "Windows tests under Wine took $(( $(milliseconds) - started )) ms"
