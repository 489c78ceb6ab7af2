// Damaged and hostile GIF files: the load check agrees with the full run, and
// lumaris-convert ends every one of them with exit 0 or a message and exit 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Errors.h"
#include "Files.h"
#include "GifImage.h"
#include "GifWriter.h"
#include "Lzw.h"
#include "RunProgram.h"
#include "TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace lumaris::test;

// A folder of its own for each test, in memory where the system has a memory
// file system, since one test writes 62,500 files.
class HostileDir : public TempDir {
public:
    HostileDir() : TempDir(MemoryBase()) {}
};

// Runs lumaris-convert with one slot picked and the files going to exportDir.
RunOutcome Convert(const std::filesystem::path& gif, const std::filesystem::path& exportDir) {
    return RunProgram(LUMARIS_CONVERT, {"--quiet", "--export-dir", exportDir.string(), "1=" + gif.string()});
}

// Two colours: 0 the background grey, 1 red.
const std::vector<Rgb> TwoColours = {Rgb{0xAA, 0xAA, 0xAA}, Rgb{0xFF, 0x00, 0x00}};

// A GIF89a file with one image whose LZW data is given as it is: a logical
// screen of width x height with the two-colour global table, the image
// descriptor, minimum code size 2 and the data.
Bytes RawImageGif(int width, int height, const Bytes& lzw) {
    GifWriter gif;
    gif.Header("GIF89a").Screen(std::uint16_t(width), std::uint16_t(height), TwoColours);
    gif.Image(0, 0, std::uint16_t(width), std::uint16_t(height)).Data(2, lzw).Trailer();
    return gif.Bytes();
}

// A real stream of the code size, of up to 3,000 indices in runs of a random
// number of its colours, with up to three random bytes overwritten, and the
// indices it was made from. For a code size of 1, which no encoder writes, the
// stream is zero bytes of the same length.
struct DamagedStream {
    std::vector<std::uint8_t> Indices;
    Bytes Lzw;
};

DamagedStream MakeDamagedStream(std::mt19937& random, int minCodeSize) {
    std::vector<std::uint8_t> indices(std::size_t(random() % 3000));
    const unsigned runColours = 1 + random() % (1u << minCodeSize);
    for (auto& index : indices) index = std::uint8_t(random() % runColours);
    Bytes lzw = LzwEncode(indices, std::max(minCodeSize, 2));
    if (minCodeSize == 1) lzw = Bytes(lzw.size(), 0);
    for (int flips = int(random() % 4); flips > 0 && !lzw.empty(); --flips) {
        lzw[random() % lzw.size()] = std::uint8_t(random());
    }
    return DamagedStream{std::move(indices), std::move(lzw)};
}

TEST(LzwAccepts, AgreesWithTheFullCheckOnDamagedStreams) {
    // Real streams of several code sizes, each with random bytes overwritten,
    // checked against every frame size from empty to larger than the data.
    std::mt19937 random(7);
    int rejected = 0;
    for (int minCodeSize = 1; minCodeSize <= 8; ++minCodeSize) {
        for (int round = 0; round < 200; ++round) {
            auto [indices, lzw] = MakeDamagedStream(random, minCodeSize);
            const std::size_t size = lzw.size();
            lzw.resize(size + lumaris::LzwInputPadding, 0);
            for (std::size_t pixels : {std::size_t(0), std::size_t(1), indices.size() / 2, indices.size(),
                                       indices.size() * 3}) {
                const lumaris::LzwStream stream{lzw.data(), size, minCodeSize};
                const bool full = lumaris::LzwCheck(stream, pixels).Valid;
                ASSERT_EQ(lumaris::LzwAccepts(stream, pixels), full)
                    << "min code size " << minCodeSize << ", round " << round << ", " << pixels << " pixels";
                rejected += full ? 0 : 1;
            }
        }
    }
    EXPECT_GT(rejected, 100) << "too few damaged streams were rejected for the comparison to mean much";
}

