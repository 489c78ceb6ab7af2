// A 32-bit image: packed ARGB pixels (alpha in the top byte, then red, green,
// blue), row by row from the top, with no gap between rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace lumaris {

using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                           std::uint8_t alpha = 0xFF) {
    return TColor32(alpha) << 24 | TColor32(red) << 16 | TColor32(green) << 8 | blue;
}

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;   // exclusive
    int Bottom = 0;  // exclusive
};

class TBitmap32 {
public:
    // What PixelS yields outside the bitmap: transparent black.
    static constexpr TColor32 OuterColor = 0x00000000;

    TBitmap32() = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    std::size_t PixelCount() const { return std::size_t(width_) * std::size_t(height_); }
    // The pixels SetSize can give without taking new memory.
    std::size_t Capacity() const { return capacity_; }

    // Negative sizes are taken as 0. The pixels' values after a change of size
    // are undefined until written; the memory is kept when it is large enough,
    // and memory taken has room for twice the pixels (GrownCapacity, within
    // MaxGrownPixels), so that the somewhat larger frames that follow fit.
    void SetSize(int width, int height);

    TColor32 PixelS(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return OuterColor;
        return bits_.get()[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    void SetPixelS(int x, int y, TColor32 color) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        bits_.get()[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = color;
    }

    TColor32* Bits() { return bits_.get(); }
    const TColor32* Bits() const { return bits_.get(); }
    TColor32* ScanLine(int y) { return bits_.get() + std::size_t(y) * std::size_t(width_); }
    const TColor32* ScanLine(int y) const { return bits_.get() + std::size_t(y) * std::size_t(width_); }

    // Sets every pixel to the colour.
    void Clear(TColor32 color);

    // Copies the source rectangle of source into the target rectangle of this
    // bitmap, 1:1, the pixels passed through
    // transform(from, fromStride, to, toStride, width, height) on their way,
    // every row in one call (the strides in pixels), so that a per-pixel pass
    // after a copy reads and writes each pixel once, not twice, and sets itself
    // up once a copy rather than once a row. Raises EInvalidOperation "Canvas
    // does not allow drawing" when either bitmap has no pixels. The exporter's
    // crop is the one copy made: both rectangles of one size, each inside its
    // bitmap; any other pair raises std::invalid_argument rather than being
    // clipped.
    template <class BlockTransform>
    void CopyRect(const TRect& target, const TBitmap32& source, const TRect& sourceRect, BlockTransform transform);

    // Writes a 32-bit BMP file, rows stored top row first: the headers and the
    // pixels in one write, straight from the bitmap's memory. The name is
    // taken as OutputFile takes it.
    void SaveToFile(std::filesystem::path::string_type path) const;

    // The most pixels SetSize takes room for beyond those asked for: the
    // largest frame the engine converts.
    static constexpr std::size_t MaxGrownPixels = std::size_t(1) << 26;

    // Extra pixels allocated past the end, so that decoders may copy, and
    // searches read, a fixed number of pixels at a time without a bounds check.
    static constexpr std::size_t Slack = 32;
    // Pixels allocated in front of Bits() that a decoder may use while it
    // writes the pixels (the LZW decoder puts a frame's palette there); they
    // hold nothing the bitmap keeps, and SaveToFile writes its headers over
    // their end.
    static constexpr std::size_t Lead = 2048;

private:
    // Raises as CopyRect does when the copy cannot be made.
    void CheckCopy(const TRect& target, const TBitmap32& source, const TRect& sourceRect) const;

    int width_ = 0;
    int height_ = 0;
    // The memory holds HeaderRoom bytes in front of the pixels, where
    // SaveToFile puts the file's headers so that they and the pixels lie
    // together, and which are the Lead pixels too; a multiple of 64 bytes
    // keeps the pixels as aligned as the memory itself.
    static constexpr std::size_t HeaderRoom = Lead * sizeof(TColor32);
    static_assert(HeaderRoom >= 64 && HeaderRoom % 64 == 0);
    static constexpr std::size_t HeaderRoomPixels = HeaderRoom / sizeof(TColor32);
    // Points at the pixels and frees the memory from its start, before them.
    struct FreeFromHeaderRoom {
        void operator()(TColor32* pixels) const { delete[] (pixels - HeaderRoomPixels); }
    };
    std::size_t capacity_ = 0;
    std::unique_ptr<TColor32[], FreeFromHeaderRoom> bits_;
};

template <class BlockTransform>
void TBitmap32::CopyRect(const TRect& target, const TBitmap32& source, const TRect& sourceRect,
                         BlockTransform transform) {
    CheckCopy(target, source, sourceRect);
    transform(source.ScanLine(sourceRect.Top) + sourceRect.Left, std::ptrdiff_t(source.width_),
              ScanLine(target.Top) + target.Left, std::ptrdiff_t(width_), sourceRect.Right - sourceRect.Left,
              sourceRect.Bottom - sourceRect.Top);
}

}  // namespace lumaris
