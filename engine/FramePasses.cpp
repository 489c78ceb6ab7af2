#include "FramePasses.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Batch.h"
#include "VectorBuilds.h"

namespace lumaris {

namespace {

// The second grey that, like the background, ends black in the files.
constexpr TColor32 SecondBackgroundColor = 0xFFADADAD;
constexpr TColor32 GreyReplacement = 0xFF000000;
constexpr TColor32 DarkReplacement = 0xFF080808;
constexpr TColor32 LightReplacement = 0xFFF7F7F7;

using Index = std::ptrdiff_t;
using RunBits = std::uint32_t;
constexpr RunBits AllBackground = ~RunBits(0);

// The crop search compares Run pixels at a time: bit i of the mask that
// Background(pixels) gives is set when pixels[i] is the background colour;
// bits from Run up are set too. The Run pixels from pixels on are read even
// where fewer are asked for, their bits past the range then set: those read
// past a row's end are the next row's or, after the last row, the slack.
template <int Run>
constexpr void CheckRun() {
    static_assert(Run <= 32 && Run - 1 <= int(TBitmap32::Slack), "a run read at the end stays in the bitmap");
}

// The first x in [from, to) whose pixel is not the background colour, or to.
template <int Run, RunBits (*Background)(const TColor32*)>
inline Index FirstContentIn(const TColor32* pixels, Index from, Index to) {
    CheckRun<Run>();
    Index x = from;
    for (; to - x >= Run; x += Run) {
        const RunBits bits = Background(pixels + x);
        if (bits != AllBackground) return x + std::countr_one(bits);
    }
    if (x == to) return to;
    const RunBits bits = Background(pixels + x) | AllBackground << (to - x);
    return bits != AllBackground ? x + std::countr_one(bits) : to;
}

// The last x in [from, to) whose pixel is not the background colour, or from - 1.
template <int Run, RunBits (*Background)(const TColor32*)>
inline Index LastContentIn(const TColor32* pixels, Index from, Index to) {
    CheckRun<Run>();
    Index x = to;
    for (; x - from >= Run; x -= Run) {
        const RunBits bits = Background(pixels + x - Run);
        if (bits != AllBackground) return x - Run + 31 - std::countl_one(bits);
    }
    if (x == from) return from - 1;
    const RunBits bits = Background(pixels + from) | AllBackground << (x - from);
    return bits != AllBackground ? from + 31 - std::countl_one(bits) : from - 1;
}

// The bounding box of the pixels that are not the background colour.
//
// The rows lie one after the other in memory, so the first pixel with content
// of the whole image is the first of the top row with content, and the last
// the last of the bottom row; both are found over the whole image at once,
// without stopping at each row's end. In the rows between, only the columns
// left and right of the box found so far are read, since a pixel inside it
// cannot widen it.
//
// The middle row of those goes first. A figure is usually widest near its
// middle, so after it the other rows mostly find nothing outside the box:
// their searches then read the same columns and end the same way row after
// row, where a row that widens the box ends early, at a place found only
// once its pixels have arrived, and moves where the next row's search reads.
template <Index (*First)(const TColor32*, Index, Index), Index (*Last)(const TColor32*, Index, Index)>
inline CropBounds FindContentWith(const TBitmap32& image) {
    const int width = image.Width();
    const TColor32* pixels = image.Bits();
    const Index count = Index(image.PixelCount());
    const Index first = First(pixels, 0, count);
    if (first == count) return CropBounds{width, image.Height(), 0, 0};
    const Index last = Last(pixels, first, count);

    const int top = int(first / width);
    const int bottom = int(last / width);
    int left = int(first % width);
    int right = int(last % width);
    if (left > right) std::swap(left, right);
    // The row searched first, if any.
    int middle = top + (bottom - top) / 2;
    if (middle != top && middle != bottom) {
        const TColor32* row = image.ScanLine(middle);
        left = int(First(row, 0, left));
        right = int(Last(row, right + 1, width));
    } else {
        middle = -1;
    }
    // The top row has nothing before its first pixel, the bottom row nothing after its last.
    for (int y = top; y <= bottom; ++y) {
        if (y == middle) continue;
        const TColor32* row = image.ScanLine(y);
        if (y != top) left = int(First(row, 0, left));
        if (y != bottom) right = int(Last(row, right + 1, width));
    }
    return CropBounds{left, top, right, bottom};
}

// A mask of all ones when the condition holds, else 0.
constexpr TColor32 MaskIf(bool condition) {
    return TColor32(0) - TColor32(condition);
}

// What a pixel of the crop becomes. The three cases never overlap, so each
// replacement is masked in without a branch, which lets the compiler do
// several pixels at once.
template <bool RemoveTransparency>
inline TColor32 Normalise(TColor32 c) {
    const TColor32 grey = MaskIf(c == BackgroundColor) | MaskIf(c == SecondBackgroundColor);
    if constexpr (!RemoveTransparency) return (c & ~grey) | (GreyReplacement & grey);
    const TColor32 high = c & 0x00F8F8F8;  // each channel's bits from 8 up
    const TColor32 dark = MaskIf(high == 0);
    const TColor32 light = MaskIf(high == 0x00F8F8F8);
    return (c & ~(grey | dark | light)) | (GreyReplacement & grey) | (DarkReplacement & dark) |
           (LightReplacement & light);
}

template <bool RemoveTransparency>
inline void NormaliseRow(const TColor32* __restrict from, TColor32* __restrict to, int count) {
    for (int x = 0; x < count; ++x) to[x] = Normalise<RemoveTransparency>(from[x]);
}

// The rows of a copy, each through Row; the strides are in pixels.
using RowPass = void (*)(const TColor32*, TColor32*, int);
template <RowPass Row>
inline void NormaliseRows(const TColor32* from, Index fromStride, TColor32* to, Index toStride, int width,
                          int height) {
    for (int y = 0; y < height; ++y, from += fromStride, to += toStride) Row(from, to, width);
}

// The narrow path.

#ifdef LUMARIS_SSE2
// Four 4-pixel compares, packed down to one byte a pixel and gathered into one mask.
RunBits BackgroundNarrow(const TColor32* pixels) {
    const __m128i background = _mm_set1_epi32(int(BackgroundColor));
    const auto equal = [&](int at) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at)), background);
    };
    const __m128i low = _mm_packs_epi32(equal(0), equal(4));
    const __m128i high = _mm_packs_epi32(equal(8), equal(12));
    return RunBits(_mm_movemask_epi8(_mm_packs_epi16(low, high))) | 0xFFFF0000;
}
constexpr int NarrowRun = 16;
#else
RunBits BackgroundNarrow(const TColor32* pixels) {
    RunBits bits = 0;
    for (int i = 0; i < 32; ++i) bits |= RunBits(pixels[i] == BackgroundColor) << i;
    return bits;
}
constexpr int NarrowRun = 32;
#endif

