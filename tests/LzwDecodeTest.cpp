// The decoder on each path of vector instructions, called directly: sound
// streams give their indices' colours, damaged ones stop where the check
// stops with the same outcome, a full table keeps its strings, and long
// strings and codes defined by their own use agree with plain prefix decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "GifWriter.h"
#include "Lzw.h"
#include "PixelPaths.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace lumaris::test;

// What LzwDecode gave, and the pixels it wrote.
struct Decoded {
    lumaris::LzwOutcome Outcome;
    std::vector<lumaris::TColor32> Pixels;
};

// LzwDecode into memory laid out as a bitmap's: the lead in front, the
// pixels, the slack. It is marked first, so that writes in front of the room
// the palette takes show.
Decoded DecodeAsIntoBitmap(const std::uint8_t* lzw, std::size_t size, int minCodeSize,
                           const std::vector<lumaris::TColor32>& palette, std::size_t pixels,
                           lumaris::PixelPath path) {
    constexpr lumaris::TColor32 Mark = 0x5A5A5A5A;
    constexpr std::size_t Lead = lumaris::TBitmap32::Lead;
    std::vector<lumaris::TColor32> memory(Lead + pixels + lumaris::TBitmap32::Slack, Mark);
    lumaris::TColor32* const output = memory.data() + Lead;
    Decoded decoded;
    decoded.Outcome = lumaris::LzwDecode({lzw, size, minCodeSize}, palette.data(), output, pixels, path);
    decoded.Pixels.assign(output, output + decoded.Outcome.Pixels);
    const std::size_t paletteRoom = std::size_t(1) << minCodeSize;
    EXPECT_EQ(std::count(memory.begin(), memory.begin() + std::ptrdiff_t(Lead - paletteRoom), Mark),
              std::ptrdiff_t(Lead - paletteRoom))
        << "written in front of the palette's room";
    return decoded;
}

// Whether the wide path decodes a frame of this many pixels from this much
// data as one of long strings, which it copies another way.
bool LongStringsFrame(std::size_t pixels, std::size_t size) {
    return pixels >= lumaris::LzwLongStringsPerByte * size;
}

// The frame sizes on both sides of that choice for the data's size.
std::vector<std::size_t> FramesAroundTheChoice(std::size_t size) {
    return {lumaris::LzwLongStringsPerByte * size - 1, lumaris::LzwLongStringsPerByte * size};
}

// Each test of the decoder runs on every path of vector instructions, called
// directly, skipped where the processor lacks it.
class LzwDecodePath : public ::testing::TestWithParam<lumaris::PixelPath> {
protected:
    void SetUp() override {
        if (!lumaris::PixelPathAvailable(GetParam())) GTEST_SKIP() << "path not on this processor";
    }
    Decoded Decode(const std::uint8_t* lzw, std::size_t size, int minCodeSize,
                   const std::vector<lumaris::TColor32>& palette, std::size_t pixels) {
        (LongStringsFrame(pixels, size) ? longStringFrames_ : otherFrames_) += 1;
        return DecodeAsIntoBitmap(lzw, size, minCodeSize, palette, pixels, GetParam());
    }
    // Decodes a frame of this many pixels and compares it with the check: the
    // same outcome and pixel count; for a sound stream also a valid frame of
    // the indices' colours, up to the frame's end or the indices'.
    template <typename Index>
    void ExpectDecodesAsChecked(const Bytes& lzw, std::size_t size, int minCodeSize,
                                const std::vector<lumaris::TColor32>& palette, const std::vector<Index>& indices,
                                std::size_t pixels, bool sound = true) {
        const Decoded decoded = Decode(lzw.data(), size, minCodeSize, palette, pixels);
        const lumaris::LzwOutcome checked = lumaris::LzwCheck({lzw.data(), size, minCodeSize}, pixels);
        ASSERT_EQ(decoded.Outcome.Valid, checked.Valid);
        ASSERT_EQ(decoded.Outcome.Pixels, checked.Pixels);
        if (!sound) return;
        ASSERT_TRUE(decoded.Outcome.Valid);
        ASSERT_EQ(decoded.Outcome.Pixels, std::min(pixels, indices.size()));
        for (std::size_t p = 0; p < decoded.Outcome.Pixels; ++p) {
            ASSERT_EQ(decoded.Pixels[p], palette[indices[p]]) << "pixel " << p;
        }
    }
    // Both ways of copying of the wide path were taken.
    void ExpectBothWaysTaken() const {
        EXPECT_GT(longStringFrames_, 0);
        EXPECT_GT(otherFrames_, 0);
    }

private:
    int longStringFrames_ = 0;
    int otherFrames_ = 0;
};

