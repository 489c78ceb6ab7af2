// GIF's variable-width LZW: checking a frame's code stream, and decoding it
// straight into 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Bitmap32.h"
#include "PixelPaths.h"

namespace lumaris {

// The code stream must be followed by at least this many readable bytes (any
// value), so that codes can be read with one unaligned 64-bit load.
constexpr std::size_t LzwInputPadding = 8;

// Minimum code sizes the decoder accepts; any other rejects the frame's data.
// Encoders write 2 to 8, but some write 1 for two-colour images, and sizes up
// to 11 still start with codes of at most 12 bits, so all of them follow the
// same table rules; browsers read the same range. 12 would need 13-bit codes.
constexpr int LzwMinCodeSizeLow = 1;
constexpr int LzwMinCodeSizeHigh = 11;

// A frame's code stream: its bytes, followed by LzwInputPadding more, their
// number, and the minimum code size that the stream's codes start from.
struct LzwStream {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    int MinCodeSize = 0;
};

struct LzwOutcome {
    bool Valid = true;          // false: a code past the table before the frame was full
    std::size_t Pixels = 0;     // pixels produced, at most the frame's pixel count
};

// Runs the codes until the frame holds pixelCount pixels, the end code comes
// or the data runs out, without producing pixels.
LzwOutcome LzwCheck(const LzwStream& stream, std::size_t pixelCount);

// Whether LzwCheck finds the data valid, found faster: the codes are first
// walked without tracking string lengths, and only a stream with a code past
// the table is run in full.
bool LzwAccepts(const LzwStream& stream, std::size_t pixelCount);

// The most pixels LzwDecode can write: it counts its sources in 32 bits from
// the palette it puts in front of the output.
constexpr std::uint64_t LzwMaxPixels = (std::uint64_t(1) << 32) - (std::uint64_t(1) << LzwMinCodeSizeHigh);

// The same run, writing each index's colour through palette (one entry for
// every literal code, 1 << MinCodeSize of them) to output. output must have
// room for pixelCount + TBitmap32::Slack pixels, and TBitmap32::Lead pixels
// in front of it, the last 1 << MinCodeSize of which the decoder overwrites
// with the palette; pixelCount is at most LzwMaxPixels. It runs on the
// fastest path the processor has.
LzwOutcome LzwDecode(const LzwStream& stream, const TColor32* palette, TColor32* output, std::size_t pixelCount);
// The same on the given path, which must be available; the widest decodes as
// the wide one, since its strings gain nothing from 64-byte registers. The
// wide path copies strings in one of two ways, which give the same pixels:
// one for frames of at least LzwLongStringsPerByte pixels a byte of data,
// whose strings are long on average (animations, runs of background), one for
// the others (photographs, strings of a pixel or two).
constexpr std::size_t LzwLongStringsPerByte = 4;
LzwOutcome LzwDecode(const LzwStream& stream, const TColor32* palette, TColor32* output, std::size_t pixelCount,
                     PixelPath path);

}  // namespace lumaris
