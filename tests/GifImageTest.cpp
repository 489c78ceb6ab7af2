// The GIF decoder on tiny files built in each test: which blocks make frames,
// the colours of their pixels, damaged data and the LZW code stream.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Batch.h"
#include "Errors.h"
#include "GifImage.h"
#include "GifWriter.h"
#include "InputFile.h"
#include "Lzw.h"
#include "PlatformForTests.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

constexpr Rgb Red{255, 0, 0};
constexpr Rgb Green{0, 255, 0};
constexpr Rgb Blue{0, 0, 255};
constexpr Rgb White{255, 255, 255};
constexpr TColor32 OpaqueBlack = 0xFF000000;

const std::vector<Rgb> FourColours = {Red, Green, Blue, White};

TGIFImage Load(const std::vector<std::uint8_t>& bytes) {
    TGIFImage gif;
    gif.LoadFromBytes(bytes, "test.gif");
    return gif;
}

std::vector<TColor32> FramePixelsOf(const TGIFImage& gif, std::size_t index) {
    TBitmap32 bitmap;
    gif.AssignFrame(index, bitmap);
    return std::vector<TColor32>(bitmap.Bits(), bitmap.Bits() + bitmap.PixelCount());
}

std::vector<TColor32> ColoursOf(const std::vector<Rgb>& table, const std::vector<unsigned>& indices) {
    std::vector<TColor32> colours;
    for (unsigned index : indices) colours.push_back(Opaque(table[index]));
    return colours;
}

// The message of the EGIFException that loading raises, or "" when none is raised.
std::string LoadError(const std::vector<std::uint8_t>& bytes) {
    try {
        Load(bytes);
    } catch (const EGIFException& error) {
        return error.what();
    }
    return "";
}

// A 2 x 2 image at (0, 0) with pixels 0, 1, 2, 3 of the global table.
void AddSmallImage(GifWriter& gif) {
    gif.Image(0, 0, 2, 2).Pixels(2, {0, 1, 2, 3});
}

// Header, a 2 x 2 screen and the four-colour global table.
GifWriter Start() {
    GifWriter gif;
    gif.Header("GIF89a").Screen(2, 2, FourColours);
    return gif;
}

// A whole GIF of the one small image, on disk.
void SaveSmallGif(const std::filesystem::path& path) {
    GifWriter gif = Start();
    AddSmallImage(gif);
    gif.Trailer().SaveToFile(path.string());
}

// Which blocks make frames.

struct FrameShape {
    bool HasPixels;
    int Width;
    int Height;
};

struct FrameRuleCase {
    const char* Name;
    std::function<void(GifWriter&)> Blocks;  // written after Start()
    std::vector<FrameShape> Frames;
    // What the load got past, as the run reports it; "" for an undamaged file.
    std::string Damage = "";
};

class FrameRules : public ::testing::TestWithParam<FrameRuleCase> {};

TEST_P(FrameRules, GiveTheseFrames) {
    GifWriter gif = Start();
    GetParam().Blocks(gif);
    TGIFImage image = Load(gif.Bytes());
    const std::vector<FrameShape>& expected = GetParam().Frames;
    ASSERT_EQ(image.Images().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(image.Images()[i].HasPixels, expected[i].HasPixels);
        EXPECT_EQ(image.Images()[i].Width, expected[i].Width);
        EXPECT_EQ(image.Images()[i].Height, expected[i].Height);
        TBitmap32 bitmap;
        image.AssignFrame(i, bitmap);
        EXPECT_EQ(bitmap.Width(), expected[i].HasPixels ? expected[i].Width : 0);
        EXPECT_EQ(bitmap.Height(), expected[i].HasPixels ? expected[i].Height : 0);
    }
    EXPECT_EQ(DamageReport(image.Damage()), GetParam().Damage);
    EXPECT_EQ(image.Damage().Any(), !GetParam().Damage.empty());
}

// Codes of a 2 x 2 image whose second code lies past the table: after the
// clear and one literal the next free code is 6, and 7 lies beyond it.
const std::vector<Code> CodePastTable = {{4, 3}, {0, 3}, {7, 3}, {5, 3}};
// The first code after a clear refers to the table, which is still empty.
const std::vector<Code> TableCodeFirst = {{4, 3}, {6, 3}, {5, 3}};

