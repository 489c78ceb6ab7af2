#include "Bitmap32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "Errors.h"
#include "Platform.h"

namespace lumaris {

static_assert(std::endian::native == std::endian::little,
              "the BMP pixel array is written straight from memory");

void TBitmap32::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    std::size_t needed = PixelCount();
    if (needed > capacity_) {
        bits_.reset();  // let the old pixels go before taking the new ones
        bits_.reset(new TColor32[needed + Slack]);
        capacity_ = needed;
    }
}

void TBitmap32::Clear(TColor32 color) {
    std::fill_n(bits_.get(), PixelCount(), color);
}

void TBitmap32::CopyRect(const TRect& target, const TBitmap32& source, const TRect& sourceRect) {
    if (Empty() || source.Empty()) throw EInvalidOperation("Canvas does not allow drawing");
    // Clip both rectangles to their bitmaps, keeping them aligned.
    int dx = target.Left - sourceRect.Left;
    int dy = target.Top - sourceRect.Top;
    int left = std::max({sourceRect.Left, 0, -dx});
    int top = std::max({sourceRect.Top, 0, -dy});
    int right = std::min({sourceRect.Right, source.width_, width_ - dx, target.Right - dx});
    int bottom = std::min({sourceRect.Bottom, source.height_, height_ - dy, target.Bottom - dy});
    if (right <= left) return;
    for (int y = top; y < bottom; ++y) {
        std::memcpy(ScanLine(y + dy) + left + dx, source.ScanLine(y) + left,
                    std::size_t(right - left) * sizeof(TColor32));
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

void TBitmap32::SaveToFile(const std::filesystem::path& path) const {
    constexpr std::uint32_t HeaderSize = 14 + 40;
    const std::uint32_t imageSize = std::uint32_t(4 * PixelCount());

    std::array<std::uint8_t, HeaderSize> header{};
    std::uint8_t* at = header.data();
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

    // The pixels' memory is the file's pixel array: top row first, no padding,
    // each pixel's bytes blue, green, red, alpha.
    OutputFile file(path);
    file.WriteBlock(header.data(), header.size());
    file.WriteBlock(bits_.get(), imageSize);
}

}  // namespace lumaris
