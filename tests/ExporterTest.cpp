// ExportAnimation: which frames become which files, the crop, both colour
// passes, the lines, the passes reported and how an export ends on errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Batch.h"
#include "Errors.h"
#include "Exporter.h"
#include "FrameList.h"
#include "GifWriter.h"
#include "SystemText.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

// The crop leaves out this grey at the edges of a frame, and where it lies inside the crop it is
// written as black. A frame of nothing else has no crop and ends the export.
constexpr Rgb Background{170, 170, 170};
// This grey is also written as black, but only after it has counted as content: at an edge it
// widens the crop, which Background does not.
constexpr Rgb SecondGrey{173, 173, 173};
// No channel is near either end of the range or equal to one of the greys, so neither colour pass
// changes this colour and tests can look for it unchanged in the files.
constexpr Rgb Content{50, 60, 70};
constexpr TColor32 Black = 0xFF000000;

class Exporter : public ::testing::Test {
protected:
    Exporter() : view(exportDir) { std::filesystem::create_directory(exportDir); }

    // The name is fixed, so a second call in the same test overwrites the first GIF. Export the
    // first one before saving the next.
    std::filesystem::path SaveGif(const std::vector<std::uint8_t>& bytes) {
        const std::filesystem::path path = dir / "anim.gif";
        WriteBytes(path, bytes);
        return path;
    }

    void Export(std::uint8_t slotBase, const std::filesystem::path& gif) {
        ExportAnimation(view, slotBase, DisplayPath(gif), exportDir, list, memory);
    }

    // The files in the export folder, by name.
    std::vector<std::string> Files() const { return FolderNames(exportDir); }

    TempDir dir;
    std::filesystem::path exportDir = dir / "Export";
    RecordingBatchView view;
    FrameList list;
    ExportMemory memory;  // kept from one export to the next, as a run keeps it
};

// count copies of one frame.
std::vector<FramePixels> Copies(std::size_t count, const FramePixels& frame) {
    return std::vector<FramePixels>(count, frame);
}

// Blocks.

struct BlockCase {
    // This becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from the other cases. The same goes for the other case tables.
    const char* Name;
    std::size_t FrameCount;
    std::uint8_t SlotBase;
    // The files written, in order, each with the file position of its frame.
    std::vector<std::pair<std::string, int>> Files;
};

// Exporter already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base and make the fixture ambiguous.
class Blocks : public Exporter, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Blocks, FivePassesOverFiveOfEightBlocks) {
    // Frame i is i + 1 pixels wide, so each file tells which frame it holds.
    std::vector<FramePixels> frames;
    for (std::size_t i = 0; i < GetParam().FrameCount; ++i) frames.push_back(Filled(int(i) + 1, 1, Content));
    const std::uint8_t slotBase = GetParam().SlotBase;
    Export(slotBase, SaveGif(SimpleAnimation(frames)));

    std::vector<std::string> expectedLines;
    std::vector<std::string> expectedFiles;
    for (const auto& [name, position] : GetParam().Files) {
        SCOPED_TRACE(name);
        const BmpImage image = ReadBmp(exportDir / (name + ".bmp"));
        EXPECT_EQ(image.Width, position + 1);
        std::string line = name;
        line[line.find('_')] = ':';
        expectedLines.insert(expectedLines.end(), {line, "CenterX:" + std::to_string((position + 1) / 2), "CenterY:0"});
        expectedFiles.push_back(name + ".bmp");
    }
    EXPECT_EQ(FrameLines(list), expectedLines);
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(Files(), expectedFiles);

    std::vector<std::string> expectedProgress;
    for (int k = 0; k < 5; ++k) {
        expectedProgress.push_back("PassDone " + std::to_string(slotBase / 5) + " " + std::to_string(k) + " " +
                                   std::to_string(slotBase + k));
    }
    EXPECT_EQ(view.CallsStartingWith("PassDone"), expectedProgress);
    // With fewer than eight frames the working image is not touched.
    if (GetParam().Files.empty()) {
        EXPECT_TRUE(view.Preview().Empty());
        EXPECT_TRUE(view.CallsStartingWith("FrameLoaded").empty());
    }
}

