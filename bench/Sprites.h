// Sprite-like animations for the benchmarks and the hostile files: the kind of
// file users feed the tool, made with the fixtures' compressing GIF writer.
#pragma once

#include <cstdint>
#include <vector>

namespace lumaris::bench {

// A sprite-like animation: grey (170, 170, 170) background, a figure of a few
// shaded shapes that moves from frame to frame, frameCount frames of
// width x height pixels with a global 256-entry table. The same seed always
// gives the same file.
std::vector<std::uint8_t> MakeSpriteGif(std::uint32_t seed, int width, int height, int frameCount);

// The generated set the benchmarks use: count files of 64 to 128 frames of
// 100 to 300 pixels a side; with side above 0, the same files' frame counts
// and figures with frames of side x side pixels (the heavy batch). Another
// variant keeps every file's size and frame count and draws another figure
// (its colours and movement), as a GIF edited by its author.
std::vector<std::vector<std::uint8_t>> MakeSpriteSet(int count, int side = 0, std::uint32_t variant = 0);

}  // namespace lumaris::bench
