// Our frames against giflib's on every real file that giflib decodes without
// error: the same frames, the same sizes and the same colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Files.h"
#include "GifImage.h"
#include "GifWriter.h"
#include "GiflibReference.h"

namespace {

const std::filesystem::path SharedGifs = LUMARIS_SHARED_GIFS;

// Directory iteration has no fixed order, so the paths are sorted to make runs repeatable. The
// extension test is case-sensitive: a file ending in ".GIF" is passed over. The iterator throws
// when the folder is absent, so callers check for it first.
std::vector<std::filesystem::path> SharedGifFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SharedGifs)) {
        if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(GiflibDifferential, EveryFrameGiflibDecodesMatchesOurs) {
    if (!std::filesystem::is_directory(SharedGifs)) {
        GTEST_SKIP() << "no real GIF files: " << SharedGifs << " is absent";
    }
    int compared = 0;
    std::vector<lumaris::TColor32> pixels;
    for (const std::filesystem::path& path : SharedGifFiles()) {
        SCOPED_TRACE(path.string());
        const std::vector<std::uint8_t> file = lumaris::test::ReadBytes(path);
        std::vector<std::vector<lumaris::TColor32>> theirs;
        std::vector<std::pair<int, int>> sizes;
        auto keep = [&](const lumaris::test::GiflibFrame& frame) {
            // The pixels are copied out because the comparison runs only after the decoding call
            // has returned. Each side is widened before the multiplication so that the product is
            // not computed in int.
            theirs.emplace_back(frame.Pixels, frame.Pixels + std::size_t(frame.Width) * std::size_t(frame.Height));
            sizes.emplace_back(frame.Width, frame.Height);
        };
        const bool decoded = lumaris::test::DecodeWithGiflib(file, pixels, keep);
        // When giflib reports failure, the frames already collected are dropped with this
        // iteration's vectors, and the file does not count as compared.
        if (!decoded) continue;
        lumaris::TGIFImage ours;
        ASSERT_NO_THROW(ours.LoadFromFile(path));

        // Frames made only of extensions have no image in giflib's list.
        std::vector<std::size_t> images;
        // Maps giflib's frame numbers to ours: if entries 0 and 2 have pixels, images is {0, 2}
        // and giflib's frame 1 is compared with our entry 2.
        for (std::size_t i = 0; i < ours.Images().size(); ++i) {
            if (ours.Images()[i].HasPixels) images.push_back(i);
        }
        // Must hold before the loop, which uses one index for images, sizes and theirs.
        ASSERT_EQ(images.size(), theirs.size());

        // One bitmap serves all frames of a file, so AssignFrame must also replace the size and
        // pixels left by the previous frame.
        lumaris::TBitmap32 frame;
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            ours.AssignFrame(images[i], frame);
            ASSERT_EQ(frame.Width(), sizes[i].first);
            ASSERT_EQ(frame.Height(), sizes[i].second);
            const std::vector<lumaris::TColor32>& expected = theirs[i];
            // This form of std::mismatch takes no end for the second range and reads up to
            // expected.size() pixels from it; the size checks above keep it within the bitmap.
            const auto differ = std::mismatch(expected.begin(), expected.end(), frame.Bits());
            // The message is evaluated only on failure, so the iterators are not dereferenced at
            // the end.
            ASSERT_TRUE(differ.first == expected.end())
                << "pixel " << (differ.first - expected.begin()) << ": giflib " << std::hex << *differ.first
                << ", ours " << *differ.second;
        }
        ++compared;
    }
    EXPECT_GT(compared, 10) << "giflib decoded too few of the real files for the comparison to mean much";
    std::printf("compared %d files with giflib\n", compared);
}

// giflib hands back an index that has no colour as it is; the reference shows
// it as the decoder does, opaque black.
struct NoColourCase {
    const char* Name;
    std::vector<lumaris::test::Rgb> GlobalTable;  // the file's only table; none when empty
};

class GiflibReference : public ::testing::TestWithParam<NoColourCase> {};

TEST_P(GiflibReference, ShowsAnIndexWithoutAColourAsTheDecoderDoes) {
    lumaris::test::GifWriter gif;
    // Code size 2 permits indices 0 to 3, so index 3 can be stored although the table has two
    // colours or none.
    gif.Header().Screen(2, 1, GetParam().GlobalTable).Image(0, 0, 2, 1).Pixels(2, {1, 3}).Trailer();
    std::vector<lumaris::TColor32> pixels;
    std::vector<lumaris::TColor32> theirs;
    ASSERT_TRUE(lumaris::test::DecodeWithGiflib(gif.Bytes(), pixels, [&](const lumaris::test::GiflibFrame& frame) {
        theirs.assign(frame.Pixels, frame.Pixels + 2);
    }));
    // Index 1 is the table's second colour, 4, 5, 6, when there is a table, and black otherwise;
    // index 3 is black in both cases.
    const lumaris::TColor32 second =
        GetParam().GlobalTable.empty() ? lumaris::Color32(0, 0, 0) : lumaris::Color32(4, 5, 6);
    EXPECT_EQ(theirs, (std::vector<lumaris::TColor32>{second, lumaris::Color32(0, 0, 0)}));

    lumaris::TGIFImage ours;
    ours.LoadFromBytes(gif.Bytes(), "past.gif");
    lumaris::TBitmap32 frame;
    ours.AssignFrame(0, frame);
    EXPECT_EQ(std::vector<lumaris::TColor32>(frame.Bits(), frame.Bits() + 2), theirs);
}

INSTANTIATE_TEST_SUITE_P(
    GiflibDifferential, GiflibReference,
    ::testing::Values(NoColourCase{"IndexPastTheTable", {lumaris::test::Rgb{1, 2, 3}, lumaris::test::Rgb{4, 5, 6}}},
                      NoColourCase{"NoTableAtAll", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