// With N = FrameCount / 8 rounded down, the five passes start at frames 4N, 0, 5N, N and 6N and
// take N frames each. For 16 frames N is 2 and the starts are 8, 0, 10, 2 and 12. Seventeen frames
// also give N = 2, so the last frame belongs to no block. The blocks at 2N, 3N and 7N are never
// written. The number before the underscore is SlotBase plus the pass, the one after it counts
// from 0 within the block.
const BlockCase BlockCases[] = {
    {"SevenFramesWriteNothing", 7, 0, {}},
    {"FifteenFrames", 15, 65, {{"65_0", 4}, {"66_0", 0}, {"67_0", 5}, {"68_0", 1}, {"69_0", 6}}},
    {"SixteenFrames",
     16,
     0,
     {{"0_0", 8}, {"0_1", 9}, {"1_0", 0}, {"1_1", 1}, {"2_0", 10}, {"2_1", 11}, {"3_0", 2}, {"3_1", 3}, {"4_0", 12},
      {"4_1", 13}}},
    {"SeventeenFrames",
     17,
     10,
     {{"10_0", 8}, {"10_1", 9}, {"11_0", 0}, {"11_1", 1}, {"12_0", 10}, {"12_1", 11}, {"13_0", 2}, {"13_1", 3},
      {"14_0", 12}, {"14_1", 13}}},
    {"TwentyFourFramesLastSlot",
     24,
     105,
     {{"105_0", 12}, {"105_1", 13}, {"105_2", 14}, {"106_0", 0}, {"106_1", 1}, {"106_2", 2}, {"107_0", 15},
      {"107_1", 16}, {"107_2", 17}, {"108_0", 3}, {"108_1", 4}, {"108_2", 5}, {"109_0", 18}, {"109_1", 19},
      {"109_2", 20}}},
};

INSTANTIATE_TEST_SUITE_P(Exporter, Blocks, ::testing::ValuesIn(BlockCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Exporter, CallsForEachFrameAndPass) {
    Export(20, SaveGif(SimpleAnimation(Copies(8, Filled(2, 2, Content)))));
    const std::vector<std::string> expected = {
        "SlotLoaded 4: 8 frames, 1 a block, 0 left over",
        "FrameLoaded slot 4 pass 0 index 20 frame 0", "RemoveTransparency", "ProcessMessages", "PassDone 4 0 20",
        "FrameLoaded slot 4 pass 1 index 21 frame 0", "RemoveTransparency", "ProcessMessages", "PassDone 4 1 21",
        "FrameLoaded slot 4 pass 2 index 22 frame 0", "RemoveTransparency", "ProcessMessages", "PassDone 4 2 22",
        "FrameLoaded slot 4 pass 3 index 23 frame 0", "RemoveTransparency", "ProcessMessages", "PassDone 4 3 23",
        "FrameLoaded slot 4 pass 4 index 24 frame 0", "RemoveTransparency", "ProcessMessages", "PassDone 4 4 24",
    };
    EXPECT_EQ(view.calls, expected);
}

TEST_F(Exporter, PreviewKeepsTheLastFrameAsLoaded) {
    std::vector<FramePixels> frames;
    for (int i = 0; i < 16; ++i) frames.push_back(Filled(i + 1, 2, i == 13 ? Background : Content));
    frames[13].Pixels[0] = Rgb{0, 0, 0};
    Export(0, SaveGif(SimpleAnimation(frames)));
    // Frame 13 (7N - 1) was the last one loaded, uncropped and not normalised.
    ASSERT_EQ(view.Preview().Width(), 14);
    ASSERT_EQ(view.Preview().Height(), 2);
    EXPECT_EQ(view.Preview().PixelS(0, 0), Black);
    EXPECT_EQ(view.Preview().PixelS(13, 1), Opaque(Background));
}

TEST_F(Exporter, FramesAtOtherPositionsGiveTheSameFiles) {
    const FramePixels frame{3, 2, {Content, Background, SecondGrey, Background, Rgb{1, 2, 3}, Background}};
    GifWriter moved;
    moved.Header().Screen(300, 300);
    for (int i = 0; i < 8; ++i) moved.PixelFrame(frame, std::uint16_t(40 * i), std::uint16_t(65000 - 7 * i));
    moved.Trailer();
    Export(0, SaveGif(SimpleAnimation(Copies(8, frame))));
    const std::vector<std::uint8_t> atOrigin = ReadBytes(exportDir / "2_0.bmp");
    const std::vector<std::string> linesAtOrigin = FrameLines(list);
    std::filesystem::remove_all(exportDir);
    std::filesystem::create_directory(exportDir);
    list = FrameList();
    Export(0, SaveGif(moved.Bytes()));
    EXPECT_EQ(ReadBytes(exportDir / "2_0.bmp"), atOrigin);
    EXPECT_EQ(FrameLines(list), linesAtOrigin);
}

// Crop.

struct Placed {
    int X;
    int Y;
    Rgb Colour;
};

struct CropCase {
    const char* Name;
    int Width;
    int Height;
    std::vector<Placed> Content;  // on a background of grey 170
    int CropWidth;
    int CropHeight;
    // These positions count from the crop's corner and not the frame's. In a crop that starts at
    // column 3, content from column 37 is expected at 34.
    std::vector<Placed> Kept;  // crop pixels that are not black
};

class Crop : public Exporter, public ::testing::WithParamInterface<CropCase> {};

TEST_P(Crop, IsTheBoundingBoxOfAllButTheBackground) {
    const CropCase& c = GetParam();
    FramePixels frame = Filled(c.Width, c.Height, Background);
    for (const Placed& p : c.Content) frame.Pixels[std::size_t(p.Y * c.Width + p.X)] = p.Colour;
    Export(0, SaveGif(SimpleAnimation(Copies(8, frame))));

    const BmpImage image = ReadBmp(exportDir / "0_0.bmp");
    ASSERT_EQ(image.Width, c.CropWidth);
    ASSERT_EQ(image.Height, c.CropHeight);
    for (int y = 0; y < c.CropHeight; ++y) {
        for (int x = 0; x < c.CropWidth; ++x) {
            TColor32 expected = Black;
            for (const Placed& p : c.Kept) {
                if (p.X == x && p.Y == y) expected = Opaque(p.Colour);
            }
            EXPECT_EQ(image.At(x, y), expected) << "at " << x << ", " << y;
        }
    }
    const std::vector<std::string> lines = FrameLines(list);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "CenterX:" + std::to_string(c.CropWidth / 2));
}