const FrameRuleCase FrameRuleCases[] = {
    {"ImageAlone", [](GifWriter& g) { AddSmallImage(g); g.Trailer(); }, {{true, 2, 2}}},
    {"ExtensionsAndImageAreOneFrame",
     [](GifWriter& g) { g.GraphicControl(1).Comment("hello"); AddSmallImage(g); g.Trailer(); },
     {{true, 2, 2}}},
    {"TwoImages",
     [](GifWriter& g) { AddSmallImage(g); g.Image(0, 0, 1, 3).Pixels(2, {1, 1, 1}).Trailer(); },
     {{true, 2, 2}, {true, 1, 3}}},
    {"NoImage", [](GifWriter& g) { g.Trailer(); }, {}},
    {"ExtensionsBeforeTrailerAreAFrameWithoutPixels",
     [](GifWriter& g) { g.Comment("only this"); g.Trailer(); }, {{false, 0, 0}}},
    {"TrailingExtensionsAfterTheLastImage",
     [](GifWriter& g) {
         AddSmallImage(g);
         g.Extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)}).GraphicControl().Trailer();
     },
     {{true, 2, 2}, {false, 0, 0}}},
    {"RejectedDataWithoutExtensionsIsDropped",
     [](GifWriter& g) { AddSmallImage(g); g.Image(0, 0, 2, 2).Codes(2, CodePastTable).Trailer(); },
     {{true, 2, 2}},
     "frame 2's pixel data rejected"},
    {"RejectedDataAfterExtensionsIsAFrameWithoutPixels",
     [](GifWriter& g) { g.GraphicControl(); g.Image(0, 0, 2, 2).Codes(2, CodePastTable); AddSmallImage(g); g.Trailer(); },
     {{false, 2, 2}, {true, 2, 2}}},
    {"TableCodeBeforeAnyLiteralIsRejected",
     [](GifWriter& g) { g.Comment("x").Image(0, 0, 2, 2).Codes(2, TableCodeFirst).Trailer(); },
     {{false, 2, 2}}},
    {"MinimumCodeSize0IsRejected",
     [](GifWriter& g) { g.Comment("x").Image(0, 0, 2, 2).Data(0, {0x01, 0x02}); AddSmallImage(g); g.Trailer(); },
     {{false, 2, 2}, {true, 2, 2}},
     "frame 1's pixel data rejected"},
    {"MinimumCodeSize12IsRejected",
     [](GifWriter& g) { g.Image(0, 0, 2, 2).Data(12, {0x00, 0x10}).Comment("x"); AddSmallImage(g); g.Trailer(); },
     {{true, 2, 2}},
     "frame 1's pixel data rejected"},
    {"UnknownBlockEndsTheFile",
     [](GifWriter& g) { AddSmallImage(g); g.Byte(0x99); AddSmallImage(g); g.Trailer(); }, {{true, 2, 2}},
     // The screen and its table take 25 bytes, the small image 16.
     "byte 0x99 at 41, after frame 1, read as the end"},
    {"MissingTrailerAtABlockBoundary", [](GifWriter& g) { g.Comment("a"); AddSmallImage(g); }, {{true, 2, 2}},
     "the file ends after frame 1, without its trailer"},
    {"MissingTrailerAfterExtensions", [](GifWriter& g) { AddSmallImage(g); g.Comment("a"); }, {{true, 2, 2}, {false, 0, 0}},
     "the file ends after frame 1, without its trailer"},
    {"NothingAfterTheScreen", [](GifWriter&) {}, {}, "the file ends before the first frame, without its trailer"},
    {"CutInsideAnExtensionEndsBeforeIt",
     [](GifWriter& g) { AddSmallImage(g); g.Raw({0x21, 0xFE, 0x05, 'a', 'b'}); }, {{true, 2, 2}},
     "the file ends inside an extension after frame 1"},
    {"CutInsidePixelData",
     [](GifWriter& g) { AddSmallImage(g); g.Image(0, 0, 2, 2).Raw({0x02, 0x03, 0x8C}); }, {{true, 2, 2}, {true, 2, 2}},
     "the file ends inside frame 2's pixel data"},
    {"CutBeforeTheCodeSize", [](GifWriter& g) { g.Image(0, 0, 2, 2); }, {{true, 2, 2}},
     "the file ends inside frame 1's pixel data"},
    // 25 bytes of screen, 15 of each rejected image, 16 of the small one.
    {"RejectedFramesThenAStrayByte",
     [](GifWriter& g) {
         g.Image(0, 0, 2, 2).Codes(2, CodePastTable);
         AddSmallImage(g);
         g.Image(0, 0, 2, 2).Codes(2, TableCodeFirst).Byte(0x00);
     },
     {{true, 2, 2}},
     "pixel data rejected in 2 frames, the first frame 1; byte 0x00 at 71, after frame 3, read as the end"},
    {"JunkAfterTheTrailerIsIgnored",
     [](GifWriter& g) { AddSmallImage(g); g.Trailer(); AddSmallImage(g); g.Raw({0x00, 0xFF}); }, {{true, 2, 2}}},
    {"ZeroSizedImage", [](GifWriter& g) { g.Image(0, 0, 0, 0).Pixels(2, {}).Trailer(); }, {{true, 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Decoder, FrameRules, ::testing::ValuesIn(FrameRuleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every frame judged: the frames after extensions whose data the check
// refuses count as rejected too, numbered as the file counts its images,
// those the load dropped included.
TEST(DamageOfEveryFrame, CountsTheFramesTheLoadLeftUnchecked) {
    struct Row {
        const char* Name;
        std::function<void(GifWriter&)> Blocks;  // written after Start()
        std::string AtLoad;
        std::string EveryFrame;
    };
    const Row rows[] = {
        {"AFrameAfterExtensions",
         [](GifWriter& g) { AddSmallImage(g); g.GraphicControl().Image(0, 0, 2, 2).Codes(2, CodePastTable).Trailer(); },
         "", "frame 2's pixel data rejected"},
        {"AfterADroppedImage",
         [](GifWriter& g) {
             g.Image(0, 0, 2, 2).Codes(2, CodePastTable);
             AddSmallImage(g);
             g.Comment("x").Image(0, 0, 2, 2).Codes(2, TableCodeFirst);
             g.Comment("y").Image(0, 0, 2, 2).Codes(2, CodePastTable).Trailer();
         },
         "frame 1's pixel data rejected", "pixel data rejected in 3 frames, the first frame 1"},
        {"BeforeTheLoadsFirst",
         [](GifWriter& g) {
             g.Comment("x").Image(0, 0, 2, 2).Codes(2, TableCodeFirst);
             g.Image(0, 0, 2, 2).Codes(2, CodePastTable).Trailer();
         },
         "frame 2's pixel data rejected", "pixel data rejected in 2 frames, the first frame 1"},
        {"SoundFramesAfterExtensions",
         [](GifWriter& g) { g.GraphicControl(); AddSmallImage(g); g.Comment("x"); AddSmallImage(g); g.Trailer(); }, "",
         ""},
    };
    for (const Row& row : rows) {
        GifWriter gif = Start();
        row.Blocks(gif);
        const TGIFImage image = Load(gif.Bytes());
        EXPECT_EQ(DamageReport(image.Damage()), row.AtLoad) << row.Name;
        EXPECT_EQ(DamageReport(image.DamageOfEveryFrame()), row.EveryFrame) << row.Name;
    }
}

// An image after extensions is a frame whatever its data, so the load leaves
// its data unchecked and the frame list or the decode finds the answer. Each
// stream goes in front of a sound 2 x 2 image alone, after a graphic control
// and after a comment; the answers must be the ones of the load's check,
// which LzwCheck gives: a frame alone is dropped when rejected, any frame
// rejected has no pixels and assigns an empty bitmap, and the frames after it
// keep their places.

struct UncheckedCase {
    const char* Name;
    std::uint16_t Width;
    std::uint16_t Height;
    std::uint8_t MinCodeSize;
    std::vector<std::uint8_t> Data;
    // Bytes cut off the file's end right after the data's terminator: 0 keeps
    // the whole file, k > 0 cuts inside the data (the terminator and k - 1
    // data bytes), and then nothing follows.
    std::size_t CutBytes;
    bool Accepted;  // what the load's check says of the data that is left
};

enum class InFront { Nothing, GraphicControl, Comment };

std::vector<std::uint8_t> UncheckedCaseFile(const UncheckedCase& row, InFront inFront) {
    GifWriter gif = Start();
    if (inFront == InFront::GraphicControl) gif.GraphicControl();
    if (inFront == InFront::Comment) gif.Comment("x");
    gif.Image(0, 0, row.Width, row.Height).Data(row.MinCodeSize, row.Data);
    if (row.CutBytes > 0) return gif.Truncated(gif.Size() - row.CutBytes);
    AddSmallImage(gif);
    gif.Trailer();
    return gif.Bytes();
}

// The load's check on the data the decoder sees, with the reader's padding.
bool LoadCheckAccepts(const UncheckedCase& row) {
    if (row.MinCodeSize < LzwMinCodeSizeLow || row.MinCodeSize > LzwMinCodeSizeHigh) return false;
    const std::size_t size = row.Data.size() - (row.CutBytes > 0 ? row.CutBytes - 1 : 0);
    std::vector<std::uint8_t> data(row.Data.begin(), row.Data.begin() + std::ptrdiff_t(size));
    data.resize(size + LzwInputPadding, 0);
    return LzwCheck({data.data(), size, row.MinCodeSize}, std::size_t(row.Width) * row.Height).Valid;
}

class UncheckedData : public ::testing::TestWithParam<UncheckedCase> {};

TEST_P(UncheckedData, GivesTheAnswersOfTheLoadsCheck) {
    const UncheckedCase& row = GetParam();
    ASSERT_EQ(LoadCheckAccepts(row), row.Accepted) << "the row's expectation disagrees with LzwCheck";
    std::vector<TColor32> reference;  // the frame's pixels, from the first file that keeps them
    for (InFront inFront : {InFront::Nothing, InFront::GraphicControl, InFront::Comment}) {
        SCOPED_TRACE("in front: " + std::to_string(int(inFront)));
        const TGIFImage image = Load(UncheckedCaseFile(row, inFront));
        const bool kept = inFront != InFront::Nothing || row.Accepted;
        const std::size_t after = row.CutBytes > 0 ? 0 : 1;
        ASSERT_EQ(image.Images().size(), (kept ? 1u : 0u) + after);
        if (after > 0) {
            const std::size_t last = image.Images().size() - 1;
            EXPECT_TRUE(image.Images()[last].HasPixels);
            EXPECT_EQ(FramePixelsOf(image, last), ColoursOf(FourColours, {0, 1, 2, 3}));
        }
        if (!kept) continue;

        // Asked before and after a decode, into a new bitmap and into one
        // whose memory is large enough already.
        EXPECT_EQ(image.Images()[0].HasPixels, row.Accepted);
        TBitmap32 fresh;
        image.AssignFrame(0, fresh);
        TBitmap32 roomy;
        roomy.SetSize(300, 300);
        image.AssignFrame(0, roomy);
        EXPECT_EQ(image.Images()[0].HasPixels, row.Accepted);
        EXPECT_EQ(image.Images()[0].DataSize == 0, !row.Accepted || row.Data.empty());
        for (const TBitmap32* bitmap : {&fresh, &roomy}) {
            EXPECT_EQ(bitmap->Width(), row.Accepted ? row.Width : 0);
            EXPECT_EQ(bitmap->Height(), row.Accepted ? row.Height : 0);
        }
        if (!row.Accepted) continue;
        const std::vector<TColor32> pixels(fresh.Bits(), fresh.Bits() + fresh.PixelCount());
        EXPECT_EQ(std::vector<TColor32>(roomy.Bits(), roomy.Bits() + roomy.PixelCount()), pixels);
        if (reference.empty()) reference = pixels;
        EXPECT_EQ(pixels, reference);
    }
}

// Codes of minimum code size 2 are 3 bits wide until code 8 is added: clear
// is 4, end 5, the first free code 6.
const std::vector<std::uint8_t> SoundTwelve =
    LzwEncode({0, 1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0}, 2);
const std::vector<std::uint8_t> LongSound = [] {
    std::vector<std::uint8_t> indices(200);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = std::uint8_t(i * 7 / 5 % 4);
    return LzwEncode(indices, 2);
}();
// A clear and literal codes for 6 pixels (3 bits wide, then 4 once code 7 is
// added), then code 15 while the next free code is 11, then the end code.
const std::vector<std::uint8_t> LateCodePastTable = [] {
    std::vector<Code> codes = LiteralCodes(2, {0, 1, 2, 3, 0, 1}, NeverClear, false);
    codes.push_back({15, 4});
    codes.push_back({5, 4});
    return PackCodes(codes);
}();

const UncheckedCase UncheckedCases[] = {
    {"Sound", 4, 3, 2, SoundTwelve, 0, true},
    {"SoundCutInsideTheData", 4, 3, 2, SoundTwelve, 3, true},
    {"LongSoundCutInsideTheData", 20, 10, 2, LongSound, 20, true},
    {"LargerFrameThanTheData", 200, 200, 2, SoundTwelve, 0, true},
    {"SoundWithoutEndCode", 2, 2, 2, PackCodes(LiteralCodes(2, {3, 2, 1, 0}, ClearToKeepWidth, false)), 0, true},
    {"EndCodeOnly", 2, 2, 2, PackCodes({{4, 3}, {5, 3}}), 0, true},
    {"NoData", 2, 2, 2, {}, 0, true},
    {"CodePastTheTable", 2, 2, 2, PackCodes({{4, 3}, {0, 3}, {7, 3}, {5, 3}}), 0, false},
    {"CodePastTheTableInALargeFrame", 250, 250, 2, PackCodes({{4, 3}, {0, 3}, {7, 3}, {5, 3}}), 0, false},
    {"CodePastTheTableAfterTheFrameIsFull", 1, 1, 2, PackCodes({{4, 3}, {0, 3}, {7, 3}, {5, 3}}), 0, true},
    {"LateCodePastTheTable", 3, 3, 2, LateCodePastTable, 0, false},
    {"LateCodePastTheTableCutOffBeforeIt", 3, 3, 2, LateCodePastTable, 3, true},
    {"LateCodePastTheTableInAFileCutAtTheDatasEnd", 3, 3, 2, LateCodePastTable, 1, false},
    {"TableCodeBeforeAnyLiteral", 2, 2, 2, PackCodes({{4, 3}, {6, 3}, {5, 3}}), 0, false},
    {"CodePastTheTableInAnEmptyFrame", 0, 2, 2, PackCodes({{4, 3}, {0, 3}, {7, 3}, {5, 3}}), 0, true},
    {"MinimumCodeSize0", 2, 2, 0, {0x01, 0x02}, 0, false},
    {"MinimumCodeSize12", 2, 2, 12, {0x00, 0x10}, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Decoder, UncheckedData, ::testing::ValuesIn(UncheckedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Colours.

TEST(DecoderColours, LocalTableElseGlobal) {
    GifWriter gif = Start();
    gif.Frame(2, 1, {Blue, White}, {1, 0});     // own table
    gif.Image(0, 0, 2, 1).Pixels(2, {1, 0});    // the global one
    gif.Trailer();
    TGIFImage image = Load(gif.Bytes());
    ASSERT_EQ(image.Images().size(), 2u);
    EXPECT_EQ(FramePixelsOf(image, 0), (std::vector<TColor32>{Opaque(White), Opaque(Blue)}));
    EXPECT_EQ(FramePixelsOf(image, 1), (std::vector<TColor32>{Opaque(Green), Opaque(Red)}));
}

TEST(DecoderColours, TransparentIndexKeepsItsTableColour) {
    GifWriter gif = Start();
    gif.GraphicControl(2);
    AddSmallImage(gif);
    gif.Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), ColoursOf(FourColours, {0, 1, 2, 3}));
}

TEST(DecoderColours, IndexPastTheTableIsOpaqueBlack) {
    GifWriter gif;
    gif.Header().Screen(4, 1, {Red, Green});  // two entries; the codes reach four
    gif.Image(0, 0, 4, 1).Pixels(2, {0, 1, 2, 3}).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0),
              (std::vector<TColor32>{Opaque(Red), Opaque(Green), OpaqueBlack, OpaqueBlack}));
}

TEST(DecoderColours, NoTableAtAllIsOpaqueBlack) {
    GifWriter gif;
    gif.Header().Screen(2, 1);  // no global table
    gif.Image(0, 0, 2, 1).Pixels(2, {0, 3}).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), (std::vector<TColor32>{OpaqueBlack, OpaqueBlack}));
}

TEST(DecoderColours, EveryPixelIsOpaqueAndFramesAreNotComposited) {
    GifWriter gif;
    gif.Header().Screen(4, 4, FourColours);
    gif.GraphicControl(0).Image(1, 1, 1, 2).Pixels(2, {0, 3});  // offset and transparent
    gif.Image(2, 0, 1, 1).Pixels(2, {1});
    gif.Trailer();
    TGIFImage image = Load(gif.Bytes());
    EXPECT_EQ(FramePixelsOf(image, 0), (std::vector<TColor32>{Opaque(Red), Opaque(White)}));
    EXPECT_EQ(FramePixelsOf(image, 1), (std::vector<TColor32>{Opaque(Green)}));
}

// Which graphic control gives a frame its transparent index, seen in the fill
// of pixels the data does not reach: every image below is 2 x 2 with data for
// two pixels, 1 and 2, then the end code.

struct GraphicControlCase {
    const char* Name;
    std::function<void(GifWriter&)> Blocks;  // written after Start()
    std::vector<std::vector<unsigned>> Frames;
};

void AddHalfImage(GifWriter& gif) {
    gif.Image(0, 0, 2, 2).Pixels(2, {1, 2});
}

class GraphicControlOfAFrame : public ::testing::TestWithParam<GraphicControlCase> {};

TEST_P(GraphicControlOfAFrame, GivesTheFillItsTransparentIndex) {
    GifWriter gif = Start();
    GetParam().Blocks(gif);
    gif.Trailer();
    TGIFImage image = Load(gif.Bytes());
    ASSERT_EQ(image.Images().size(), GetParam().Frames.size());
    for (std::size_t i = 0; i < GetParam().Frames.size(); ++i) {
        EXPECT_EQ(FramePixelsOf(image, i), ColoursOf(FourColours, GetParam().Frames[i])) << "frame " << i;
    }
}

const GraphicControlCase GraphicControlCases[] = {
    {"IsNotCarriedToTheNextImage",
     [](GifWriter& g) { g.GraphicControl(3); AddHalfImage(g); AddHalfImage(g); },
     {{1, 2, 3, 3}, {1, 2, 0, 0}}},
    {"EachImageHasItsOwn",
     [](GifWriter& g) { g.GraphicControl(3); AddHalfImage(g); g.GraphicControl(2); AddHalfImage(g); },
     {{1, 2, 3, 3}, {1, 2, 2, 2}}},
    {"TheLastBeforeTheImageCounts",
     [](GifWriter& g) { g.GraphicControl(3).GraphicControl(2); AddHalfImage(g); }, {{1, 2, 2, 2}}},
    {"OneWithoutTransparencyClearsAnEarlierOne",
     [](GifWriter& g) { g.GraphicControl(3).GraphicControl(); AddHalfImage(g); }, {{1, 2, 0, 0}}},
    {"OtherExtensionsMayFollowIt",
     [](GifWriter& g) {
         g.GraphicControl(3).Comment("between").Extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)});
         AddHalfImage(g);
     },
     {{1, 2, 3, 3}}},
    {"OneTooShortIsIgnored",
     [](GifWriter& g) { g.GraphicControl(3).Extension(0xF9, {std::string("\x01", 1)}); AddHalfImage(g); },
     {{1, 2, 3, 3}}},
};

