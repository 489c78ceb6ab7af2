// Builds GIF files for the tests, the benchmarks and the fuzzer: byte by byte,
// so that each test's fixture shows the blocks and fields of its case, or with
// real LZW compression, for files shaped like the ones users feed the tool.
// Only for fixtures: it checks nothing and will happily write damaged files on
// purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaris::test {

// A colour-table entry.
struct Rgb {
    std::uint8_t Red = 0;    // 0 to 255
    std::uint8_t Green = 0;  // 0 to 255
    std::uint8_t Blue = 0;   // 0 to 255
    bool operator==(const Rgb&) const = default;
};

// A frame of an animation by its colours.
struct FramePixels {
    int Width = 0;            // in pixels
    int Height = 0;           // in pixels
    std::vector<Rgb> Pixels;  // Width x Height, row by row from the top
};

// One LZW code and the number of bits it is packed in.
struct Code {
    unsigned Value = 0;  // the code
    int Width = 0;       // its width in bits, 1 to 12
};

// For LiteralCodes: clear as often as keeps the code width at minCodeSize + 1.
constexpr std::size_t ClearToKeepWidth = SIZE_MAX;
// For LiteralCodes: one clear code at the start and none after it.
constexpr std::size_t NeverClear = 0;

// The code stream of a GIF image that uses only literal codes: a clear code
// first, one literal per index, another clear after every clearEvery literals,
// and the end code unless withEnd is false. Each code gets the width the
// decoder reads it at. With ClearToKeepWidth that width stays minCodeSize + 1
// (for a minimum code size of 1 it grows to 3 after each literal even so).
std::vector<Code> LiteralCodes(int minCodeSize, const std::vector<unsigned>& indices,
                               std::size_t clearEvery = ClearToKeepWidth, bool withEnd = true);

// The codes packed into bytes, least significant bit first, as GIF stores them.
std::vector<std::uint8_t> PackCodes(const std::vector<Code>& codes);

// The LZW code stream of the indices (each below 1 << minCodeSize), packed
// least significant bit first, without sub-block lengths, as an encoder
// writes it: strings as long as the table allows, a clear code at the start
// and after every full table, the end code last.
std::vector<std::uint8_t> LzwEncode(const std::vector<std::uint8_t>& indices, int minCodeSize);

// A width x height image's indices (display order, row by row) in the order of
// rows an interlaced image stores them: every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1.
std::vector<std::uint8_t> InterlacedOrder(int width, int height, const std::vector<std::uint8_t>& indices);

class GifWriter {
public:
    // "GIF87a" or "GIF89a"; any other six characters for signature tests.
    GifWriter& Header(const std::string& signature = "GIF89a");

    // The logical screen descriptor, followed by the global colour table when
    // one is given (padded with black to a power of two, at least 2 entries).
    GifWriter& Screen(std::uint16_t width, std::uint16_t height, const std::vector<Rgb>& globalTable = {});

    // A graphic control extension; transparentIndex -1 sets no transparency.
    GifWriter& GraphicControl(int transparentIndex = -1, std::uint16_t delay = 0);

    // Any other extension: its label and data sub-blocks (each up to 255 bytes).
    GifWriter& Extension(std::uint8_t label, const std::vector<std::string>& subBlocks);
    GifWriter& Comment(const std::string& text);

    // The image descriptor, followed by the local colour table when one is given.
    GifWriter& Image(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                     const std::vector<Rgb>& localTable = {}, bool interlaced = false);

    // The image data: minimum code size, data sub-blocks, block terminator.
    // Literal codes for the indices, the given codes, or bytes as they are.
    GifWriter& Pixels(int minCodeSize, const std::vector<unsigned>& indices);
    GifWriter& Codes(int minCodeSize, const std::vector<Code>& codes);
    // The indices compressed by LzwEncode, in the order given.
    GifWriter& Compressed(int minCodeSize, const std::vector<std::uint8_t>& indices);
    GifWriter& Data(std::uint8_t minCodeSize, const std::vector<std::uint8_t>& codeBytes,
                    std::size_t subBlockSize = 255);

    // One whole frame: descriptor at (0, 0) with a local table, then literal pixels.
    GifWriter& Frame(std::uint16_t width, std::uint16_t height, const std::vector<Rgb>& localTable,
                     const std::vector<unsigned>& indices);

    GifWriter& Trailer();

    // A frame at (left, top) with a local table of its own colours, literal pixels.
    GifWriter& PixelFrame(const FramePixels& frame, std::uint16_t left = 0, std::uint16_t top = 0);

    GifWriter& Raw(const std::vector<std::uint8_t>& bytes);
    GifWriter& Byte(std::uint8_t value);

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // The file cut after its first size bytes.
    std::vector<std::uint8_t> Truncated(std::size_t size) const;
    // WriteBytes of the file so far.
    void SaveToFile(const std::filesystem::path& path) const;

private:
    void U16(std::uint16_t value);
    void ColourTable(const std::vector<Rgb>& table);

    std::vector<std::uint8_t> bytes_;  // the file so far
};

// The number of bits a colour table of this many entries is declared with:
// the table holds 2 << bits entries (bits 0 to 7).
int TableSizeBits(std::size_t entries);

// A GIF89a file whose frames lie at (0, 0), each with a local table of its own
// colours and the smallest code size that holds them.
std::vector<std::uint8_t> SimpleAnimation(const std::vector<FramePixels>& frames);

// A frame of a compressed animation (EncodeGif).
struct GifFramePlan {
    int Left = 0;    // position on the logical screen
    int Top = 0;     // position on the logical screen
    int Width = 0;   // in pixels
    int Height = 0;  // in pixels
    std::vector<std::uint8_t> Indices;  // Width x Height colour indices, row by row from the top, display order
    bool Interlaced = false;            // stored in interlaced row order when set
    std::vector<Rgb> LocalTable;        // the local colour table, or none when empty
    int TransparentIndex = -1;          // in the graphic control extension; -1 sets no transparency
    int DelayCentiseconds = 10;         // in the graphic control extension
    // When not empty, the frame's code stream as it is (minimum code size 2)
    // instead of the compressed indices: for damaged files.
    std::vector<std::uint8_t> RawCodes;
};

// A compressed animation (EncodeGif).
struct GifPlan {
    int ScreenWidth = 0;                // logical screen width
    int ScreenHeight = 0;               // logical screen height
    std::vector<Rgb> GlobalTable;       // the global colour table, or none when empty
    std::vector<GifFramePlan> Frames;   // each written after a graphic control extension
};

// A whole GIF89a file: the screen, then for each frame a graphic control
// extension, its descriptor and its indices compressed with the smallest
// minimum code size (at least 2) that holds its table, or its RawCodes.
std::vector<std::uint8_t> EncodeGif(const GifPlan& plan);

// A frame of one colour index, width x height, at (0, 0).
GifFramePlan SolidFrame(int width, int height, std::uint8_t index);

}  // namespace lumaris::test