// Both edges belong to the box, so its size is last - first + 1. In LaterRowsWidenLeftAndRight the
// columns run from 3 to 49 and the rows from 1 to 4, giving 47 x 4, and content from column 20
// moves to 17. In SecondGreyAtTheEdgeWidensAndEndsBlack the second grey at 5, 3 stretches the box
// from 2, 1 to 4 x 3 although it is written black.
const CropCase CropCases[] = {
    {"OnePixel", 7, 5, {{4, 2, Content}}, 1, 1, {{0, 0, Content}}},
    {"PixelAtTheOrigin", 7, 5, {{0, 0, Content}}, 1, 1, {{0, 0, Content}}},
    {"PixelInTheLastCorner", 7, 5, {{6, 4, Content}}, 1, 1, {{0, 0, Content}}},
    {"ColumnsThreeToThirtySeven", 41, 3, {{3, 0, Content}, {37, 2, Content}}, 35, 3,
     {{0, 0, Content}, {34, 2, Content}}},
    {"SecondGreyAtTheEdgeWidensAndEndsBlack", 6, 4, {{2, 1, Content}, {5, 3, SecondGrey}}, 4, 3, {{0, 0, Content}}},
    {"AlmostBackgroundWidensAndKeepsItsColour", 5, 5, {{1, 1, Rgb{170, 170, 171}}, {3, 2, Content}}, 3, 2,
     {{0, 0, Rgb{170, 170, 171}}, {2, 1, Content}}},
    {"WholeFrame", 3, 2, {{0, 0, Content}, {2, 1, Content}, {1, 0, Background}}, 3, 2,
     {{0, 0, Content}, {2, 1, Content}}},
    // The search compares runs of 16 or 32 pixels: content on either side of a
    // run's edge, in rows that are shorter or longer than one run.
    {"LastPixelOfTheFirstRun", 16, 2, {{15, 1, Content}}, 1, 1, {{0, 0, Content}}},
    {"FirstPixelAfterAWholeRun", 17, 2, {{16, 0, Content}}, 1, 1, {{0, 0, Content}}},
    {"RowShorterThanARun", 15, 3, {{14, 1, Content}, {0, 2, Content}}, 15, 2, {{14, 0, Content}, {0, 1, Content}}},
    {"BothEdgesOfTheSecondRun", 40, 2, {{16, 0, Content}, {31, 1, Content}}, 16, 2,
     {{0, 0, Content}, {15, 1, Content}}},
    {"RightEdgeInTheLastPartRun", 37, 1, {{5, 0, Content}, {33, 0, Content}}, 29, 1,
     {{0, 0, Content}, {28, 0, Content}}},
    // Rows after the first with content widen the box only outside it.
    {"LaterRowsWidenLeftAndRight", 50, 5, {{20, 1, Content}, {25, 2, Content}, {3, 3, Content}, {49, 4, Content}}, 47,
     4, {{17, 0, Content}, {22, 1, Content}, {0, 2, Content}, {46, 3, Content}}},
    {"ContentOnlyInTheLastRow", 64, 4, {{48, 3, Content}, {47, 3, SecondGrey}}, 2, 1, {{1, 0, Content}}},
    {"RowsOfBackgroundBetweenContent", 33, 6, {{32, 0, Content}, {0, 5, Content}}, 33, 6,
     {{32, 0, Content}, {0, 5, Content}}},
};

