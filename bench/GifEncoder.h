// A small GIF writer with real LZW compression, for benchmarks, tests and the
// fuzzer's seeds: it makes files shaped like the ones users feed the tool.
#pragma once

#include <cstdint>
#include <vector>

namespace lumaris::bench {

struct GifFramePlan {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // One colour index a pixel, row by row from the top, in display order.
    std::vector<std::uint8_t> Indices;
    // Stored in interlaced row order when set.
    bool Interlaced = false;
    // A local colour table (0xRRGGBB entries, a power of two from 2 to 256) or none.
    std::vector<std::uint32_t> LocalPalette;
    // Written in a graphic control extension when not -1.
    int TransparentIndex = -1;
    int DelayCentiseconds = 10;
    // When not empty, written as the frame's code stream as it is (minimum
    // code size 2), instead of the compressed indices: for damaged files.
    std::vector<std::uint8_t> RawCodes;
};

struct GifPlan {
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    // The global colour table (0xRRGGBB entries, a power of two from 2 to 256) or none.
    std::vector<std::uint32_t> GlobalPalette;
    std::vector<GifFramePlan> Frames;
};

// The LZW code stream of the indices (each below 1 << minCodeSize), packed
// least significant bit first, without sub-block lengths. A clear code starts
// the stream and follows every full table; the end code closes it.
std::vector<std::uint8_t> LzwEncode(const std::vector<std::uint8_t>& indices, int minCodeSize);

// A whole GIF89a file.
std::vector<std::uint8_t> EncodeGif(const GifPlan& plan);

// A sprite-like animation: grey (170, 170, 170) background, a figure of a few
// shaded shapes that moves from frame to frame, frameCount frames of
// width x height pixels with a global 256-entry table. The same seed always
// gives the same file.
std::vector<std::uint8_t> MakeSpriteGif(std::uint32_t seed, int width, int height, int frameCount);

// The generated set the benchmarks use: count files of 64 to 128 frames of
// 100 to 300 pixels a side.
std::vector<std::vector<std::uint8_t>> MakeSpriteSet(int count);

}  // namespace lumaris::bench
