// The fixtures' GIF writer and its LZW encoder against bytes worked out by
// hand, so that the fixtures built with them mean what they say.
#include <gtest/gtest.h>

#include <vector>

#include "GifWriter.h"

namespace lumaris::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GifWriter, CodesArePackedLeastSignificantBitFirst) {
    // 4, 1, 6, 5 at 3 bits: 100 001 110 101 from bit 0 on.
    EXPECT_EQ(PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}}), (Bytes{0x8C, 0x0B}));
    // A 12-bit code across three bytes, after a 9-bit one.
    EXPECT_EQ(PackCodes({{0x100, 9}, {0xABC, 12}}), (Bytes{0x00, 0x79, 0x15}));
}

TEST(GifWriter, LiteralCodesKeepTheirWidth) {
    // Minimum code size 2: clear 4, end 5; two literals, then a clear again.
    const std::vector<Code> codes = LiteralCodes(2, {1, 2, 3});
    const std::vector<std::pair<unsigned, int>> expected = {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {5, 3}};
    ASSERT_EQ(codes.size(), expected.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i].Value, expected[i].first) << i;
        EXPECT_EQ(codes[i].Width, expected[i].second) << i;
    }
}

TEST(GifWriter, LiteralCodesWidenLikeTheDecoder) {
    // Minimum code size 1: after the first literal the next code is 4 and needs 3 bits.
    const std::vector<Code> small = LiteralCodes(1, {1, 0}, NeverClear);
    ASSERT_EQ(small.size(), 4u);
    EXPECT_EQ(small[1].Width, 2);
    EXPECT_EQ(small[2].Width, 3);
    EXPECT_EQ(small[3].Width, 3);  // end code
    // Minimum code size 8: the 256th code after the clear is the first of 10 bits.
    const std::vector<Code> large = LiteralCodes(8, std::vector<unsigned>(300, 7), NeverClear);
    EXPECT_EQ(large[255].Width, 9);
    EXPECT_EQ(large[256].Width, 10);
    EXPECT_EQ(large.back().Width, 10);
}

TEST(GifWriter, LzwEncodeMakesStringsAndWidensLikeTheDecoder) {
    // Minimum code size 2, four pixels of index 1: clear 4, 1, then 6 for the
    // string "1 1" it defined, 1 again; the entries defined so far reach 8, so
    // the end code 5 takes 4 bits. 100 001 110 001 0101 from bit 0 on.
    EXPECT_EQ(LzwEncode({1, 1, 1, 1}, 2), (Bytes{0x8C, 0x53}));
    // No pixels: a clear and the end code.
    EXPECT_EQ(LzwEncode({}, 2), (Bytes{0x2C}));
}

TEST(GifWriter, InterlacedOrderStoresRowsInFourPasses) {
    // Ten rows of one pixel, each holding its row number.
    EXPECT_EQ(InterlacedOrder(1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), (Bytes{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

TEST(GifWriter, HeaderScreenTableImageAndTrailer) {
    GifWriter gif;
    gif.Header("GIF89a").Screen(3, 2, {Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}});
    gif.GraphicControl(2, 10).Image(1, 0, 3, 2, {}, true).Data(2, {0xAA}).Trailer();
    const Bytes expected = {
        'G', 'I', 'F', '8', '9', 'a',
        0x03, 0x00, 0x02, 0x00, 0xF1, 0x00, 0x00,                    // screen, global table of 4
        1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,                           // padded with black
        0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x02, 0x00,               // graphic control
        0x2C, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x40,   // descriptor, interlaced
        0x02, 0x01, 0xAA, 0x00,                                       // image data
        0x3B,
    };
    EXPECT_EQ(gif.Bytes(), expected);
}

TEST(GifWriter, EncodeGifWritesThePlan) {
    GifPlan plan;
    plan.ScreenWidth = 1;
    plan.ScreenHeight = 1;
    GifFramePlan frame = SolidFrame(1, 1, 1);
    frame.LocalTable = {Rgb{1, 2, 3}, Rgb{4, 5, 6}};
    frame.TransparentIndex = 1;
    frame.DelayCentiseconds = 7;
    plan.Frames.push_back(frame);
    const Bytes expected = {
        'G', 'I', 'F', '8', '9', 'a',
        0x01, 0x00, 0x01, 0x00, 0x70, 0x00, 0x00,                    // screen, no global table
        0x21, 0xF9, 0x04, 0x01, 0x07, 0x00, 0x01, 0x00,               // graphic control
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80,   // descriptor, local table of 2
        1, 2, 3, 4, 5, 6,
        0x02, 0x02, 0x4C, 0x01, 0x00,                                 // minimum code size 2: clear, 1, end
        0x3B,
    };
    EXPECT_EQ(EncodeGif(plan), expected);
}

TEST(GifWriter, DataIsSplitIntoSubBlocks) {
    GifWriter gif;
    gif.Data(2, Bytes(300, 0x11));
    ASSERT_EQ(gif.Size(), 1u + 1 + 255 + 1 + 45 + 1);
    EXPECT_EQ(gif.Bytes()[1], 255);
    EXPECT_EQ(gif.Bytes()[257], 45);
    EXPECT_EQ(gif.Bytes().back(), 0);
}

}  // namespace
}  // namespace lumaris::test