INSTANTIATE_TEST_SUITE_P(Decoder, GraphicControlOfAFrame, ::testing::ValuesIn(GraphicControlCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Pixel data cut off.

struct CutCase {
    const char* Name;
    int TransparentIndex;
    // Bytes kept after the image descriptor: 0 keeps no minimum code size,
    // 1 only it, 2 also the sub-block's size, 3 the clear code and so on.
    std::size_t KeptDataBytes;
    std::size_t DecodedPixels;
};

class CutPixelData : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutPixelData, KeepsDecodedPixelsAndFillsTheRest) {
    // Minimum code size 7 reads 8-bit codes, one byte each, so the cut falls
    // between codes: clear, then one literal a pixel.
    const std::vector<unsigned> indices = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    GifWriter gif;
    gif.Header().Screen(4, 3, FourColours);
    if (GetParam().TransparentIndex >= 0) gif.GraphicControl(GetParam().TransparentIndex);
    gif.Image(0, 0, 4, 3);
    const std::size_t dataStart = gif.Size();
    gif.Pixels(7, indices).Trailer();

    TGIFImage image = Load(gif.Truncated(dataStart + GetParam().KeptDataBytes));
    ASSERT_EQ(image.Images().size(), 1u);
    ASSERT_TRUE(image.Images()[0].HasPixels);
    const unsigned fill = GetParam().TransparentIndex >= 0 ? unsigned(GetParam().TransparentIndex) : 0;
    std::vector<unsigned> expected = indices;
    for (std::size_t i = GetParam().DecodedPixels; i < expected.size(); ++i) expected[i] = fill;
    EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(FourColours, expected));
}

