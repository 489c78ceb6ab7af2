// Our frames against giflib's on every real file that giflib decodes without
// error: the same frames, the same sizes and the same colours.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "GifImage.h"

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

// giflib's frame as we show it: each index through the local table, else the
// global one; an index past the table (or no table) is opaque black. giflib's
// DGifSlurp already stores interlaced images in display order.
std::vector<lumaris::TColor32> GiflibColours(const GifFileType& gif, const SavedImage& image) {
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif.SColorMap;
    const std::size_t pixels = std::size_t(image.ImageDesc.Width) * std::size_t(image.ImageDesc.Height);
    std::vector<lumaris::TColor32> colours(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
        const int index = image.RasterBits[p];
        if (map != nullptr && index < map->ColorCount) {
            const GifColorType& c = map->Colors[index];
            colours[p] = lumaris::Color32(c.Red, c.Green, c.Blue);
        } else {
            colours[p] = lumaris::Color32(0, 0, 0);
        }
    }
    return colours;
}

TEST(GiflibDifferential, EveryFrameGiflibDecodesMatchesOurs) {
    if (!std::filesystem::is_directory(SharedGifs)) {
        GTEST_SKIP() << "no real GIF files: " << SharedGifs << " is absent";
    }
    int compared = 0;
    for (const std::filesystem::path& path : SharedGifFiles()) {
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        if (gif == nullptr) continue;
        if (DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &error);
            continue;
        }
        SCOPED_TRACE(path.string());
        lumaris::TGIFImage ours;
        ASSERT_NO_THROW(ours.LoadFromFile(path));

        // Frames made only of extensions have no image in giflib's list.
        std::vector<std::size_t> images;
        for (std::size_t i = 0; i < ours.Images().size(); ++i) {
            if (ours.Images()[i].HasPixels) images.push_back(i);
        }
        ASSERT_EQ(images.size(), std::size_t(gif->ImageCount));

        lumaris::TBitmap32 frame;
        for (int i = 0; i < gif->ImageCount; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const SavedImage& image = gif->SavedImages[i];
            ours.AssignFrame(images[std::size_t(i)], frame);
            ASSERT_EQ(frame.Width(), image.ImageDesc.Width);
            ASSERT_EQ(frame.Height(), image.ImageDesc.Height);
            const std::vector<lumaris::TColor32> expected = GiflibColours(*gif, image);
            const auto differ = std::mismatch(expected.begin(), expected.end(), frame.Bits());
            ASSERT_TRUE(differ.first == expected.end())
                << "pixel " << (differ.first - expected.begin()) << ": giflib " << std::hex << *differ.first
                << ", ours " << *differ.second;
        }
        ++compared;
        DGifCloseFile(gif, &error);
    }
    EXPECT_GT(compared, 10) << "giflib decoded too few of the real files for the comparison to mean much";
    std::printf("compared %d files with giflib\n", compared);
}

}  // namespace
