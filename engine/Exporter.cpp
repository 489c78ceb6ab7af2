// One slot's GIF into frame files and frame lines.
#include <bit>
#include <cstdint>
#include <string>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMARIS_SSE2 1
#endif

#include "Batch.h"
#include "GifImage.h"
#include "Platform.h"

namespace lumaris {

namespace {

// The second grey that, like the background, ends black in the files.
constexpr TColor32 SecondBackgroundColor = 0xFFADADAD;
constexpr TColor32 GreyReplacement = 0xFF000000;
constexpr TColor32 DarkReplacement = 0xFF080808;
constexpr TColor32 LightReplacement = 0xFFF7F7F7;

// The blocks of frames exported, in pass order: pass k writes output index
// SlotBase + k from block ExportedBlocks[k] of the eight.
constexpr int ExportedBlocks[OutputsPerSlot] = {4, 0, 5, 1, 6};
constexpr int BlockCount = 8;

struct CropBounds {
    int Left;
    int Top;
    int Right;   // inclusive
    int Bottom;  // inclusive
};

// Pixels compared at a time by the crop search, one bit each.
constexpr int ScanRun = 16;
using RunBits = std::uint16_t;
constexpr RunBits AllBackground = 0xFFFF;

// Bit i is set when pixel i of the ScanRun pixels from pixels on is the
// background colour. With SSE2 (every x86-64 has it): four 4-pixel compares,
// packed down to one byte a pixel and gathered into one mask.
RunBits BackgroundBits(const TColor32* pixels) {
#ifdef LUMARIS_SSE2
    const __m128i background = _mm_set1_epi32(int(BackgroundColor));
    const auto equal = [&](int at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at)), background);
    };
    const __m128i low = _mm_packs_epi32(equal(0), equal(4));
    const __m128i high = _mm_packs_epi32(equal(8), equal(12));
    return RunBits(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
    RunBits bits = 0;
    for (int i = 0; i < ScanRun; ++i) bits |= RunBits(RunBits(pixels[i] == BackgroundColor) << i);
    return bits;
#endif
}

// The first x in [from, to) whose pixel is not the background colour, or to.
int FirstContent(const TColor32* row, int from, int to) {
    int x = from;
    for (; to - x >= ScanRun; x += ScanRun) {
        const RunBits bits = BackgroundBits(row + x);
        if (bits != AllBackground) return x + std::countr_one(bits);
    }
    while (x < to && row[x] == BackgroundColor) ++x;
    return x;
}

// The last x in [from, to) whose pixel is not the background colour, or from - 1.
int LastContent(const TColor32* row, int from, int to) {
    int x = to;
    for (; x - from >= ScanRun; x -= ScanRun) {
        const RunBits bits = BackgroundBits(row + x - ScanRun);
        if (bits != AllBackground) return x - 1 - std::countl_one(bits);
    }
    while (x > from && row[x - 1] == BackgroundColor) --x;
    return x - 1;
}

// The bounding box of the pixels that are not the background colour. With no
// such pixel, Left = width and Top = height are left above Right = Bottom = 0,
// which makes the crop empty.
//
// The first and last rows with content are found from the top and from the
// bottom; in the rows between, only the columns left and right of the box found
// so far are read, since a pixel inside it cannot widen it.
CropBounds FindContent(const TBitmap32& image) {
    const int width = image.Width();
    const int height = image.Height();
    int top = 0;
    while (top < height && FirstContent(image.ScanLine(top), 0, width) == width) ++top;
    if (top == height) return CropBounds{width, height, 0, 0};
    int bottom = height - 1;
    while (FirstContent(image.ScanLine(bottom), 0, width) == width) --bottom;

    int left = FirstContent(image.ScanLine(top), 0, width);
    int right = LastContent(image.ScanLine(top), left, width);
    for (int y = top + 1; y <= bottom; ++y) {
        const TColor32* row = image.ScanLine(y);
        left = FirstContent(row, 0, left);
        right = LastContent(row, right + 1, width);
    }
    return CropBounds{left, top, right, bottom};
}

