// giflib as the reference decoder, for the benchmarks and the differential
// test: the whole file slurped, then each image's indices expanded through
// its colour table as this program shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Bitmap32.h"

namespace lumaris::test {

// One image as giflib decoded it, in display order (DGifSlurp de-interlaces).
struct GiflibFrame {
    int Width = 0;                     // the image descriptor's width
    int Height = 0;                    // the image descriptor's height
    const TColor32* Pixels = nullptr;  // Width x Height colours, row by row; valid during the call only
};

// Decodes a GIF held in memory and calls onFrame for each image, in file
// order. An index is shown through the image's local table, else the global
// one; an index past the table, or with no table at all, is opaque black, as
// this program shows it (giflib itself hands the index back unchecked).
// pixels is working memory, reused between calls. Returns false, having
// called onFrame for no image, when giflib refuses the file.
bool DecodeWithGiflib(const std::vector<std::uint8_t>& file, std::vector<TColor32>& pixels,
                      const std::function<void(const GiflibFrame&)>& onFrame);

}  // namespace lumaris::test