std::string PathName(const ::testing::TestParamInfo<lumaris::PixelPath>& info) {
    switch (info.param) {
        case lumaris::PixelPath::Narrow: return "Narrow";
        case lumaris::PixelPath::Wide: return "Wide";
        case lumaris::PixelPath::Widest: return "Widest";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Paths, LzwDecodePath,
                         ::testing::Values(lumaris::PixelPath::Narrow, lumaris::PixelPath::Wide,
                                           lumaris::PixelPath::Widest),
                         PathName);

// Colours that tell every index of a minimum code size of 8 apart.
std::vector<lumaris::TColor32> TestPalette() {
    std::vector<lumaris::TColor32> palette(1u << 8);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = lumaris::Color32(std::uint8_t(i), 7, std::uint8_t(~i));
    return palette;
}

TEST_P(LzwDecodePath, GivesTheEncodedColoursAndStopsWhereTheCheckStops) {
    // Sound streams decode to their indices' colours; damaged ones end with
    // the same outcome and pixel count as the check, for frames smaller and
    // larger than the data.
    std::mt19937 random(11);
    const std::vector<lumaris::TColor32> palette = TestPalette();
    for (int minCodeSize = 2; minCodeSize <= 8; ++minCodeSize) {
        for (int round = 0; round < 100; ++round) {
            std::vector<std::uint8_t> indices(1 + std::size_t(random() % 20000));
            const unsigned runColours = 1 + random() % (1u << minCodeSize);
            // Runs of repeated indices make long strings, random ones short strings.
            for (std::size_t p = 0; p < indices.size(); ++p) {
                indices[p] = random() % 4 == 0 || p == 0 ? std::uint8_t(random() % runColours) : indices[p - 1];
            }
            Bytes lzw = LzwEncode(indices, minCodeSize);
            const bool damaged = round % 2 == 1;
            if (damaged) lzw[random() % lzw.size()] = std::uint8_t(random());
            const std::size_t size = lzw.size();
            lzw.resize(size + lumaris::LzwInputPadding, 0);
            std::vector<std::size_t> frames = {1, indices.size() / 3, indices.size(), indices.size() + 50};
            for (std::size_t pixels : FramesAroundTheChoice(size)) frames.push_back(pixels);
            for (std::size_t pixels : frames) {
                SCOPED_TRACE("min code size " + std::to_string(minCodeSize) + ", round " + std::to_string(round) +
                             ", " + std::to_string(pixels) + " pixels");
                ExpectDecodesAsChecked(lzw, size, minCodeSize, palette, indices, pixels, !damaged);
            }
        }
    }
    ExpectBothWaysTaken();
}

TEST_P(LzwDecodePath, AFullTableKeepsItsStringsUntilTheClearCode) {
    // Minimum code size 8: 3839 literals fill the table, entry 258 + j being
    // literal j's index and literal j + 1's. The 12-bit codes after it name
    // such strings and add nothing, until a clear starts a new table with a
    // literal. Frames that end in each part, and in the middle of a string.
    std::vector<unsigned> literals;
    for (unsigned i = 0; i < 3839; ++i) literals.push_back((i * 7 + i / 256) % 256);
    std::vector<Code> codes = LiteralCodes(8, literals, NeverClear, false);
    std::vector<unsigned> indices = literals;
    for (unsigned j : {0u, 3837u, 1000u, 1000u, 5u}) {
        codes.push_back({258 + j, 12});
        indices.push_back(literals[j]);
        indices.push_back(literals[j + 1]);
    }
    codes.push_back({256, 12});  // clear
    codes.push_back({77, 9});
    indices.push_back(77);
    codes.push_back({257, 9});  // end
    Bytes lzw = PackCodes(codes);
    const std::size_t size = lzw.size();
    lzw.resize(size + lumaris::LzwInputPadding, 0);

    const std::vector<lumaris::TColor32> palette = TestPalette();
    std::vector<std::size_t> frames = {3839, 3840, 3841, indices.size() - 3, indices.size() - 2, indices.size() - 1,
                                       indices.size(), indices.size() + 5};
    for (std::size_t pixels : FramesAroundTheChoice(size)) frames.push_back(pixels);
    for (std::size_t pixels : frames) {
        SCOPED_TRACE(std::to_string(pixels) + " pixels");
        ExpectDecodesAsChecked(lzw, size, 8, palette, indices, pixels);
    }
    ExpectBothWaysTaken();
}

TEST_P(LzwDecodePath, LongStringsAndDefinedCodesAgreeWithPrefixDecoding) {
    // Code streams no encoder writes, chosen to make long strings: runs of
    // codes that each name the entry they define (the previous string and its
    // own first index, again and again), codes naming the entries just added,
    // and earlier entries and literals, until the table is full; then codes
    // that name its longest strings, with no clear code. Decoded the plain way
    // here (every entry kept as its own string), the strings of lengths on
    // both sides of every copy step the decoder takes must come out the same,
    // and frames that end inside them too.
    std::mt19937 random(5);
    const std::vector<lumaris::TColor32> palette = TestPalette();
    constexpr int MinCodeSize = 2;
    for (int round = 0; round < 6; ++round) {
        std::vector<std::vector<std::uint8_t>> strings;
        for (unsigned literal = 0; literal < 4; ++literal) strings.push_back({std::uint8_t(literal)});
        strings.resize(6);  // clear and end
        std::vector<Code> codes = {{4, 3}};
        std::vector<std::uint8_t> indices;
        int width = 3;
        unsigned previous = random() % 4;
        codes.push_back({previous, width});
        indices.push_back(std::uint8_t(previous));
        const int fullTableCodes = 200;
        for (int left = fullTableCodes; left > 0;) {
            const unsigned next = unsigned(strings.size());
            const bool full = next == 4096;
            unsigned code;
            const unsigned pick = random() % 32;
            if (full) {
                code = 4095 - random() % 64;
                --left;
            } else if (pick < 20) {
                code = next;  // the entry being defined
            } else if (pick < 28 && next > 6) {
                code = next - 1 - random() % std::min(next - 6, 3u);
            } else if (pick < 31 && next > 6) {
                code = 6 + random() % (next - 6);
            } else {
                code = random() % 4;
            }
            std::vector<std::uint8_t> string = code == next ? strings[previous] : strings[code];
            if (code == next) string.push_back(strings[previous][0]);
            codes.push_back({code, width});
            indices.insert(indices.end(), string.begin(), string.end());
            if (!full) {
                std::vector<std::uint8_t> entry = strings[previous];
                entry.push_back(string[0]);
                strings.push_back(std::move(entry));
                if (strings.size() == (std::size_t(1) << width) && width < 12) ++width;
            }
            previous = code;
        }
        codes.push_back({5, width});  // end
        Bytes lzw = PackCodes(codes);
        const std::size_t size = lzw.size();
        lzw.resize(size + lumaris::LzwInputPadding, 0);

        std::size_t longest = 0;
        for (const auto& string : strings) longest = std::max(longest, string.size());
        ASSERT_GT(longest, 64u) << "round " << round << ": no long strings to copy";
        std::vector<std::size_t> frames = {indices.size(), indices.size() - 1, indices.size() + 40};
        for (int cut = 0; cut < 12; ++cut) frames.push_back(1 + random() % indices.size());
        for (std::size_t pixels : FramesAroundTheChoice(size)) frames.push_back(pixels);
        for (std::size_t pixels : frames) {
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(pixels) + " pixels");
            ExpectDecodesAsChecked(lzw, size, MinCodeSize, palette, indices, pixels);
        }
    }
    ExpectBothWaysTaken();
}