// A mask of all ones when the condition holds, else 0.
constexpr TColor32 MaskIf(bool condition) {
    return TColor32(0) - TColor32(condition);
}

// What a pixel of the crop becomes: both greys black; with the option pass on
// (optionMask all ones), a pixel whose red, green and blue are all at most 7
// becomes (8, 8, 8) and one whose channels are all at least 248 becomes
// (247, 247, 247), so that no pixel is pure black or white. The three cases
// never overlap, so each replacement is masked in without a branch, which
// lets the compiler do several pixels at once.
struct NormaliseColour {
    TColor32 optionMask;

    TColor32 operator()(TColor32 c) const {
        const TColor32 high = c & 0x00F8F8F8;  // each channel's bits from 8 up
        const TColor32 grey = MaskIf(c == BackgroundColor) | MaskIf(c == SecondBackgroundColor);
        const TColor32 dark = MaskIf(high == 0) & optionMask;
        const TColor32 light = MaskIf(high == 0x00F8F8F8) & optionMask;
        return (c & ~(grey | dark | light)) | (GreyReplacement & grey) | (DarkReplacement & dark) |
               (LightReplacement & light);
    }
};

// The frame's file: ExportDir, the output index, "_", the frame number, ".bmp".
std::filesystem::path FrameFileName(const std::filesystem::path& exportDir, const FramePlace& place) {
    std::filesystem::path name = exportDir;
    name /= std::to_string(place.OutputIndex) + "_" + std::to_string(place.FrameNumber) + ".bmp";
    return name;
}

// crop is the frame's crop image; the caller passes the same bitmap for every
// frame so that its memory is taken once, not once a frame.
void ExportFrame(BatchView& view, const TGIFImage& gif, std::size_t frameIndex, const FramePlace& place,
                 const std::filesystem::path& exportDir, TBitmap32& crop, FrameList& list) {
    TBitmap32& work = view.Preview();
    gif.AssignFrame(frameIndex, work);
    view.FrameLoaded(place);

    const CropBounds bounds = FindContent(work);
    crop.SetWidth(bounds.Right - bounds.Left + 1);
    crop.SetHeight(bounds.Bottom - bounds.Top + 1);
    // The copy and both colour passes in one: no pixel is changed by more than
    // one of them, and each reads only the pixel it writes.
    crop.CopyRect(TRect{0, 0, crop.Width(), crop.Height()}, work,
                  TRect{bounds.Left, bounds.Top, bounds.Right + 1, bounds.Bottom + 1},
                  NormaliseColour{MaskIf(view.RemoveTransparency())});
    view.ProcessMessages();

    crop.SaveToFile(FrameFileName(exportDir, place));
    list.Add(std::to_string(place.OutputIndex) + ":" + std::to_string(place.FrameNumber));
    list.Add("CenterX:" + std::to_string(crop.Width() / 2));
    list.Add("CenterY:0");
}

}  // namespace

void ExportAnimation(BatchView& view, std::uint8_t slotBase, const std::string& path,
                     const std::filesystem::path& exportDir, FrameList& list) {
    TGIFImage gif;
    gif.LoadFromFile(PathFromUtf8(path));

    const int slotIndex = slotBase / OutputsPerSlot;
    const std::size_t perBlock = gif.Images().size() / BlockCount;
    TBitmap32 crop;
    for (int pass = 0; pass < OutputsPerSlot; ++pass) {
        const std::size_t first = std::size_t(ExportedBlocks[pass]) * perBlock;
        for (std::size_t i = 0; i < perBlock; ++i) {
            const FramePlace place{slotIndex, pass, int(slotBase) + pass, int(i)};
            ExportFrame(view, gif, first + i, place, exportDir, crop, list);
        }
        view.PassDone(slotIndex, pass, int(slotBase) + pass);
    }
}

}  // namespace lumaris