const CutCase CutCases[] = {
    {"AfterFivePixelsFillsIndex0", -1, 3 + 5, 5},
    {"AfterFivePixelsFillsTransparentIndex", 2, 3 + 5, 5},
    {"BeforeTheFirstPixel", 3, 3, 0},
    {"InsideTheSubBlockSize", -1, 1, 0},
    {"BeforeTheMinimumCodeSize", 1, 0, 0},
    {"AfterTheLastPixelWithoutEndCode", -1, 3 + 12, 12},
};

INSTANTIATE_TEST_SUITE_P(Decoder, CutPixelData, ::testing::ValuesIn(CutCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CutPixelData, FramesBeforeTheCutKeepTheirPixels) {
    GifWriter gif = Start();
    AddSmallImage(gif);
    gif.Image(0, 0, 2, 2);
    const std::size_t dataStart = gif.Size();
    gif.Pixels(7, {3, 3, 3, 3}).Trailer();
    TGIFImage image = Load(gif.Truncated(dataStart + 3 + 1));
    ASSERT_EQ(image.Images().size(), 2u);
    EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(FourColours, {0, 1, 2, 3}));
    EXPECT_EQ(FramePixelsOf(image, 1), ColoursOf(FourColours, {3, 0, 0, 0}));
}

// A cut anywhere in data of several full sub-blocks (inside one, at a length
// byte, between two) keeps every data byte before it: the frame decodes as
// the same bytes written whole do, alone and after a graphic control.
TEST(CutPixelData, AnywhereInFullSubBlocksKeepsTheBytesBeforeIt) {
    std::vector<unsigned> indices(40 * 20);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = unsigned(i * 5 / 3 % 4);
    // 8-bit codes, one byte each: 800 literals and the clears between them.
    const std::vector<std::uint8_t> codes = PackCodes(LiteralCodes(7, indices));
    ASSERT_GT(codes.size(), 3 * 255u);
    for (bool control : {false, true}) {
        SCOPED_TRACE(control ? "after a graphic control" : "alone");
        GifWriter whole = Start();
        if (control) whole.GraphicControl();
        whole.Image(0, 0, 40, 20);
        const std::size_t dataStart = whole.Size() + 1;  // after the minimum code size
        whole.Data(7, codes).Trailer();
        for (std::size_t offset = 0; offset < codes.size() + codes.size() / 255 + 1; ++offset) {
            SCOPED_TRACE("cut " + std::to_string(offset) + " bytes into the sub-blocks");
            // A full sub-block takes 256 bytes, its length byte first.
            const std::size_t kept = offset - (offset + 255) / 256;
            GifWriter same = Start();
            if (control) same.GraphicControl();
            same.Image(0, 0, 40, 20).Data(7, std::vector<std::uint8_t>(codes.begin(), codes.begin() + std::ptrdiff_t(kept)));
            same.Trailer();
            const TGIFImage cut = Load(whole.Truncated(dataStart + offset));
            ASSERT_EQ(cut.Images().size(), 1u);
            ASSERT_EQ(cut.Images()[0].DataSize, kept);
            EXPECT_EQ(FramePixelsOf(cut, 0), FramePixelsOf(Load(same.Bytes()), 0));
        }
    }
}