TEST(UncheckedData, FramesAfterExtensionsGiveTheLoadChecksAnswersOnDamagedStreams) {
    // The load checks only an image without extensions in front; the others
    // are found out when asked for. Damaged streams of every code size, in a
    // file alone, after a graphic control and after a comment, each followed
    // by a sound frame: the frames kept, each one's pixels and what it
    // assigns are those of the full check.
    std::mt19937 random(5);
    int rejected = 0;
    for (int minCodeSize = 1; minCodeSize <= 8; ++minCodeSize) {
        for (int round = 0; round < 60; ++round) {
            auto [indices, lzw] = MakeDamagedStream(random, minCodeSize);
            const std::size_t sizes[] = {0, 1, indices.size() / 2, indices.size(), indices.size() * 3};
            const std::uint16_t width = std::uint16_t(std::min<std::size_t>(sizes[random() % 5], 65535));
            Bytes padded = lzw;
            padded.resize(lzw.size() + lumaris::LzwInputPadding, 0);
            const bool accepted = lumaris::LzwCheck({padded.data(), lzw.size(), minCodeSize}, width).Valid;
            rejected += accepted ? 0 : 1;

            std::vector<lumaris::TColor32> reference;
            for (int inFront = 0; inFront < 3; ++inFront) {
                SCOPED_TRACE("min code size " + std::to_string(minCodeSize) + ", round " + std::to_string(round) +
                             ", width " + std::to_string(width) + ", in front " + std::to_string(inFront));
                GifWriter gif;
                gif.Header().Screen(1, 1, TwoColours);
                if (inFront == 1) gif.GraphicControl();
                if (inFront == 2) gif.Comment("c");
                gif.Image(0, 0, width, 1).Data(std::uint8_t(minCodeSize), lzw);
                gif.Image(0, 0, 1, 1).Pixels(2, {1}).Trailer();
                lumaris::TGIFImage image;
                image.LoadFromBytes(gif.Bytes(), "damaged.gif");
                const bool kept = inFront > 0 || accepted;
                ASSERT_EQ(image.Images().size(), kept ? 2u : 1u);
                lumaris::TBitmap32 last;
                image.AssignFrame(image.Images().size() - 1, last);
                ASSERT_EQ(last.PixelCount(), 1u);
                EXPECT_EQ(last.Bits()[0], lumaris::Color32(0xFF, 0x00, 0x00));
                if (!kept) continue;
                ASSERT_EQ(image.Images()[0].HasPixels, accepted);
                lumaris::TBitmap32 fresh;
                image.AssignFrame(0, fresh);
                lumaris::TBitmap32 roomy;
                roomy.SetSize(9000, 1);
                image.AssignFrame(0, roomy);
                ASSERT_EQ(fresh.Width(), accepted ? width : 0);
                ASSERT_EQ(roomy.Width(), accepted ? width : 0);
                ASSERT_EQ(roomy.Height(), accepted ? 1 : 0);
                const std::vector<lumaris::TColor32> pixels(fresh.Bits(), fresh.Bits() + fresh.PixelCount());
                ASSERT_EQ(std::vector<lumaris::TColor32>(roomy.Bits(), roomy.Bits() + roomy.PixelCount()), pixels);
                if (!accepted) continue;
                if (reference.empty()) reference = pixels;
                ASSERT_EQ(pixels, reference);
            }
        }
    }
    EXPECT_GT(rejected, 50) << "too few damaged streams were rejected for the comparison to mean much";
}

TEST(LzwDecode, ACodePastTheTableEndsTheRun) {
    // Minimum code size 2: clear (4), literal 1, then 7 while the next free code is 6.
    // Codes of 3 bits, least significant first: 100 001 111 -> bytes 0xCC 0x01.
    Bytes lzw = {0xCC, 0x01};
    lzw.resize(lzw.size() + lumaris::LzwInputPadding, 0);
    const lumaris::LzwStream stream{lzw.data(), 2, 2};
    EXPECT_FALSE(lumaris::LzwCheck(stream, 4).Valid);
    EXPECT_FALSE(lumaris::LzwAccepts(stream, 4));
    // With a one-pixel frame the literal fills it before the bad code.
    EXPECT_TRUE(lumaris::LzwAccepts(stream, 1));
}