INSTANTIATE_TEST_SUITE_P(Exporter, Crop, ::testing::ValuesIn(CropCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Colour passes.

struct ColourCase {
    // In must not be Background: a frame of only that colour has no crop and would throw instead
    // of giving a file to check.
    Rgb In;
    bool RemoveTransparency;
    Rgb Out;
};

// Several colours are tried with the option on and off, so the prefix is needed to keep the names
// unique.
std::string ColourCaseName(const ::testing::TestParamInfo<ColourCase>& info) {
    const ColourCase& c = info.param;
    return std::string(c.RemoveTransparency ? "Checked_" : "Unchecked_") + std::to_string(c.In.Red) + "_" +
           std::to_string(c.In.Green) + "_" + std::to_string(c.In.Blue);
}

class ColourPasses : public Exporter, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourPasses, ChangeOnlyTheseColours) {
    view.removeTransparency = GetParam().RemoveTransparency;
    Export(0, SaveGif(SimpleAnimation(Copies(8, Filled(1, 1, GetParam().In)))));
    const BmpImage image = ReadBmp(exportDir / "0_0.bmp");
    ASSERT_EQ(image.Pixels.size(), 1u);
    // The results for SecondGrey also fix the order of the passes. With the option on it ends at
    // (0, 0, 0) and not (8, 8, 8), so the option pass must run before the grey is turned black.
    EXPECT_EQ(image.Pixels[0], Opaque(GetParam().Out));
}

// The option pass compares each channel: all at most 7 become (8, 8, 8), all
// at least 248 become (247, 247, 247), and nothing else changes.
INSTANTIATE_TEST_SUITE_P(Exporter, ColourPasses,
                         ::testing::Values(ColourCase{{0, 0, 0}, true, {8, 8, 8}},
                                           ColourCase{{7, 7, 7}, true, {8, 8, 8}},
                                           ColourCase{{3, 7, 0}, true, {8, 8, 8}},
                                           ColourCase{{7, 8, 0}, true, {7, 8, 0}},
                                           ColourCase{{7, 7, 8}, true, {7, 7, 8}},
                                           ColourCase{{5, 250, 250}, true, {5, 250, 250}},
                                           ColourCase{{0, 0, 255}, true, {0, 0, 255}},
                                           ColourCase{{0, 128, 0}, true, {0, 128, 0}},
                                           ColourCase{{255, 0, 0}, true, {255, 0, 0}},
                                           ColourCase{{249, 0, 0}, true, {249, 0, 0}},
                                           ColourCase{{248, 249, 0}, true, {248, 249, 0}},
                                           ColourCase{{248, 0, 0}, true, {248, 0, 0}},
                                           ColourCase{{248, 248, 248}, true, {247, 247, 247}},
                                           ColourCase{{255, 255, 255}, true, {247, 247, 247}},
                                           ColourCase{{250, 255, 248}, true, {247, 247, 247}},
                                           ColourCase{{248, 248, 247}, true, {248, 248, 247}},
                                           ColourCase{{8, 8, 8}, true, {8, 8, 8}},
                                           ColourCase{{247, 247, 247}, true, {247, 247, 247}},
                                           ColourCase{{173, 173, 173}, true, {0, 0, 0}},
                                           ColourCase{{170, 170, 171}, true, {170, 170, 171}},
                                           ColourCase{{0, 0, 0}, false, {0, 0, 0}},
                                           ColourCase{{7, 7, 7}, false, {7, 7, 7}},
                                           ColourCase{{255, 255, 255}, false, {255, 255, 255}},
                                           ColourCase{{248, 248, 248}, false, {248, 248, 248}},
                                           ColourCase{{173, 173, 173}, false, {0, 0, 0}}),
                         ColourCaseName);

// Both passes at every place of a row: the pixels are done several at a time,
// so rows of many widths put each colour at every place of a group of pixels
// and in the rest after the last whole group.
struct RowCase {
    int Width;
    bool RemoveTransparency;
};

class ColoursAlongARow : public Exporter, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ColoursAlongARow, ChangeAsEachPixelAlone) {
    // Each colour with what it becomes, checked and unchecked.
    struct Change {
        Rgb In;
        Rgb Checked;
        Rgb Unchecked;
    };
    // The order matters: Content has to stay second from last, because the check below finds the
    // colour of both row ends at Kinds - 2. Add new colours further up.
    const Change changes[] = {
        {{0, 0, 0}, {8, 8, 8}, {0, 0, 0}},
        {{255, 255, 255}, {247, 247, 247}, {255, 255, 255}},
        {Background, {0, 0, 0}, {0, 0, 0}},
        {SecondGrey, {0, 0, 0}, {0, 0, 0}},
        {{7, 7, 8}, {7, 7, 8}, {7, 7, 8}},
        {{248, 248, 247}, {248, 248, 247}, {248, 248, 247}},
        {{5, 250, 250}, {5, 250, 250}, {5, 250, 250}},
        {{3, 7, 0}, {8, 8, 8}, {3, 7, 0}},
        {{250, 255, 248}, {247, 247, 247}, {250, 255, 248}},
        {Content, Content, Content},
        {{170, 170, 171}, {170, 170, 171}, {170, 170, 171}},
    };
    constexpr std::size_t Kinds = std::size(changes);
    const int width = GetParam().Width;
    // Content at both ends keeps the whole row in the crop; the second row
    // shifts the colours by one place.
    FramePixels frame = Filled(width, 2, Content);
    for (int y = 0; y < 2; ++y) {
        // In a row of width 5 the three inner pixels take entries 1, 2 and 3 in the first row and
        // 2, 3 and 4 in the second. Entry 0 comes up only after the index wraps at eleven, so
        // black is first tried in rows of width 15. A row of width 2 has no inner pixels.
        for (int x = 1; x + 1 < width; ++x) frame.Pixels[std::size_t(y * width + x)] = changes[std::size_t(x + y) % Kinds].In;
    }
    view.removeTransparency = GetParam().RemoveTransparency;
    Export(0, SaveGif(SimpleAnimation(Copies(8, frame))));