// Interlaced images.

class Interlaced : public ::testing::TestWithParam<int> {};

TEST_P(Interlaced, RowsComeOutInDisplayOrder) {
    const int height = GetParam();
    // Row y's pixels carry index y; the file stores rows 0, 8, 16 ... then
    // 4, 12 ... then 2, 6 ... then 1, 3 ...
    std::vector<Rgb> table;
    for (int y = 0; y < 128; ++y) table.push_back(Rgb{std::uint8_t(2 * y), std::uint8_t(y), 7});
    std::vector<unsigned> stored;
    const int starts[] = {0, 4, 2, 1};
    const int strides[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < height; y += strides[pass]) stored.insert(stored.end(), 3, unsigned(y));
    }
    GifWriter gif;
    gif.Header().Screen(3, std::uint16_t(height), table);
    gif.Image(0, 0, 3, std::uint16_t(height), {}, true).Pixels(7, stored).Trailer();

    std::vector<unsigned> display;
    for (int y = 0; y < height; ++y) display.insert(display.end(), 3, unsigned(y));
    TGIFImage image = Load(gif.Bytes());
    EXPECT_TRUE(image.Images()[0].Interlaced);
    EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(table, display));
}

INSTANTIATE_TEST_SUITE_P(Decoder, Interlaced, ::testing::Range(1, 18));
INSTANTIATE_TEST_SUITE_P(Taller, Interlaced, ::testing::Values(29, 64, 101));

// Signature and premature end.

struct SignatureCase {
    const char* Name;
    std::vector<std::uint8_t> Prefix;  // written before the header
    std::string Header;
    bool Accepted;
};

class Signature : public ::testing::TestWithParam<SignatureCase> {};

