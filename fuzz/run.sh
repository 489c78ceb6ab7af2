#!/usr/bin/env bash
# Builds the libFuzzer harness with AddressSanitizer and UndefinedBehaviorSanitizer
# (the fuzz presets) and runs it for FUZZ_SECONDS (60 by default), seeded with
# the real GIF files (the build's LUMARIS_SHARED_GIFS, ../shared/gifs) when
# present. Exits non-zero when the fuzzer finds a crash, a leak or a hang; the
# input is then left in build-fuzz/artifacts, the whole log in build-fuzz/fuzz.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"

seconds="${FUZZ_SECONDS:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
shared_gifs="$(sed -n 's/^LUMARIS_SHARED_GIFS:PATH=//p' build-fuzz/CMakeCache.txt)"

corpus="$(mktemp -d)"
# The exporter writes every input's frames: into memory where the system allows.
scratch="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'rm -rf "$corpus" "$scratch"' EXIT
if [ -d "$shared_gifs" ]; then
    find "$shared_gifs" -name '*.gif' -size -64k -exec cp {} "$corpus/" \;
fi
mkdir -p build-fuzz/artifacts
echo "Fuzzing for ${seconds}s with $(ls "$corpus" | wc -l) seed files"
TMPDIR="$scratch" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
build-fuzz/bin/lumaris-gif-fuzzer "$corpus" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
    -max_len=65536 -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 2>&1 | tee build-fuzz/fuzz.log | tail -n 40
exit "${PIPESTATUS[0]}"