Index FirstContentNarrow(const TColor32* pixels, Index from, Index to) {
    return FirstContentIn<NarrowRun, BackgroundNarrow>(pixels, from, to);
}

Index LastContentNarrow(const TColor32* pixels, Index from, Index to) {
    return LastContentIn<NarrowRun, BackgroundNarrow>(pixels, from, to);
}

// The wide path.

#ifdef LUMARIS_AVX2
LUMARIS_AVX2_TARGET inline __m256i BackgroundEqual(const TColor32* pixels) {
    return _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels)),
                              _mm256_set1_epi32(int(BackgroundColor)));
}

// Four 8-pixel compares packed down to one byte a pixel. The packs work within
// each 16-byte half, which leaves the bytes in 4-pixel groups in the order 0,
// 2, 4, 6, 1, 3, 5, 7; one permute puts them back before they are gathered.
LUMARIS_AVX2_TARGET inline RunBits BackgroundWide(const TColor32* pixels) {
    const __m256i low = _mm256_packs_epi32(BackgroundEqual(pixels), BackgroundEqual(pixels + 8));
    const __m256i high = _mm256_packs_epi32(BackgroundEqual(pixels + 16), BackgroundEqual(pixels + 24));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(low, high),
                                                      _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return RunBits(_mm256_movemask_epi8(bytes));
}

LUMARIS_WIDE Index FirstContentWide(const TColor32* pixels, Index from, Index to) {
    return FirstContentIn<32, BackgroundWide>(pixels, from, to);
}

LUMARIS_WIDE Index LastContentWide(const TColor32* pixels, Index from, Index to) {
    return LastContentIn<32, BackgroundWide>(pixels, from, to);
}

// The searches inlined into the loop over the rows.
LUMARIS_WIDE CropBounds FindContentWide(const TBitmap32& image) {
    return FindContentWith<FirstContentWide, LastContentWide>(image);
}

LUMARIS_AVX2_TARGET inline __m256i Splat(TColor32 colour) {
    return _mm256_set1_epi32(int(colour));
}

// Eight pixels normalised: each replacement blended in under its mask.
template <bool RemoveTransparency>
LUMARIS_AVX2_TARGET inline __m256i NormaliseEight(__m256i c) {
    const __m256i grey = _mm256_or_si256(_mm256_cmpeq_epi32(c, Splat(BackgroundColor)),
                                         _mm256_cmpeq_epi32(c, Splat(SecondBackgroundColor)));
    if constexpr (RemoveTransparency) {
        const __m256i high = _mm256_and_si256(c, Splat(0x00F8F8F8));
        c = _mm256_blendv_epi8(c, Splat(DarkReplacement), _mm256_cmpeq_epi32(high, _mm256_setzero_si256()));
        c = _mm256_blendv_epi8(c, Splat(LightReplacement), _mm256_cmpeq_epi32(high, Splat(0x00F8F8F8)));
    }
    return _mm256_blendv_epi8(c, Splat(GreyReplacement), grey);
}

template <bool RemoveTransparency>
LUMARIS_AVX2_TARGET inline void NormaliseEightAt(const TColor32* from, TColor32* to, int x) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), NormaliseEight<RemoveTransparency>(c));
}