// A short code stream, what the run must end with on a frame of Pixels
// pixels, and the indices it writes.
struct RuleCase {
    const char* Name;
    int MinCodeSize;
    std::vector<Code> Codes;
    std::size_t Pixels;
    bool Valid;
    std::vector<unsigned> Indices;
    std::size_t KeepBytes = SIZE_MAX;  // the data ends after at most this many bytes
};

TEST_P(LzwDecodePath, EachRuleOfTheCodeTableEndsTheRunAsItShould) {
    // Streams written code by code, each showing one of the table's rules,
    // with the outcome and the pixels worked out by hand; the check and the
    // load's fast check must agree with each outcome too. Minimum code size 2:
    // clear 4, end 5, the first entry 6; codes of 3 bits until entry 7 is
    // added, then of 4.
    const Code Clear{4, 3}, End{5, 3};
    const std::vector<RuleCase> cases = {
        {"literals up to the end code", 2, {Clear, {1, 3}, {2, 3}, End, {3, 3}}, 10, true, {1, 2}},
        {"the code being defined: the previous string and its own first index", 2,
         {Clear, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, 10, true, {1, 1, 1, 1, 1, 1}},
        {"entries of earlier strings", 2, {Clear, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {5, 4}}, 10, true,
         {1, 2, 1, 2, 2, 1}},
        {"a code past the table keeps the pixels before it", 2, {Clear, {1, 3}, {7, 3}, End}, 10, false, {1}},
        {"a code past the table after the width grows", 2, {Clear, {1, 3}, {2, 3}, {3, 3}, {15, 4}, End}, 10, false,
         {1, 2, 3}},
        {"a frame full before a code past the table", 2, {Clear, {1, 3}, {2, 3}, {3, 3}, {15, 4}}, 3, true,
         {1, 2, 3}},
        {"a frame full in the middle of a string", 2, {Clear, {1, 3}, {2, 3}, {6, 3}, {15, 4}}, 3, true, {1, 2, 1}},
        {"a frame full in the middle of the code being defined", 2, {Clear, {1, 3}, {6, 3}, {3, 3}}, 2, true, {1, 1}},
        {"a first code past the literals", 2, {Clear, {6, 3}, {1, 3}, End}, 10, false, {}},
        {"the end code first", 2, {Clear, End, {1, 3}}, 10, true, {}},
        {"clear codes in a row before the first literal", 2, {Clear, Clear, Clear, {3, 3}, End}, 10, true, {3}},
        {"a clear code starts a table whose first code must be a literal", 2,
         {Clear, {1, 3}, {2, 3}, Clear, {6, 3}, End}, 10, false, {1, 2}},
        {"a clear code starts a table of literals again", 2, {Clear, {1, 3}, {2, 3}, Clear, {2, 3}, {6, 3}, End}, 10,
         true, {1, 2, 2, 2, 2}},
        {"data that ends within a code", 2, {Clear, {1, 3}, {2, 3}}, 10, true, {1}, 1},
        {"no data at all", 2, {}, 10, true, {}},
        {"a minimum code size of 1 widens right after the first code", 1,
         {{2, 2}, {1, 2}, {0, 3}, {4, 3}, {3, 3}}, 10, true, {1, 0, 1, 0}},
    };
    const std::vector<lumaris::TColor32> palette = TestPalette();
    for (const RuleCase& rule : cases) {
        SCOPED_TRACE(rule.Name);
        Bytes lzw = PackCodes(rule.Codes);
        const std::size_t size = std::min(rule.KeepBytes, lzw.size());
        lzw.resize(lzw.size() + lumaris::LzwInputPadding, 0);
        const Decoded decoded = Decode(lzw.data(), size, rule.MinCodeSize, palette, rule.Pixels);
        EXPECT_EQ(decoded.Outcome.Valid, rule.Valid);
        std::vector<lumaris::TColor32> expected;
        for (unsigned index : rule.Indices) expected.push_back(palette[index]);
        EXPECT_EQ(decoded.Pixels, expected);
        const lumaris::LzwStream stream{lzw.data(), size, rule.MinCodeSize};
        const lumaris::LzwOutcome checked = lumaris::LzwCheck(stream, rule.Pixels);
        EXPECT_EQ(checked.Valid, rule.Valid);
        EXPECT_EQ(checked.Pixels, rule.Indices.size());
        EXPECT_EQ(lumaris::LzwAccepts(stream, rule.Pixels), rule.Valid);
    }
}

}  // namespace