// Frames too large: every rule on a frame's size, in the decoder and through
// the program. The size is judged when a frame's pixels are asked for, once
// its data is accepted; the load takes the file whatever its frames' sizes.

// The decoder's file name for the frames loaded from bytes.
lumaris::TGIFImage LoadNamed(const Bytes& bytes) {
    lumaris::TGIFImage image;
    image.LoadFromBytes(bytes, "test.gif");
    return image;
}

// The message of assigning the frame at index to target; "" when none is raised.
std::string AssignError(const lumaris::TGIFImage& image, std::size_t index, lumaris::TBitmap32& target) {
    try {
        image.AssignFrame(index, target);
    } catch (const lumaris::EGIFException& error) {
        return error.what();
    }
    return "";
}

// Four colours for a 2 x 2 screen, and a 2 x 2 image with pixels 0, 1, 2, 3.
const std::vector<Rgb> FourColours = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{255, 255, 255}};

GifWriter StartSmallScreen() {
    GifWriter gif;
    gif.Header("GIF89a").Screen(2, 2, FourColours);
    return gif;
}

void AddSmallImage(GifWriter& gif) {
    gif.Image(0, 0, 2, 2).Pixels(2, {0, 1, 2, 3});
}

TEST(FrameSize, LargestAllowedFrameLoads) {
    GifWriter gif;
    gif.Header().Screen(1, 1, FourColours).Image(0, 0, 8192, 8192).Pixels(2, {1}).Trailer();
    lumaris::TGIFImage image = LoadNamed(gif.Bytes());
    ASSERT_EQ(image.Images().size(), 1u);
    EXPECT_EQ(image.Images()[0].Width, 8192);
}

struct HugeCase {
    std::uint16_t Width;
    std::uint16_t Height;
};

class HugeFrameInTheDecoder : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeFrameInTheDecoder, IsRefusedWithItsSize) {
    GifWriter gif = StartSmallScreen();
    AddSmallImage(gif);
    gif.Image(0, 0, GetParam().Width, GetParam().Height).Pixels(2, {1}).Trailer();
    const lumaris::TGIFImage image = LoadNamed(gif.Bytes());
    ASSERT_EQ(image.Images().size(), 2u);
    EXPECT_EQ(image.Images()[1].Width, GetParam().Width);
    EXPECT_TRUE(image.Images()[1].HasPixels);
    lumaris::TBitmap32 target;
    image.AssignFrame(0, target);
    const std::string message = AssignError(image, 1, target);
    const std::string size = std::to_string(GetParam().Width) + " x " + std::to_string(GetParam().Height);
    EXPECT_NE(message.find(size), std::string::npos) << message;
    EXPECT_NE(message.find("Frame 2"), std::string::npos) << message;
    EXPECT_NE(message.find("test.gif"), std::string::npos) << message;
    // The target keeps the frame it held.
    EXPECT_EQ(target.Width(), 2);
    EXPECT_EQ(target.Height(), 2);
}

INSTANTIATE_TEST_SUITE_P(HostileGif, HugeFrameInTheDecoder,
                         ::testing::Values(HugeCase{8192, 8193}, HugeCase{65535, 65535}, HugeCase{65535, 1025}));

