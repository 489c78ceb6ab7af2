#!/usr/bin/env bash
# Builds the libFuzzer harness with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs it for FUZZ_SECONDS (60 by default), seeded with ../shared/gifs when
# present. Exits non-zero when the fuzzer finds a crash, a leak or a hang; the
# input is then left in build-fuzz/artifacts, the whole log in build-fuzz/fuzz.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"

seconds="${FUZZ_SECONDS:-60}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DLUMARIS_BUILD_TESTS=OFF -DLUMARIS_BUILD_UI=OFF -DLUMARIS_BUILD_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-fuzz --target lumaris-gif-fuzzer

corpus="$(mktemp -d)"
# The exporter writes every input's frames: into memory where the system allows.
scratch="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$corpus" "$scratch"' EXIT
if [ -d ../shared/gifs ]; then
    find ../shared/gifs -name '*.gif' -size -64k -exec cp {} "$corpus/" \;
fi
mkdir -p build-fuzz/artifacts
echo "Fuzzing for ${seconds}s with $(ls "$corpus" | wc -l) seed files"
TMPDIR="$scratch" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
build-fuzz/bin/lumaris-gif-fuzzer "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=65536 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 2>&1 | tee build-fuzz/fuzz.log | tail -n 40
exit "${PIPESTATUS[0]}"