    const BmpImage image = ReadBmp(exportDir / "0_0.bmp");
    ASSERT_EQ(image.Width, width);
    ASSERT_EQ(image.Height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool end = x == 0 || x + 1 == width;
            // This must mirror the way the frame was filled: Content at both ends, the shifted
            // cycle between them.
            const Change& change = end ? changes[Kinds - 2] : changes[std::size_t(x + y) % Kinds];
            const Rgb expected = GetParam().RemoveTransparency ? change.Checked : change.Unchecked;
            EXPECT_EQ(image.At(x, y), Opaque(expected)) << "at " << x << ", " << y;
        }
    }
}

std::vector<RowCase> RowCases() {
    std::vector<RowCase> cases;
    // The widths lie on and beside multiples of 4, 8, 16 and 32, so that a row ends just before,
    // exactly at or just after a whole group of pixels.
    for (int width : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33}) {
        cases.push_back({width, true});
        cases.push_back({width, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Exporter, ColoursAlongARow, ::testing::ValuesIn(RowCases()),
                         [](const auto& info) {
                             return "Width" + std::to_string(info.param.Width) +
                                    (info.param.RemoveTransparency ? "Checked" : "Unchecked");
                         });

TEST_F(Exporter, CheckBoxIsReadForEveryFrame) {
    // The user switches the box while the first frame's messages are processed:
    // that frame is already normalised, the next one is not, and so on.
    view.onProcessMessages = [](RecordingBatchView& v) { v.removeTransparency = !v.removeTransparency; };
    Export(0, SaveGif(SimpleAnimation(Copies(8, Filled(1, 1, Rgb{0, 0, 0})))));
    const TColor32 lifted = Opaque(Rgb{8, 8, 8});
    EXPECT_EQ(ReadBmp(exportDir / "0_0.bmp").Pixels, std::vector<TColor32>{lifted});
    EXPECT_EQ(ReadBmp(exportDir / "1_0.bmp").Pixels, std::vector<TColor32>{Black});
    EXPECT_EQ(ReadBmp(exportDir / "2_0.bmp").Pixels, std::vector<TColor32>{lifted});
    EXPECT_EQ(ReadBmp(exportDir / "3_0.bmp").Pixels, std::vector<TColor32>{Black});
    EXPECT_EQ(ReadBmp(exportDir / "4_0.bmp").Pixels, std::vector<TColor32>{lifted});
}

TEST_F(Exporter, TransparentIndexShowsItsTableColour) {
    // Table: the background grey, content, another colour; the frame is 2 0 1 0.
    // Whichever index is transparent, the crop holds the first three pixels,
    // the grey in the middle turning black.
    const Rgb other{9, 99, 199};
    // The value -1 names no entry of the table. The others make the content's own colour, the
    // background or the third colour transparent in turn, and all must give the same pixels as -1.
    for (int transparent : {-1, 0, 1, 2}) {
        SCOPED_TRACE("transparent index " + std::to_string(transparent));
        GifWriter gif;
        gif.Header().Screen(4, 1, {Background, Content, other});
        // The last pixel is background, so the crop is 3 wide and not 4. Each round overwrites the
        // files of the round before it.
        for (int i = 0; i < 8; ++i) gif.GraphicControl(transparent).Image(0, 0, 4, 1).Pixels(2, {2, 0, 1, 0});
        gif.Trailer();
        Export(0, SaveGif(gif.Bytes()));
        EXPECT_EQ(ReadBmp(exportDir / "0_0.bmp").Pixels, (std::vector<TColor32>{Opaque(other), Black, Opaque(Content)}));
    }
}

TEST_F(Exporter, BackgroundInsideTheCropEndsBlackEitherWay) {
    view.removeTransparency = false;
    // The grey lies between two content pixels, so the crop cannot drop it. Turning it black does
    // not depend on the option, which is off here.
    const FramePixels frame{3, 1, {Rgb{1, 2, 3}, Background, Rgb{1, 2, 3}}};
    Export(0, SaveGif(SimpleAnimation(Copies(8, frame))));
    EXPECT_EQ(ReadBmp(exportDir / "0_0.bmp").Pixels,
              (std::vector<TColor32>{Opaque(Rgb{1, 2, 3}), Black, Opaque(Rgb{1, 2, 3})}));
}

// Frames that cannot be exported.

// A frame without pixels or of nothing but background: it has nothing to copy.
void ExpectNothingToCopy(const std::function<void()>& exportFile) {
    EXPECT_THAT(exportFile, ThrowsMessage<EInvalidOperation>(StrEq("Canvas does not allow drawing")));
}

struct BadFrameCase {
    const char* Name;
    // Writes the frame at file position 0 of eight.
    std::function<void(GifWriter&)> Frame;
    // Runs the export and checks what it throws.
    std::function<void(const std::function<void()>& exportFile)> ExpectThrow = ExpectNothingToCopy;
};

class BadFrame : public Exporter, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrame, EndsTheExportAndKeepsEarlierFrames) {
    GifWriter gif;
    gif.Header().Screen(4, 4);
    GetParam().Frame(gif);
    for (int i = 1; i < 8; ++i) gif.PixelFrame(Filled(2, 1, Content));
    gif.Trailer();
    // Pass 0 (frame 4) is written; pass 1 starts with frame 0.
    GetParam().ExpectThrow([&] { Export(30, SaveGif(gif.Bytes())); });
    EXPECT_EQ(Files(), std::vector<std::string>{"30_0.bmp"});
    EXPECT_EQ(FrameLines(list), (std::vector<std::string>{"30:0", "CenterX:1", "CenterY:0"}));
    EXPECT_EQ(view.CallsStartingWith("PassDone"), std::vector<std::string>{"PassDone 6 0 30"});
}

const BadFrameCase BadFrameCases[] = {
    {"OnlyBackground", [](GifWriter& g) { g.PixelFrame(Filled(3, 2, Background)); }},
    {"RejectedPixelData",
     [](GifWriter& g) { g.GraphicControl().Image(0, 0, 3, 2, {Content}).Codes(2, {{4, 3}, {7, 3}}); }},
    {"ZeroWidth", [](GifWriter& g) { g.Image(0, 0, 0, 5, {Content}).Pixels(2, {}); }},
    // Too large to convert, and refused only when its turn comes.
    {"TooLarge", [](GifWriter& g) { g.Image(0, 0, 40000, 40000, {Content}).Pixels(2, {0}); },
     [](const std::function<void()>& exportFile) {
         EXPECT_THAT(exportFile, ThrowsMessage<EGIFException>(
                                     ::testing::AllOf(HasSubstr("Frame 1 of "), HasSubstr(" is 40000 x 40000 pixels"))));
     }},
    // Too large, but its data is refused first: it has no pixels, as at any size.
    {"TooLargeWithRejectedPixelData",
     [](GifWriter& g) { g.GraphicControl().Image(0, 0, 40000, 40000, {Content}).Codes(2, {{4, 3}, {7, 3}}); }},
};

INSTANTIATE_TEST_SUITE_P(Exporter, BadFrame, ::testing::ValuesIn(BadFrameCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A frame too large to convert that the export does not decode: the file
// ends as its other frames make it end.
struct UndecodedHugeFrameCase {
    const char* Name;
    int SmallFrames;    // 1 x 1 frames of content
    int HugeAt;         // the 20000 x 20000 frame's place among them
    bool RejectedData;  // its data has a code past the table, and no extension keeps it
    std::size_t Files;  // frame files written
};

class UndecodedHugeFrame : public Exporter, public ::testing::WithParamInterface<UndecodedHugeFrameCase> {};

TEST_P(UndecodedHugeFrame, LeavesTheOtherFramesAsTheyAre) {
    GifWriter gif;
    gif.Header().Screen(1, 1);
    for (int i = 0; i <= GetParam().SmallFrames; ++i) {
        if (i == GetParam().HugeAt) {
            gif.Image(0, 0, 20000, 20000, {Content});
            if (GetParam().RejectedData) {
                gif.Codes(2, {{4, 3}, {7, 3}});
            } else {
                gif.Pixels(2, {0});
            }
        }
        if (i < GetParam().SmallFrames) gif.PixelFrame(Filled(1, 1, Content));
    }
    gif.Trailer();
    Export(0, SaveGif(gif.Bytes()));
    EXPECT_EQ(Files().size(), GetParam().Files);
    EXPECT_EQ(FrameLines(list).size(), 3 * GetParam().Files);
    EXPECT_EQ(view.CallsStartingWith("PassDone").size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(
    Exporter, UndecodedHugeFrame,
    ::testing::Values(UndecodedHugeFrameCase{"TheOnlyFrame", 0, 0, false, 0},
                      // Block 2 of eight, never exported.
                      UndecodedHugeFrameCase{"InABlockNotExported", 15, 5, false, 10},
                      UndecodedHugeFrameCase{"PastTheLastBlock", 16, 16, false, 10},
                      // Dropped: frame 4, the first exported, is the small one after it.
                      UndecodedHugeFrameCase{"DroppedForItsData", 16, 4, true, 10}),
    [](const auto& info) { return std::string(info.param.Name); });

// Files that fail as they are loaded: the whole file is read and checked
// before the first frame goes to the window or a file.

struct EarlyFailureCase {
    const char* Name;
    // The file's bytes; none for a file that is not there.
    std::function<std::vector<std::uint8_t>()> Bytes;
    // Runs the export and checks what it throws.
    std::function<void(const std::function<void()>& exportFile, const std::filesystem::path& file)> ExpectThrow;
};

class EarlyFailure : public Exporter, public ::testing::WithParamInterface<EarlyFailureCase> {};

TEST_P(EarlyFailure, HappensBeforeAnythingElse) {
    const std::filesystem::path file = GetParam().Bytes ? SaveGif(GetParam().Bytes()) : dir / "none.gif";
    GetParam().ExpectThrow([&] { Export(0, file); }, file);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(FrameLines(list).empty());
}

const EarlyFailureCase EarlyFailureCases[] = {
    {"SevenFramesThenTheEnd",
     [] {
         GifWriter gif;
         gif.Header().Screen(1, 1);
         for (int i = 0; i < 6; ++i) gif.PixelFrame(Filled(1, 1, Content));
         gif.Image(0, 0, 1, 1);  // the file ends inside an image descriptor
         return gif.Truncated(gif.Size() - 3);
     },
     [](const std::function<void()>& exportFile, const std::filesystem::path&) {
         EXPECT_THROW(exportFile(), EGIFException);
     }},
    {"MissingFile", nullptr,
     [](const std::function<void()>& exportFile, const std::filesystem::path& file) {
         EXPECT_THAT(exportFile, ThrowsMessage<EFOpenError>(
                                     StrEq("Cannot open file \"" + file.string() + "\". " + MissingFileText())));
     }},
};

INSTANTIATE_TEST_SUITE_P(Exporter, EarlyFailure, ::testing::ValuesIn(EarlyFailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Exporter, UnwritableFrameFileHasNoLines) {
    std::filesystem::create_directory(exportDir / "2_0.bmp");  // a folder where pass 1's file goes
    EXPECT_THAT([&] { Export(1, SaveGif(SimpleAnimation(Copies(8, Filled(1, 1, Content))))); },
                ThrowsMessage<EFCreateError>(
                    StrEq("Cannot create file \"" + (exportDir / "2_0.bmp").string() + "\". " + FolderAsFileText())));
    EXPECT_EQ(FrameLines(list), (std::vector<std::string>{"1:0", "CenterX:0", "CenterY:0"}));
    EXPECT_EQ(view.CallsStartingWith("PassDone"), std::vector<std::string>{"PassDone 0 0 1"});
}

TEST_F(Exporter, PathsBeyondAscii) {
    const std::filesystem::path folder = dir.Path() / PathFromUtf8("\u00DAtok");
    std::filesystem::create_directory(folder);
    const std::filesystem::path gif = folder / PathFromUtf8("kouzlen\u00ED.gif");
    WriteBytes(gif, SimpleAnimation(Copies(8, Filled(1, 1, Content))));
    Export(0, gif);
    EXPECT_EQ(FrameLines(list).size(), 15u);
    EXPECT_THAT([&] { Export(0, folder / PathFromUtf8("chyb\u011B.gif")); },
                ThrowsMessage<EFOpenError>(StrEq("Cannot open file \"" +
                                                 DisplayPath(folder / PathFromUtf8("chyb\u011B.gif")) + "\". " +
                                                 MissingFileText())));
}

TEST_F(Exporter, OldFilesOfTheSameIndexStay) {
    // With eight frames slot 0 writes only index 0, so 0_7.bmp is neither overwritten nor cleared
    // away as a leftover.
    WriteText(exportDir / "0_7.bmp", "from an earlier run");
    Export(0, SaveGif(SimpleAnimation(Copies(8, Filled(1, 1, Content)))));
    EXPECT_EQ(ReadText(exportDir / "0_7.bmp"), "from an earlier run");
}

// A run keeps the GIF's memory and the crop image from one slot to the next: a
// slot after a larger one writes what it writes alone.
TEST_F(Exporter, ASlotAfterALargerOneWritesWhatItWritesAlone) {
    std::vector<FramePixels> large;
    for (int i = 0; i < 16; ++i) large.push_back(Filled(40 - i, 30, SecondGrey));
    std::vector<FramePixels> small;
    for (int i = 0; i < 8; ++i) small.push_back(Filled(i + 1, 2, Content));
    Export(0, SaveGif(SimpleAnimation(large)));
    Export(5, SaveGif(SimpleAnimation(small)));

    const std::filesystem::path aloneDir = dir / "Alone";
    std::filesystem::create_directory(aloneDir);
    RecordingBatchView aloneView(aloneDir);
    FrameList aloneList;
    ExportMemory aloneMemory;
    ExportAnimation(aloneView, 5, DisplayPath(SaveGif(SimpleAnimation(small))), aloneDir, aloneList, aloneMemory);

    const std::vector<std::string> aloneFiles = FolderNames(aloneDir);
    ASSERT_EQ(aloneFiles.size(), 5u);
    for (const std::string& name : aloneFiles) {
        EXPECT_EQ(ReadBytes(exportDir / name), ReadBytes(aloneDir / name)) << name;
    }
    const std::vector<std::string> lines = FrameLines(list);
    const std::vector<std::string> aloneLines = FrameLines(aloneList);
    EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(aloneLines.size()), lines.end()), aloneLines);
}

}  // namespace
}  // namespace lumaris::test