TEST(FrameSize, RefusedFrameIsNamedByItsPlaceInTheFile) {
    // The first image's data is rejected (code size 12) and, with no extension
    // before it, dropped; the huge image is still the file's third, and the
    // second huge one, after a frame made only of extensions, its fifth.
    GifWriter gif = StartSmallScreen();
    gif.Image(0, 0, 1, 1).Data(12, {0x00});
    AddSmallImage(gif);
    gif.Image(0, 0, 65535, 65535).Pixels(2, {1});
    gif.Comment("c").Image(0, 0, 1, 1).Data(12, {0x00});
    gif.Image(0, 0, 9000, 9000).Pixels(2, {1}).Trailer();
    const lumaris::TGIFImage image = LoadNamed(gif.Bytes());
    ASSERT_EQ(image.Images().size(), 4u);
    lumaris::TBitmap32 target;
    const std::string third = AssignError(image, 1, target);
    EXPECT_NE(third.find("Frame 3 "), std::string::npos) << third;
    EXPECT_EQ(AssignError(image, 2, target), "");
    const std::string fifth = AssignError(image, 3, target);
    EXPECT_NE(fifth.find("Frame 5 "), std::string::npos) << fifth;
}

TEST(FrameSize, HugeFrameWhoseDataIsRejectedHasNoPixels) {
    // After a graphic control the frame is kept whatever its data: a code
    // past the table leaves it without pixels, and no size is judged.
    GifWriter gif = StartSmallScreen();
    gif.GraphicControl().Image(0, 0, 65535, 65535).Codes(2, {{4, 3}, {7, 3}}).Trailer();
    const lumaris::TGIFImage image = LoadNamed(gif.Bytes());
    ASSERT_EQ(image.Images().size(), 1u);
    EXPECT_FALSE(image.Images()[0].HasPixels);
    lumaris::TBitmap32 target;
    target.SetSize(3, 3);
    EXPECT_EQ(AssignError(image, 0, target), "");
    EXPECT_EQ(target.PixelCount(), 0u);
}

// A 65535 x 65535 frame whose data is a clear and an end code, the first of
// eight frames to be exported (file position 4).
struct HugeFrameCase {
    const char* Name;
    std::uint16_t ScreenSide;  // the logical screen's width and height
    bool LocalTable;           // the two colours in the frame's own table, else in the global one
};

class HugeFrame : public ::testing::TestWithParam<HugeFrameCase> {};

TEST_P(HugeFrame, IsRefusedBeforeAnythingIsWritten) {
    HostileDir dir;
    const std::vector<Rgb> none;
    const bool local = GetParam().LocalTable;
    GifWriter gif;
    gif.Header().Screen(GetParam().ScreenSide, GetParam().ScreenSide, local ? none : TwoColours);
    for (int i = 0; i < 8; ++i) {
        if (i == 4) {
            gif.Image(0, 0, 65535, 65535, local ? TwoColours : none).Pixels(2, {});
        } else {
            gif.Image(0, 0, 1, 1, TwoColours).Pixels(2, {1});
        }
    }
    gif.Trailer();
    WriteBytes(dir.Path() / "huge.gif", gif.Bytes());
    const RunOutcome result = Convert(dir.Path() / "huge.gif", dir.Path());
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("Frame 5 of "), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("65535 x 65535"), std::string::npos) << result.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "0_0.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "liste.txt"));
}

