// The pick dialog's preview, as both windows show it: the first frame, its
// size and frames, what the slot will get, or a short reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "Batch.h"
#include "GifWriter.h"
#include "PickPreview.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

// Every frame has the same size and colour, so the cases built on this differ only in picture size
// and frame count.
std::vector<std::uint8_t> Animation(int width, int height, int frames) {
    std::vector<FramePixels> pixels;
    for (int i = 0; i < frames; ++i) pixels.push_back(Filled(width, height, Rgb{10, 20, 30}));
    return SimpleAnimation(pixels);
}

// The screen is 1 x 1, but its one frame claims 65535 x 65535 pixels, over four thousand million,
// while data is written for a single pixel. The file stays tiny, so it is the claimed frame size
// and not the file size that has to be refused.
std::vector<std::uint8_t> HugeFrame() {
    GifWriter gif;
    gif.Header().Screen(1, 1, {Rgb{0, 0, 0}, Rgb{255, 255, 255}});
    gif.Image(0, 0, 65535, 65535).Pixels(2, {1}).Trailer();
    return gif.Bytes();
}

// One row of the table below. Text is compared whole, line break included, and Name becomes the
// last part of the test's name.
struct PreviewCase {
    const char* Name;
    std::function<void(const std::filesystem::path&)> Make;  // writes the file at the path
    const char* Text;
    int PictureWidth;  // 0 for no picture
};

class PickPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PickPreview, SaysWhatTheSlotWillGet) {
    TempDir dir;
    const std::filesystem::path path = dir / "anim.gif";
    // An empty std::function must not be called, as that throws std::bad_function_call. The row
    // "Missing" relies on this check to leave the path without a file.
    if (GetParam().Make) GetParam().Make(path);
    const TPickPreview preview = PickPreviewOf(path);
    EXPECT_EQ(preview.Text, GetParam().Text);
    // Only the width is compared here; the height is checked through the "w x h" part of the text.
    EXPECT_EQ(preview.Picture.Width(), GetParam().PictureWidth);
}

// The rows are built before a test runs and so before its temporary folder exists. The file is
// therefore written by a returned function, which captures by value because the arguments are gone
// by the time it is called.
auto Frames(int width, int height, int frames) {
    return [=](const std::filesystem::path& path) { WriteBytes(path, Animation(width, height, frames)); };
}

auto Bytes(std::vector<std::uint8_t> bytes) {
    return [=](const std::filesystem::path& path) { WriteBytes(path, bytes); };
}

std::vector<std::uint8_t> CutShort() {
    // Inside the global colour table, before any frame.
    std::vector<std::uint8_t> bytes = Animation(4, 3, 8);
    // A GIF starts with a 6-byte header and a 7-byte screen descriptor, so 16 bytes leave only 3
    // of the colour table, which is one entry.
    bytes.resize(16);
    return bytes;
}

// The frame counts sit on both sides of a multiple of 8: 19 is 2 x 8 + 3, giving blocks of 2
// frames with 3 left over, and 5 is too few but still shows its picture. GoogleTest needs the row
// names to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, PickPreview,
    ::testing::Values(
        PreviewCase{"FiveFrames", Frames(120, 140, 5), "120 x 140, 5 frames\nfewer than 8 frames: nothing will be exported", 120},
        PreviewCase{"OneFrame", Frames(3, 2, 1), "3 x 2, 1 frame\nfewer than 8 frames: nothing will be exported", 3},
        PreviewCase{"Eight", Frames(3, 2, 8), "3 x 2, 8 frames\n5 blocks of 1 frame", 3},
        PreviewCase{"Sixteen", Frames(3, 2, 16), "3 x 2, 16 frames\n5 blocks of 2 frames", 3},
        PreviewCase{"Nineteen", Frames(3, 2, 19), "3 x 2, 19 frames\n5 blocks of 2 frames, 3 frames left over", 3},
        PreviewCase{"Nine", Frames(3, 2, 9), "3 x 2, 9 frames\n5 blocks of 1 frame, 1 frame left over", 3},
        PreviewCase{"NotAGif", Bytes({'h', 'e', 'l', 'l', 'o', '\n'}), "not a GIF file", 0},
        PreviewCase{"CutShort", Bytes(CutShort()), "damaged: Premature end of data", 0},
        PreviewCase{"FramesTooLarge", Bytes(HugeFrame()), "frames too large to convert", 0},
        PreviewCase{"Missing", nullptr, "", 0},
        PreviewCase{"AFolder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
                    "", 0}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.Name); });

TEST(PickPreviewOf, NoPathNoText) {
    EXPECT_EQ(PickPreviewOf({}).Text, "");
}

#ifndef _WIN32
TEST(PickPreviewOf, APipeIsNotOpened) {
    TempDir dir;
    const std::filesystem::path pipe = dir / "pipe.gif";
    // ASSERT ends the test here: without the pipe, the check below would look at a missing file
    // instead.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening it would wait for a writer for ever.
    EXPECT_EQ(PickPreviewOf(pipe).Text, "not a regular file");
}
#endif

