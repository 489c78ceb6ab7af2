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
#include "GiflibReference.h"

namespace {

const std::filesystem::path SharedGifs = LUMARIS_SHARED_GIFS;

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
        const bool decoded = lumaris::test::DecodeWithGiflib(file, pixels, [&](const lumaris::test::GiflibFrame& frame) {
            theirs.emplace_back(frame.Pixels, frame.Pixels + std::size_t(frame.Width) * std::size_t(frame.Height));
            sizes.emplace_back(frame.Width, frame.Height);
        });
        if (!decoded) continue;
        lumaris::TGIFImage ours;
        ASSERT_NO_THROW(ours.LoadFromFile(path));

        // Frames made only of extensions have no image in giflib's list.
        std::vector<std::size_t> images;
        for (std::size_t i = 0; i < ours.Images().size(); ++i) {
            if (ours.Images()[i].HasPixels) images.push_back(i);
        }
        ASSERT_EQ(images.size(), theirs.size());

        lumaris::TBitmap32 frame;
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            ours.AssignFrame(images[i], frame);
            ASSERT_EQ(frame.Width(), sizes[i].first);
            ASSERT_EQ(frame.Height(), sizes[i].second);
            const std::vector<lumaris::TColor32>& expected = theirs[i];
            const auto differ = std::mismatch(expected.begin(), expected.end(), frame.Bits());
            ASSERT_TRUE(differ.first == expected.end())
                << "pixel " << (differ.first - expected.begin()) << ": giflib " << std::hex << *differ.first
                << ", ours " << *differ.second;
        }
        ++compared;
    }
    EXPECT_GT(compared, 10) << "giflib decoded too few of the real files for the comparison to mean much";
    std::printf("compared %d files with giflib\n", compared);
}

}  // namespace