INSTANTIATE_TEST_SUITE_P(HostileGif, HugeFrame,
                         ::testing::Values(HugeFrameCase{"AsLargeAsTheScreen", 65535, false},
                                           HugeFrameCase{"OnAOnePixelScreen", 1, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files with a 20000 x 20000 frame that the run never decodes, through the
// program: each ends as its other frames make it end.
struct UndecodedHugeFrameCase {
    const char* Name;
    std::function<Bytes()> Gif;
    std::size_t Files;        // frame files written
    std::string Warning;      // what stderr holds besides, "" for nothing
};

// count frames of 1 x 1 in red, and a 20000 x 20000 one at place hugeAt with
// the given LZW codes.
Bytes WithHugeFrame(int count, int hugeAt, const std::vector<Code>& codes) {
    GifWriter gif;
    gif.Header().Screen(1, 1, TwoColours);
    for (int i = 0; i <= count; ++i) {
        if (i == hugeAt) gif.Image(0, 0, 20000, 20000).Codes(2, codes);
        if (i < count) gif.Image(0, 0, 1, 1).Pixels(2, {1});
    }
    return gif.Trailer().Bytes();
}

// Clear, literal 1, end; and clear, literal 1, then 7 while the next free code is 6.
const std::vector<Code> SoundCodes = {{4, 3}, {1, 3}, {5, 3}};
const std::vector<Code> CodePastTheTable = {{4, 3}, {1, 3}, {7, 3}};

class UndecodedHugeFrameInTheProgram : public ::testing::TestWithParam<UndecodedHugeFrameCase> {};

TEST_P(UndecodedHugeFrameInTheProgram, EndsAsTheOtherFramesMakeItEnd) {
    HostileDir dir;
    WriteBytes(dir.Path() / "huge.gif", GetParam().Gif());
    const RunOutcome result = Convert(dir.Path() / "huge.gif", dir.Path());
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(FolderNames(dir.Path()).size(), GetParam().Files + 2) << "besides huge.gif and liste.txt";
    if (GetParam().Warning.empty()) {
        EXPECT_EQ(result.Err, "");
    } else {
        EXPECT_NE(result.Err.find(GetParam().Warning), std::string::npos) << result.Err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HostileGif, UndecodedHugeFrameInTheProgram,
    ::testing::Values(
        UndecodedHugeFrameCase{"TheOnlyFrame", [] { return WithHugeFrame(0, 0, SoundCodes); }, 0,
                               "1 frame, fewer than 8: nothing exported"},
        // File position 15: block 7 of eight, never exported.
        UndecodedHugeFrameCase{"NeverExported", [] { return WithHugeFrame(15, 15, SoundCodes); }, 10, ""},
        // Rejected with no extension in front: dropped, and the sixteen
        // others are the file's frames.
        UndecodedHugeFrameCase{"DataRejected", [] { return WithHugeFrame(16, 4, CodePastTheTable); }, 10,
                               "16 frames: 5 blocks of 2 exported; damaged: frame 5's pixel data rejected"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HostileGif, AHundredThousandTinyFramesAreConverted) {
    HostileDir dir;
    GifPlan plan;
    plan.ScreenWidth = 1;
    plan.ScreenHeight = 1;
    plan.GlobalTable = TwoColours;
    plan.Frames.assign(100000, SolidFrame(1, 1, 1));
    WriteBytes(dir.Path() / "many.gif", EncodeGif(plan));
    const RunOutcome result = Convert(dir.Path() / "many.gif", dir.Path());
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // Five blocks of 12500 frames, each a 1 x 1 file.
    EXPECT_EQ(std::filesystem::file_size(dir.Path() / "4_12499.bmp"), 58u);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "0_12500.bmp"));
}

TEST(HostileGif, CodesThatExpandAsMuchAsLzwAllowsDecodeInFull) {
    // One colour over the whole frame: every code is the previous one's string
    // plus a pixel, the longest strings LZW can make, until the table is full.
    const int side = 2000;
    GifPlan plan;
    plan.ScreenWidth = side;
    plan.ScreenHeight = side;
    plan.GlobalTable = TwoColours;
    plan.Frames.push_back(SolidFrame(side, side, 1));
    lumaris::TGIFImage gif;
    gif.LoadFromBytes(EncodeGif(plan), "solid.gif");
    ASSERT_EQ(gif.Images().size(), 1u);
    lumaris::TBitmap32 frame;
    gif.AssignFrame(0, frame);
    ASSERT_EQ(frame.PixelCount(), std::size_t(side) * side);
    for (std::size_t p = 0; p < frame.PixelCount(); ++p) {
        ASSERT_EQ(frame.Bits()[p], lumaris::Color32(255, 0, 0)) << "pixel " << p;
    }
}

TEST(HostileGif, CodesPastTheTableRejectTheFrame) {
    HostileDir dir;
    // Eight 2 x 2 frames whose data is clear, literal 1, then code 7 while the
    // next free code is 6; the graphic control extension in front of each
    // keeps it as a frame without pixels, which has nothing to crop.
    GifPlan plan;
    plan.ScreenWidth = 2;
    plan.ScreenHeight = 2;
    plan.GlobalTable = TwoColours;
    plan.Frames.assign(8, SolidFrame(2, 2, 1));
    lumaris::TGIFImage sound;
    sound.LoadFromBytes(EncodeGif(plan), "sound.gif");
    ASSERT_EQ(sound.Images().size(), 8u);
    ASSERT_TRUE(sound.Images()[0].HasPixels);

    for (GifFramePlan& frame : plan.Frames) frame.RawCodes = PackCodes({{4, 3}, {1, 3}, {7, 3}});
    const Bytes bad = EncodeGif(plan);
    lumaris::TGIFImage rejected;
    rejected.LoadFromBytes(bad, "bad.gif");
    ASSERT_EQ(rejected.Images().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FALSE(rejected.Images()[i].HasPixels) << i;
        EXPECT_EQ(rejected.Images()[i].Width, 2) << i;
        lumaris::TBitmap32 frame;
        frame.SetSize(3, 3);
        rejected.AssignFrame(i, frame);
        EXPECT_EQ(frame.PixelCount(), 0u) << i;
    }

    // Without an extension in front, the rejected frame is dropped.
    lumaris::TGIFImage alone;
    alone.LoadFromBytes(RawImageGif(2, 2, PackCodes({{4, 3}, {1, 3}, {7, 3}})), "alone.gif");
    EXPECT_TRUE(alone.Images().empty());

    // The first exported frame (the fifth) has no pixels: the run stops there.
    WriteBytes(dir.Path() / "bad.gif", bad);
    const RunOutcome result = Convert(dir.Path() / "bad.gif", dir.Path());
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_NE(result.Err.find("Canvas does not allow drawing"), std::string::npos) << result.Err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "0_0.bmp"));
}

TEST(HostileGif, AFileCutAtEveryByteNeverCrashes) {
    // A small animation of eight interlaced and plain frames with local tables.
    GifPlan plan;
    plan.ScreenWidth = 12;
    plan.ScreenHeight = 10;
    plan.GlobalTable = TwoColours;
    for (int f = 0; f < 8; ++f) {
        GifFramePlan frame = SolidFrame(12, 10, 0);
        for (std::size_t p = 0; p < frame.Indices.size(); ++p) frame.Indices[p] = std::uint8_t((p * 7 + f) % 4);
        frame.LocalTable = {Rgb{0xAA, 0xAA, 0xAA}, Rgb{0x10, 0x20, 0x30}, Rgb{0xF0, 0xF0, 0xF0}, Rgb{0x00, 0xFF, 0x00}};
        frame.Interlaced = f % 2 == 1;
        frame.TransparentIndex = f % 3 == 0 ? 2 : -1;
        plan.Frames.push_back(std::move(frame));
    }
    const Bytes whole = EncodeGif(plan);
    HostileDir dir;
    int loaded = 0;
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        lumaris::TGIFImage gif;
        try {
            gif.LoadFromBytes(part, "cut.gif");
        } catch (const lumaris::EGIFException&) {
            continue;
        }
        ++loaded;
        lumaris::TBitmap32 frame;
        for (std::size_t i = 0; i < gif.Images().size(); ++i) gif.AssignFrame(i, frame);
        // Through the program too, for a sample of the cuts.
        if (cut % 37 == 0) {
            WriteBytes(dir.Path() / "cut.gif", part);
            const RunOutcome result = Convert(dir.Path() / "cut.gif", dir.Path());
            EXPECT_TRUE(result.ExitCode == 0 || (result.ExitCode == 1 && !result.Err.empty()))
                << "exit " << result.ExitCode << ": " << result.Err;
        }
    }
    EXPECT_GT(loaded, int(whole.size() / 2));
}

}  // namespace
