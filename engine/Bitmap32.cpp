#include "Bitmap32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <utility>

#include "Errors.h"
#include "GrownCapacity.h"
#include "OutputFile.h"

namespace lumaris {

static_assert(std::endian::native == std::endian::little,
              "the BMP pixel array is written straight from memory");

void TBitmap32::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    std::size_t needed = PixelCount();
    if (needed > capacity_) {
        bits_.reset();  // let the old pixels go before taking the new ones
        const std::size_t room = GrownCapacity(needed, MaxGrownPixels);
        bits_.reset(new TColor32[HeaderRoomPixels + room + Slack] + HeaderRoomPixels);
        capacity_ = room;
    }
}

void TBitmap32::Clear(TColor32 color) {
    std::fill_n(bits_.get(), PixelCount(), color);
}

namespace {

bool Inside(const TRect& rect, int width, int height) {
    return rect.Left >= 0 && rect.Top >= 0 && rect.Right <= width && rect.Bottom <= height;
}

}  // namespace

void TBitmap32::CheckCopy(const TRect& target, const TBitmap32& source, const TRect& sourceRect) const {
    if (Empty() || source.Empty()) throw EInvalidOperation("Canvas does not allow drawing");
    const int width = sourceRect.Right - sourceRect.Left;
    const int height = sourceRect.Bottom - sourceRect.Top;
    if (width <= 0 || height <= 0 || target.Right - target.Left != width || target.Bottom - target.Top != height ||
        !Inside(target, width_, height_) || !Inside(sourceRect, source.width_, source.height_)) {
        throw std::invalid_argument("CopyRect copies between two rectangles of one size inside their bitmaps");
    }
}

namespace {

// Little-endian field writers for the BMP header.
void PutU16(std::uint8_t*& at, std::uint16_t value) {
    *at++ = std::uint8_t(value);
    *at++ = std::uint8_t(value >> 8);
}
void PutU32(std::uint8_t*& at, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) *at++ = std::uint8_t(value >> shift);
}
void PutI32(std::uint8_t*& at, std::int32_t value) {
    PutU32(at, static_cast<std::uint32_t>(value));
}

}  // namespace

void TBitmap32::SaveToFile(std::filesystem::path::string_type path) const {
    constexpr std::uint32_t HeaderSize = 14 + 40;
    static_assert(HeaderSize <= HeaderRoom);
    const std::uint32_t imageSize = std::uint32_t(4 * PixelCount());

    // The headers go right in front of the pixels, whose memory is the file's
    // pixel array: top row first, no padding, each pixel's bytes blue, green,
    // red, alpha. A bitmap that never had pixels has no memory; its file is
    // the headers alone.
    std::array<std::uint8_t, HeaderSize> headerOnly{};
    TColor32* const pixels = bits_.get();
    std::uint8_t* const file = pixels ? reinterpret_cast<std::uint8_t*>(pixels) - HeaderSize : headerOnly.data();
    std::uint8_t* at = file;
    // BITMAPFILEHEADER
    *at++ = 'B';                              // bfType
    *at++ = 'M';
    PutU32(at, HeaderSize + imageSize);       // bfSize
    PutU16(at, 0);                            // bfReserved1
    PutU16(at, 0);                            // bfReserved2
    PutU32(at, HeaderSize);                   // bfOffBits
    // BITMAPINFOHEADER
    PutU32(at, 40);                           // biSize
    PutI32(at, width_);                       // biWidth
    PutI32(at, -height_);                     // biHeight: negative, top row first
    PutU16(at, 1);                            // biPlanes
    PutU16(at, 32);                           // biBitCount
    PutU32(at, 0);                            // biCompression: BI_RGB
    PutU32(at, imageSize);                    // biSizeImage
    PutI32(at, 0);                            // biXPelsPerMeter
    PutI32(at, 0);                            // biYPelsPerMeter
    PutU32(at, 0);                            // biClrUsed
    PutU32(at, 0);                            // biClrImportant

    OutputFile output(std::move(path));
    output.WriteWhole(file, HeaderSize + imageSize);
    output.Commit();
}

}  // namespace lumaris