TEST(PickPreviewOf, ALargeFileIsNotRead) {
    TempDir dir;
    const std::filesystem::path path = dir / "large.gif";
    WriteBytes(path, Animation(2, 2, 8));
    // The file grows to one byte over the limit while its start remains the animation just
    // written, so only the size sets it apart from a file that gets a preview.
    std::filesystem::resize_file(path, MaxPreviewFileSize + 1);
    EXPECT_EQ(PickPreviewOf(path).Text, "larger than 32 MB: no preview");
}

std::vector<std::uint8_t> SixthFrameRejected() {
    GifPlan plan{2, 2, {Rgb{0, 0, 0}, Rgb{255, 255, 255}}, {}};
    for (int i = 0; i < 8; ++i) plan.Frames.push_back(SolidFrame(2, 2, 1));
    // After the clear code and one literal the next free code is 6; 7 lies past it.
    plan.Frames[5].RawCodes = PackCodes({{4, 3}, {0, 3}, {7, 3}, {5, 3}});
    return EncodeGif(plan);
}

// What the load got past goes on the line under the frame count; the frames
// and the outlook are those the load gave.
TEST(PickPreviewOf, NamesTheDamageUnderTheFrameCount) {
    struct Row {
        std::vector<std::uint8_t> Bytes;
        std::string Text;
    };
    const std::string stray = std::to_string(StrayByteOffset(35));
    for (const Row& row : {
             Row{DamagedAnimation(24, 12, DamageKind::CutInPixelData),
                 "3 x 2, 12 frames\ndamaged: the file ends inside frame 12's pixel data\n"
                 "5 blocks of 1 frame, 4 frames left over"},
             Row{DamagedAnimation(60, 35, DamageKind::StrayByte),
                 "3 x 2, 35 frames\ndamaged: byte 0x00 at " + stray + ", after frame 35, read as the end\n"
                 "5 blocks of 4 frames, 3 frames left over"},
             // Every frame after its graphic control, the sixth one's codes
             // past the table: found by the preview, which judges every frame.
             Row{SixthFrameRejected(), "2 x 2, 8 frames\ndamaged: frame 6's pixel data rejected\n5 blocks of 1 frame"},
             Row{GifWriter().Header().Screen(1, 1).Bytes(),
                 "no frames: nothing will be exported\ndamaged: the file ends before the first frame, without its "
                 "trailer"},
         }) {
        TempDir dir;
        WriteBytes(dir / "anim.gif", row.Bytes);
        const TPickPreview preview = PickPreviewOf(dir / "anim.gif");
        EXPECT_EQ(preview.Text, row.Text);
    }
}

// The texts the run and the dialog give for a frame count.
TEST(FrameUse, ReportAndOutlook) {
    struct Row {
        std::size_t Frames;
        bool Notable;
        const char* Report;
        const char* Outlook;
    };
    for (const Row& row : {
             Row{0, true, "0 frames, fewer than 8: nothing exported", "fewer than 8 frames: nothing will be exported"},
             Row{1, true, "1 frame, fewer than 8: nothing exported", "fewer than 8 frames: nothing will be exported"},
             Row{7, true, "7 frames, fewer than 8: nothing exported", "fewer than 8 frames: nothing will be exported"},
             Row{8, false, "8 frames: 5 blocks of 1 exported", "5 blocks of 1 frame"},
             Row{9, true, "9 frames: 5 blocks of 1 exported, the last frame not used", "5 blocks of 1 frame, 1 frame left over"},
             Row{16, false, "16 frames: 5 blocks of 2 exported", "5 blocks of 2 frames"},
             Row{19, true, "19 frames: 5 blocks of 2 exported, the last 3 frames not used",
                 "5 blocks of 2 frames, 3 frames left over"},
         }) {
        const FrameUse use = FrameUseOf(row.Frames);
        // Blocks and remainder must add up to the count again: 7 is 0 x 8 + 7, and 19 is 2 x 8 +
        // 3.
        EXPECT_EQ(use.FramesPerBlock * 8 + use.LeftOver, row.Frames);
        // Notable is expected when there are too few frames or some are left over. The count is
        // printed on failure because all rows share this one test.
        EXPECT_EQ(use.Notable(), row.Notable) << row.Frames;
        EXPECT_EQ(FrameUseReport(use), row.Report);
        EXPECT_EQ(FrameUseOutlook(use), row.Outlook);
    }
}

// A damaged file is worth a line of the run's report even when every frame
// it gave was used; the outlook before the run says nothing of it, the
// preview's line above it does.
TEST(FrameUse, ADamagedFileIsNotable) {
    TGIFDamage damage;
    damage.End = TGIFDamage::TEnd::InPixelData;
    damage.ImagesBeforeEnd = 16;
    const FrameUse use = FrameUseOf(16, damage);
    EXPECT_TRUE(use.Notable());
    EXPECT_EQ(FrameUseReport(use), "16 frames: 5 blocks of 2 exported; damaged: the file ends inside frame 16's pixel data");
    EXPECT_EQ(FrameUseOutlook(use), "5 blocks of 2 frames");
    damage.RejectedImages = 1;
    damage.FirstRejectedImage = 3;
    EXPECT_EQ(FrameUseReport(FrameUseOf(7, damage)),
              "7 frames, fewer than 8: nothing exported; damaged: frame 3's pixel data rejected; the file ends inside "
              "frame 16's pixel data");
}

}  // namespace
}  // namespace lumaris::test