// The same from memory and from a file, whose head is judged before the rest is read.
TEST_P(Signature, IsFoundAtOffset0Or4) {
    GifWriter gif;
    gif.Raw(GetParam().Prefix).Header(GetParam().Header).Screen(2, 2, FourColours);
    AddSmallImage(gif);
    gif.Trailer();
    TempDir dir;
    WriteBytes(dir / "test.gif", gif.Bytes());
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from a file" : "from memory");
        TGIFImage image;
        const auto load = [&] {
            if (fromFile) {
                image.LoadFromFile(dir / "test.gif");
            } else {
                image.LoadFromBytes(gif.Bytes(), "test.gif");
            }
        };
        if (GetParam().Accepted) {
            load();
            ASSERT_EQ(image.Images().size(), 1u);
            EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(FourColours, {0, 1, 2, 3}));
        } else {
            EXPECT_THAT(load, ThrowsMessage<EGIFException>(StrEq("Invalid GIF signature")));
        }
    }
}

const SignatureCase SignatureCases[] = {
    {"Gif89a", {}, "GIF89a", true},
    {"Gif87a", {}, "GIF87a", true},
    {"LowerCase", {}, "gif89a", true},
    {"MixedCaseAnyVersion", {}, "gIf99z", true},
    {"AfterFourBytes", {0xDE, 0xAD, 0xBE, 0xEF}, "GIF89a", true},
    {"AfterFourBytesLowerCase", {0, 0, 0, 0}, "Gif89a", true},
    {"AfterTwoBytes", {0, 0}, "GIF89a", false},
    {"AfterFiveBytes", {0, 0, 0, 0, 0}, "GIF89a", false},
    {"NotGif", {}, "PNG89a", false},
    {"AlmostGif", {}, "GIT89a", false},
};

INSTANTIATE_TEST_SUITE_P(Decoder, Signature, ::testing::ValuesIn(SignatureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Signature, TooShortFilesAreNoGif) {
    EXPECT_EQ(LoadError({}), "Invalid GIF signature");
    EXPECT_EQ(LoadError({'G', 'I'}), "Invalid GIF signature");
}

class PrematureEnd : public ::testing::TestWithParam<std::size_t> {};

// A file with a global table of 4 entries and an image with a local table of 2,
// cut at each offset from just after the signature to inside the local table.
TEST_P(PrematureEnd, InHeaderColourTableOrImageDescriptor) {
    GifWriter gif = Start();
    gif.Image(0, 0, 2, 2, {Blue, White}).Pixels(2, {0, 1, 1, 0}).Trailer();
    EXPECT_EQ(LoadError(gif.Truncated(GetParam())), "Premature end of data");
}

// 0-5 header, 6-12 logical screen, 13-24 global table, 25-34 image
// descriptor, 35-40 local table. A cut at 25 falls between blocks and only
// ends the file; every other cut from 3 to 40 bytes is premature.
INSTANTIATE_TEST_SUITE_P(HeaderOrGlobalTable, PrematureEnd, ::testing::Range(std::size_t(3), std::size_t(25)));
INSTANTIATE_TEST_SUITE_P(ImageDescriptorOrLocalTable, PrematureEnd,
                         ::testing::Range(std::size_t(26), std::size_t(41)));

TEST(PrematureEnd, CutBetweenBlocksIsNoError) {
    GifWriter gif = Start();
    EXPECT_TRUE(Load(gif.Bytes()).Images().empty());
}

TEST(PrematureEnd, AfterTheFourBytePrefix) {
    GifWriter gif;
    gif.Raw({1, 2, 3, 4}).Header().Screen(2, 2);
    EXPECT_EQ(LoadError(gif.Truncated(4 + 12)), "Premature end of data");
}

// LZW.

TEST(Lzw, CodeDefinedByItsOwnUse) {
    // Clear, literal 1, then 6 and 7, each the code being defined at that
    // moment (the KwKwK case): 6 is "1 1", 7 is "1 1 1".
    const std::vector<Code> codes = {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}};
    GifWriter gif = Start();
    gif.Image(0, 0, 6, 1).Codes(2, codes).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), ColoursOf(FourColours, {1, 1, 1, 1, 1, 1}));
}

TEST(Lzw, RepeatedStringsUseTheTable) {
    // Clear, 0, 1, then 6 ("0 1") and 8 ("0 1 0", defined by its own use).
    const std::vector<Code> codes = {{4, 3}, {0, 3}, {1, 3}, {6, 3}, {8, 4}, {5, 4}};
    GifWriter gif = Start();
    gif.Image(0, 0, 7, 1).Codes(2, codes).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), ColoursOf(FourColours, {0, 1, 0, 1, 0, 1, 0}));
}

TEST(Lzw, StringCrossingTheFrameEndIsCut) {
    // Clear, 0, 1, then 6 ("0 1") twice: six pixels for a frame of five.
    const std::vector<Code> codes = {{4, 3}, {0, 3}, {1, 3}, {6, 3}, {6, 4}, {5, 4}};
    GifWriter gif = Start();
    gif.Image(0, 0, 5, 1).Codes(2, codes).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), ColoursOf(FourColours, {0, 1, 0, 1, 0}));
}

// 256 colours, each told apart by its red and green.
std::vector<Rgb> FullTable() {
    std::vector<Rgb> table;
    for (int i = 0; i < 256; ++i) table.push_back(Rgb{std::uint8_t(i), std::uint8_t(255 - i), 9});
    return table;
}

struct FullTableCase {
    const char* Name;
    std::size_t ClearEvery;
};

class LzwFullTable : public ::testing::TestWithParam<FullTableCase> {};

TEST_P(LzwFullTable, KeepsReadingTwelveBitCodes) {
    // 5000 literals with a minimum code size of 8: the table is full (4096
    // codes) after 3839 of them, and the encoder sends the next clear late
    // or never, so the codes after that stay at 12 bits.
    std::vector<unsigned> indices;
    for (unsigned i = 0; i < 5000; ++i) indices.push_back((i * 7 + i / 256) % 256);
    GifWriter gif;
    gif.Header().Screen(100, 50, FullTable());
    gif.Image(0, 0, 100, 50).Codes(8, LiteralCodes(8, indices, GetParam().ClearEvery)).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), ColoursOf(FullTable(), indices));
}