// A row of eight pixels or more ends with the eight up to its end, some of
// them done twice: the source is another bitmap, so each is still made from
// its own pixel.
template <bool RemoveTransparency>
LUMARIS_AVX2_TARGET inline void NormaliseRowWide(const TColor32* from, TColor32* to, int count) {
    if (count < 8) return NormaliseRow<RemoveTransparency>(from, to, count);
    for (int x = 0; x + 8 <= count; x += 8) NormaliseEightAt<RemoveTransparency>(from, to, x);
    if (count % 8 != 0) NormaliseEightAt<RemoveTransparency>(from, to, count - 8);
}

// The whole copy in one wide function, the rows' loop included.
template <bool RemoveTransparency>
LUMARIS_WIDE void NormaliseRowsWide(const TColor32* from, Index fromStride, TColor32* to, Index toStride, int width,
                                    int height) {
    NormaliseRows<NormaliseRowWide<RemoveTransparency>>(from, fromStride, to, toStride, width, height);
}
#endif

// The widest path.

#ifdef LUMARIS_AVX512
LUMARIS_AVX512_TARGET inline __m512i Splat16(TColor32 colour) {
    return _mm512_set1_epi32(int(colour));
}

// Sixteen pixels normalised: each class compared into a mask register, its
// replacement moved in under that mask.
template <bool RemoveTransparency>
LUMARIS_AVX512_TARGET inline __m512i NormaliseSixteen(__m512i c) {
    const __mmask16 grey = __mmask16(_mm512_cmpeq_epi32_mask(c, Splat16(BackgroundColor)) |
                                     _mm512_cmpeq_epi32_mask(c, Splat16(SecondBackgroundColor)));
    if constexpr (RemoveTransparency) {
        const __m512i highBits = Splat16(0x00F8F8F8);
        const __mmask16 dark = _mm512_testn_epi32_mask(c, highBits);
        const __mmask16 light = _mm512_cmpeq_epi32_mask(_mm512_and_si512(c, highBits), highBits);
        c = _mm512_mask_mov_epi32(c, dark, Splat16(DarkReplacement));
        c = _mm512_mask_mov_epi32(c, light, Splat16(LightReplacement));
    }
    return _mm512_mask_mov_epi32(c, grey, Splat16(GreyReplacement));
}

// A row sixteen pixels a step, its last ones, fewer than sixteen, through a
// masked load and store, which touch only the pixels the mask names.
template <bool RemoveTransparency>
LUMARIS_AVX512_TARGET inline void NormaliseRowWidest(const TColor32* from, TColor32* to, int count) {
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i c = _mm512_loadu_si512(from + x);
        _mm512_storeu_si512(to + x, NormaliseSixteen<RemoveTransparency>(c));
    }
    if (x == count) return;
    const __mmask16 rest = __mmask16((1u << (count - x)) - 1);
    const __m512i c = _mm512_maskz_loadu_epi32(rest, from + x);
    _mm512_mask_storeu_epi32(to + x, rest, NormaliseSixteen<RemoveTransparency>(c));
}

template <bool RemoveTransparency>
LUMARIS_WIDEST void NormaliseRowsWidest(const TColor32* from, Index fromStride, TColor32* to, Index toStride,
                                        int width, int height) {
    NormaliseRows<NormaliseRowWidest<RemoveTransparency>>(from, fromStride, to, toStride, width, height);
}
#endif

}  // namespace

CropBounds FindContent(const TBitmap32& image, PixelPath path) {
#ifdef LUMARIS_AVX2
    // The widest path searches as the wide one does: the search waits on the
    // frame's memory, not on its compares.
    if (path == PixelPath::Wide || path == PixelPath::Widest) return FindContentWide(image);
#else
    (void)path;
#endif
    return FindContentWith<FirstContentNarrow, LastContentNarrow>(image);
}

void CopyNormalised(TBitmap32& crop, const TBitmap32& image, const CropBounds& bounds, bool removeTransparency,
                    PixelPath path) {
    crop.SetSize(bounds.Right - bounds.Left + 1, bounds.Bottom - bounds.Top + 1);
    const TRect source{bounds.Left, bounds.Top, bounds.Right + 1, bounds.Bottom + 1};
    crop.CopyRect(TRect{0, 0, crop.Width(), crop.Height()}, image, source,
                  [&](const TColor32* from, Index fromStride, TColor32* to, Index toStride, int width, int height) {
#ifdef LUMARIS_AVX512
                      if (path == PixelPath::Widest) {
                          return removeTransparency
                                     ? NormaliseRowsWidest<true>(from, fromStride, to, toStride, width, height)
                                     : NormaliseRowsWidest<false>(from, fromStride, to, toStride, width, height);
                      }
#endif
#ifdef LUMARIS_AVX2
                      if (path == PixelPath::Wide) {
                          return removeTransparency
                                     ? NormaliseRowsWide<true>(from, fromStride, to, toStride, width, height)
                                     : NormaliseRowsWide<false>(from, fromStride, to, toStride, width, height);
                      }
#endif
                      return removeTransparency
                                 ? NormaliseRows<NormaliseRow<true>>(from, fromStride, to, toStride, width, height)
                                 : NormaliseRows<NormaliseRow<false>>(from, fromStride, to, toStride, width, height);
                  });
}

}  // namespace lumaris
