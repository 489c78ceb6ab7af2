// The widths of vector instructions the pixel loops are built for, and which
// of them this processor can run. The decoder and the passes over a decoded
// frame each have a build for every path and take the one asked for.
#pragma once

namespace lumaris {

enum class PixelPath {
    // What every processor of the build's architecture has: SSE2 on x86-64.
    Narrow,
    // AVX2, eight pixels a register; built by GCC and Clang on x86.
    Wide,
    // AVX-512 (its foundation and its byte and word instructions), sixteen
    // pixels a register and compares into mask registers; a loop that gains
    // nothing from it runs its Wide build. Built as Wide is.
    Widest,
};

// Whether this build and this processor can take the path.
bool PixelPathAvailable(PixelPath path);

// The widest path available, looked up once.
PixelPath FastestPixelPath();

}  // namespace lumaris