INSTANTIATE_TEST_SUITE_P(Decoder, LzwFullTable,
                         ::testing::Values(FullTableCase{"NoClear", NeverClear},
                                           FullTableCase{"DeferredClear", 4500},
                                           FullTableCase{"ClearRightWhenFull", 3839},
                                           FullTableCase{"ClearOneBeforeFull", 3838}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Lzw, MinimumCodeSize1) {
    const std::vector<unsigned> indices = {0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1};
    GifWriter gif;
    gif.Header().Screen(5, 3, {Red, Blue});
    gif.Image(0, 0, 5, 3).Pixels(1, indices).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), ColoursOf({Red, Blue}, indices));
}

TEST(Lzw, MinimumCodeSize11) {
    // Codes reach 2047; the table has 256 entries, the rest are opaque black.
    std::vector<unsigned> indices = {0, 255, 17, 2047, 256, 1000, 3};
    GifWriter gif;
    gif.Header().Screen(7, 1, FullTable());
    gif.Image(0, 0, 7, 1).Pixels(11, indices).Trailer();
    std::vector<TColor32> expected;
    for (unsigned index : indices) expected.push_back(index < 256 ? Opaque(FullTable()[index]) : OpaqueBlack);
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), expected);
}

TEST(Lzw, DataAfterTheFrameIsFullIsIgnored) {
    // Four literals fill the 2 x 2 frame; a code past the table and more
    // sub-blocks follow, without an end code.
    std::vector<Code> codes = LiteralCodes(2, {3, 2, 1, 0}, ClearToKeepWidth, false);
    codes.push_back({7, 3});
    codes.push_back({15, 4});
    std::vector<std::uint8_t> bytes = PackCodes(codes);
    bytes.insert(bytes.end(), 300, 0xFF);
    GifWriter gif = Start();
    gif.Image(0, 0, 2, 2).Data(2, bytes).Trailer();
    TGIFImage image = Load(gif.Bytes());
    ASSERT_EQ(image.Images().size(), 1u);
    EXPECT_TRUE(image.Images()[0].HasPixels);
    EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(FourColours, {3, 2, 1, 0}));
}

TEST(Lzw, EndCodeBeforeTheFrameIsFullFillsTheRest) {
    GifWriter gif = Start();
    gif.GraphicControl(3).Image(0, 0, 2, 2).Pixels(2, {1, 2}).Trailer();
    EXPECT_EQ(FramePixelsOf(Load(gif.Bytes()), 0), ColoursOf(FourColours, {1, 2, 3, 3}));
}

// Sub-blocks of one size, the frames alone (their data checked at load) or
// after a graphic control (checked when asked for). Frames are asked for out
// of order, each several times, through the list and the decode, and give the
// same pixels every time: each frame's data is joined once, and only its own.
struct SubBlockCase {
    std::size_t SubBlockSize;
    bool GraphicControl;
};

class SubBlocksOfAnySize : public ::testing::TestWithParam<SubBlockCase> {};

TEST_P(SubBlocksOfAnySize, JoinUpForFramesAskedForInAnyOrder) {
    // Three 40 x 30 frames of other patterns, literal codes: 1,200 codes of
    // about 3.5 bits, several sub-blocks of any of the sizes.
    std::vector<std::vector<unsigned>> frames(3);
    for (unsigned f = 0; f < frames.size(); ++f) {
        for (unsigned i = 0; i < 40 * 30; ++i) frames[f].push_back((i * (f + 1) + i / 7) % 4);
    }
    GifWriter gif = Start();
    for (const std::vector<unsigned>& indices : frames) {
        if (GetParam().GraphicControl) gif.GraphicControl();
        gif.Image(0, 0, 40, 30).Data(2, PackCodes(LiteralCodes(2, indices)), GetParam().SubBlockSize);
    }
    gif.Trailer();
    const TGIFImage image = Load(gif.Bytes());
    ASSERT_EQ(image.Images().size(), frames.size());
    for (std::size_t index : {2u, 0u, 2u, 1u, 0u, 1u}) {
        SCOPED_TRACE("frame " + std::to_string(index));
        EXPECT_TRUE(image.Images()[index].HasPixels);
        EXPECT_EQ(FramePixelsOf(image, index), ColoursOf(FourColours, frames[index]));
        EXPECT_TRUE(image.Images()[index].HasPixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Lzw, SubBlocksOfAnySize,
                         ::testing::Values(SubBlockCase{1, false}, SubBlockCase{1, true}, SubBlockCase{7, false},
                                           SubBlockCase{7, true}, SubBlockCase{254, true},
                                           SubBlockCase{255, false}, SubBlockCase{255, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.SubBlockSize) +
                                    (info.param.GraphicControl ? "AfterAGraphicControl" : "Alone");
                         });

// Files.

// A path that cannot be opened as a GIF file, and the system's text for it.
struct UnopenableCase {
    const char* Name;
    const char* Child;            // in the test's folder; "" for the folder itself
    std::string (*SystemText)();  // what the message ends in
};

class DecoderFileCannotBeOpened : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(DecoderFileCannotBeOpened, NamesItsPathWithTheSystemsText) {
    TempDir dir;
    const std::filesystem::path path = *GetParam().Child ? dir / GetParam().Child : dir.Path();
    TGIFImage image;
    EXPECT_THAT([&] { image.LoadFromFile(path); },
                ThrowsMessage<EFOpenError>(
                    StrEq("Cannot open file \"" + path.string() + "\". " + GetParam().SystemText())));
}

INSTANTIATE_TEST_SUITE_P(DecoderFile, DecoderFileCannotBeOpened,
                         ::testing::Values(UnopenableCase{"MissingFile", "missing.gif", MissingFileText},
                                           UnopenableCase{"Folder", "", FolderAsFileText}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DecoderFile, LoadsFromDisk) {
    TempDir dir;
    SaveSmallGif(dir / "small.gif");
    TGIFImage image;
    image.LoadFromFile(dir / "small.gif");
    EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(FourColours, {0, 1, 2, 3}));
}

// Loading again reads the file into the memory of the one before.

TEST(DecoderFile, ASmallerFileAfterALargerOneLoadsAsAlone) {
    TempDir dir;
    GifWriter large;
    large.Header("GIF89a").Screen(8, 8, FourColours);
    for (int i = 0; i < 4; ++i) large.Image(0, 0, 8, 8).Pixels(2, std::vector<unsigned>(64, unsigned(i)));
    large.Trailer().SaveToFile((dir / "large.gif").string());
    SaveSmallGif(dir / "small.gif");

    TGIFImage image;
    image.LoadFromFile(dir / "large.gif");
    EXPECT_EQ(image.Images().size(), 4u);
    image.LoadFromFile(dir / "small.gif");
    ASSERT_EQ(image.Images().size(), 1u);
    EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(FourColours, {0, 1, 2, 3}));
    image.LoadFromFile(dir / "large.gif");
    ASSERT_EQ(image.Images().size(), 4u);
    EXPECT_EQ(FramePixelsOf(image, 3), ColoursOf(FourColours, std::vector<unsigned>(64, 3)));
}

TEST(DecoderFile, AFileThatCannotBeReadLeavesNoFramesOfTheOneBefore) {
    TempDir dir;
    SaveSmallGif(dir / "small.gif");
    TGIFImage image;
    image.LoadFromFile(dir / "small.gif");
    EXPECT_THROW(image.LoadFromFile(dir / "missing.gif"), EFOpenError);
    EXPECT_TRUE(image.Images().empty());
    image.LoadFromFile(dir / "small.gif");
    EXPECT_EQ(FramePixelsOf(image, 0), ColoursOf(FourColours, {0, 1, 2, 3}));
}

// ReadWholeFile into a vector it is given: the file's bytes at its start,
// memory it has used again without zeroing, room for the spare bytes.

struct ReadIntoCase {
    const char* Name;
    std::size_t Held;  // elements the vector holds before, each 0xEE
    std::size_t FileSize;
    std::size_t Spare;
    bool SameMemory;  // the vector's memory is used again
};

class ReadIntoVector : public ::testing::TestWithParam<ReadIntoCase> {};

TEST_P(ReadIntoVector, PutsTheFileAtItsStart) {
    const ReadIntoCase& c = GetParam();
    TempDir dir;
    std::vector<std::uint8_t> file(c.FileSize);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = std::uint8_t(i * 7 + 1);
    WriteBytes(dir / "f.gif", file);
    std::vector<std::uint8_t> bytes(c.Held, 0xEE);
    const std::uint8_t* before = bytes.data();

    const std::size_t size = ReadWholeFile(dir / "f.gif", bytes, c.Spare);
    EXPECT_EQ(size, c.FileSize);
    ASSERT_GE(bytes.size(), c.FileSize + c.Spare);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)), file);
    EXPECT_EQ(bytes.data() == before, c.SameMemory);
    // What lay past the file's bytes and the byte that shows its end is left as it was.
    for (std::size_t i = c.FileSize + 1; i < c.Held; ++i) ASSERT_EQ(bytes[i], 0xEE) << i;
}

INSTANTIATE_TEST_SUITE_P(ReadWholeFile, ReadIntoVector,
                         ::testing::Values(ReadIntoCase{"IntoAnEmptyVector", 0, 1000, 8, false},
                                           ReadIntoCase{"IntoALargerVector", 5000, 1000, 8, true},
                                           ReadIntoCase{"IntoAVectorOfExactlyTheRoom", 1009, 1000, 8, true},
                                           ReadIntoCase{"IntoASmallerVector", 500, 1000, 8, false},
                                           ReadIntoCase{"AnEmptyFile", 100, 0, 0, true},
                                           ReadIntoCase{"LargerThanOneRead", 0, 300000, 8, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files read one after another into one vector: memory taken for a file has
// room for one twice its size, within the size limit, so that the larger
// files that follow take no new memory until one needs more than that.
TEST(ReadWholeFile, FilesOneAfterAnotherTakeNewMemoryOnlyPastTwiceTheFirst) {
    TempDir dir;
    struct Step {
        std::size_t FileSize;
        std::size_t Capacity;
        bool SameMemory;
    };
    // Room for a file is its size and the 8 spare bytes (the first of which
    // shows the file's end): 1,008 for the first, so memory for 2,016.
    const Step steps[] = {{1000, 2016, false}, {2008, 2016, true}, {500, 2016, true}, {2009, 4034, false},
                          {4026, 4034, true}};
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* before = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.FileSize);
        std::vector<std::uint8_t> file(step.FileSize);
        for (std::size_t i = 0; i < file.size(); ++i) file[i] = std::uint8_t(i * 3 + step.FileSize);
        WriteBytes(dir / "f.gif", file);
        const std::size_t size = ReadWholeFile(dir / "f.gif", bytes, 8);
        ASSERT_EQ(size, step.FileSize);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)), file);
        // New memory may happen to lie where the old did; memory kept always does.
        EXPECT_EQ(bytes.capacity(), step.Capacity);
        if (step.SameMemory) {
            EXPECT_EQ(bytes.data(), before);
        }
        before = bytes.data();
    }
}

TEST(ReadWholeFile, RoomForLaterFilesStaysWithinTheSizeLimit) {
    // Past half the limit the memory is the room of the largest file there
    // may be (the limit and the spare bytes), not twice the file's.
    TempDir dir;
    WriteBytes(dir / "f.gif", std::vector<std::uint8_t>(600, 0x11));
    std::vector<std::uint8_t> bytes;
    ReadWholeFile(dir / "f.gif", bytes, 8, 1000);
    EXPECT_EQ(bytes.capacity(), 1008u);
    // A file of exactly the limit then fits in the same memory.
    const std::uint8_t* before = bytes.data();
    WriteBytes(dir / "f.gif", std::vector<std::uint8_t>(1000, 0x22));
    EXPECT_EQ(ReadWholeFile(dir / "f.gif", bytes, 8, 1000), 1000u);
    EXPECT_EQ(bytes.data(), before);
}

TEST(ReadWholeFile, AFileReadAloneTakesOnlyItsOwnRoom) {
    TempDir dir;
    WriteBytes(dir / "f.gif", std::vector<std::uint8_t>(1000, 0x11));
    const std::vector<std::uint8_t> bytes = ReadWholeFile(dir / "f.gif", 8);
    EXPECT_EQ(bytes.size(), 1000u);
    EXPECT_GE(bytes.capacity(), 1008u);
    EXPECT_LE(bytes.capacity(), 1009u);
}

TEST(ReadWholeFile, AFileThatCannotBeOpenedLeavesTheVectorEmpty) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(100, 0xEE);
    EXPECT_THROW(ReadWholeFile(dir / "missing.gif", bytes), EFOpenError);
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace lumaris::test
