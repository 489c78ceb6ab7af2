// The decoder against GIF files that other encoders made, with expected
// results that other decoders produced.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Errors.h"
#include "GifImage.h"
#include "TestSupport.h"

namespace lumaris::test {
namespace {

// Decodes third-party GIF files and compares the frames with stored indices, palettes and
// checksums, and checks how the decoder treats cut or odd files. IndexedGif finds the table index
// of a pixel by decoding the file twice; the index tests compare the result with files of one byte
// per pixel, and RgbaCrc uses it to work out the alpha that it feeds, frame after frame, into
// Crc32. The remaining tests use the decoder directly and look at frame counts, pixel counts and
// fill colours. Tests that need the shared folder start with the skip macro, so they are skipped,
// not failed, where the folder is absent.
const std::filesystem::path SharedGifs = LUMARIS_SHARED_GIFS;

// GTEST_SKIP returns from the function it stands in, so this is a macro for use directly in a test
// body; inside a helper function it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_SHARED_GIFS()                                                                      \
    if (!std::filesystem::is_directory(SharedGifs))                                                    \
    GTEST_SKIP() << "the third-party GIF files are not at " << SharedGifs.string()

// Reads a file and tells, for every frame, the colour-table index of each
// pixel. The decoder gives colours, so the file is decoded a second time with
// every table entry i replaced by the colour (i, 0x5A, 0xA5); a pixel of any
// other colour had an index past its table (or no table at all).
class IndexedGif {
public:
    // Lies outside the 0 to 255 that a byte can hold, so it never equals an entry read by
    // IndexFile.
    static constexpr int NoIndex = -1;

    // The untouched bytes have to be loaded first, because the frames of image_ tell where each
    // colour table lies. Only colour bytes are overwritten, so the length and block structure of
    // the copy stay those of the file. An exception from either load leaves the constructor.
    explicit IndexedGif(const std::filesystem::path& path) : bytes_(ReadBytes(path)) {
        image_.LoadFromBytes(bytes_, path.string());
        std::vector<std::uint8_t> marked = bytes_;
        for (std::size_t index = 0; index < image_.Images().size(); ++index) {
            const TGIFFrame frame = image_.Images()[index];
            // Entry 5 of a table at offset 13 puts 5, 0x5A and 0xA5 into bytes 28, 29 and 30.
            // Frames that share a table write the same values again, since a value depends only on
            // the position within the table.
            for (unsigned i = 0; i < frame.PaletteEntries; ++i) {
                marked[frame.PaletteOffset + 3 * i] = std::uint8_t(i);
                marked[frame.PaletteOffset + 3 * i + 1] = 0x5A;
                marked[frame.PaletteOffset + 3 * i + 2] = 0xA5;
            }
        }
        marked_.LoadFromBytes(std::move(marked), path.string());
    }

    const TGIFImage& Image() const { return image_; }

    std::vector<int> Indices(std::size_t frame) const {
        TBitmap32 bitmap;
        marked_.AssignFrame(frame, bitmap);
        std::vector<int> indices;
        for (std::size_t i = 0; i < bitmap.PixelCount(); ++i) {
            const TColor32 c = bitmap.Bits()[i];
            // Entry 7 comes back with 0x075AA5 in its low 24 bits: the low 16 show that the pixel
            // was marked, and bits 16 to 23 give 7. Black, 0x000000, fails the test and becomes
            // NoIndex. The top byte is not looked at.
            indices.push_back((c & 0xFFFF) == 0x5AA5 ? int((c >> 16) & 0xFF) : NoIndex);
        }
        return indices;
    }

private:
    std::vector<std::uint8_t> bytes_;
    TGIFImage image_;
    TGIFImage marked_;
};

// Widens each byte to int so that the result can be compared directly with what
// IndexedGif::Indices returns.
std::vector<int> IndexFile(const std::filesystem::path& path) {
    std::vector<int> indices;
    for (std::uint8_t byte : ReadBytes(path)) indices.push_back(byte);
    return indices;
}

TEST(RealGifs, MuybridgeFramesHaveTheExpectedIndices) {
    SKIP_WITHOUT_SHARED_GIFS();
    IndexedGif gif(SharedGifs / "wuffs/muybridge.gif");
    // An ASSERT, because the loop below reads frames 0 to 14 without checking the count again.
    ASSERT_EQ(gif.Image().Images().size(), 15u);
    for (std::size_t frame = 0; frame < 15; ++frame) {
        char name[64];
        // The frame number is padded to three digits, so frame 7 is compared with
        // wuffs/muybridge-frame-007.indexes.
        std::snprintf(name, sizeof name, "wuffs/muybridge-frame-%03zu.indexes", frame);
        SCOPED_TRACE(name);
        EXPECT_EQ(gif.Image().Images()[frame].Width, 30);
        EXPECT_EQ(gif.Image().Images()[frame].Height, 20);
        EXPECT_EQ(gif.Indices(frame), IndexFile(SharedGifs / name));
    }
}

class Bricks : public ::testing::TestWithParam<const char*> {};

TEST_P(Bricks, IndicesAndColoursMatch) {
    SKIP_WITHOUT_SHARED_GIFS();
    const std::string stem = std::string("wuffs/bricks-") + GetParam();
    IndexedGif gif(SharedGifs / (stem + ".gif"));
    ASSERT_EQ(gif.Image().Images().size(), 1u);
    const std::vector<int> indices = gif.Indices(0);
    EXPECT_EQ(indices, IndexFile(SharedGifs / (stem + ".indexes")));

    // The palette file holds 256 entries of blue, green, red, alpha.
    const std::filesystem::path paletteFile = SharedGifs / (stem + ".palette");
    // Without a palette file the test ends here, with only the indices compared.
    if (!std::filesystem::exists(paletteFile)) return;
    const std::vector<std::uint8_t> palette = ReadBytes(paletteFile);
    ASSERT_EQ(palette.size(), 1024u);
    TBitmap32 bitmap;
    gif.Image().AssignFrame(0, bitmap);
    ASSERT_EQ(bitmap.PixelCount(), indices.size());
    // Mismatches are counted and reported once, so that a wrong table does not print a failure for
    // every pixel.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Index 3 starts at byte 12, with blue at 12, green at 13 and red at 14. Color32 takes red
        // first, hence the descending offsets; the alpha byte at 15 is not compared.
        const std::size_t at = 4 * std::size_t(indices[i]);
        const TColor32 expected = Color32(palette[at + 2], palette[at + 1], palette[at]);
        if (bitmap.Bits()[i] != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

// Names each case after its parameter, so a failure shows "dither" and not a number. gtest accepts
// only letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(Wuffs, Bricks, ::testing::Values("dither", "gray", "nodither"),
                         [](const auto& info) { return std::string(info.param); });

// CRC-32 with zlib's polynomial (reflected 0xEDB88320), starting from all
// ones and inverted at the end.
class Crc32 {
public:
    // May be called repeatedly: crc_ carries the state over, so data fed in pieces gives the same
    // value as data fed at once. The table holds the outcome of eight single-bit steps for each
    // byte value and is built once, on the first call.
    void Update(const std::uint8_t* data, std::size_t size) {
        static const std::array<std::uint32_t, 256> table = [] {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t n = 0; n < 256; ++n) {
                std::uint32_t c = n;
                for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        for (std::size_t i = 0; i < size; ++i) crc_ = table[(crc_ ^ data[i]) & 0xFF] ^ (crc_ >> 8);
    }
    // Inverts only the returned copy, so Update can go on afterwards. With no data the value is
    // 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
    std::uint32_t Value() const { return crc_ ^ 0xFFFFFFFFu; }

private:
    std::uint32_t crc_ = 0xFFFFFFFFu;
};

TEST(Crc32, MatchesZlib) {
    Crc32 crc;
    const std::string text = "123456789";
    crc.Update(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // The well-known check value of this CRC for the digits 1 to 9.
    EXPECT_EQ(crc.Value(), 0xCBF43926u);
}

// Every frame's own pixels as red, green, blue, alpha; alpha 0 where the
// pixel carries the frame's transparent index.
std::uint32_t RgbaCrc(const IndexedGif& gif) {
    // One running CRC covers all frames, so their order matters and a single wrong pixel anywhere
    // changes the result.
    Crc32 crc;
    for (std::size_t f = 0; f < gif.Image().Images().size(); ++f) {
        const TGIFFrame& frame = gif.Image().Images()[f];
        if (!frame.HasPixels) continue;
        TBitmap32 bitmap;
        gif.Image().AssignFrame(f, bitmap);
        // The colour alone cannot tell a transparent pixel from one whose table entry has the same
        // colour, so the index is needed as well. Both decodings have the same frame size, so i
        // means the same pixel in each.
        const std::vector<int> indices = gif.Indices(f);
        std::vector<std::uint8_t> rgba;
        rgba.reserve(4 * indices.size());
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const TColor32 c = bitmap.Bits()[i];
            rgba.push_back(std::uint8_t(c >> 16));
            rgba.push_back(std::uint8_t(c >> 8));
            rgba.push_back(std::uint8_t(c));
            // Only alpha depends on transparency; a transparent pixel still contributes the colour
            // of its table entry.
            rgba.push_back(indices[i] == frame.TransparentIndex ? 0 : 255);
        }
        crc.Update(rgba.data(), rgba.size());
    }
    return crc.Value();
}

TEST(RealGifs, ImageRsFramesHaveTheExpectedCrc) {
    SKIP_WITHOUT_SHARED_GIFS();
    const std::filesystem::path root = SharedGifs / "image-rs-gif";
    std::ifstream results(root / "tests/results.txt");
    ASSERT_TRUE(results) << "no results.txt";
    std::string line;
    int checked = 0;
    while (std::getline(results, line)) {
        // Splits at the last ": ", so a path that contains one itself stays whole. Lines without
        // it are skipped and not counted.
        const std::size_t colon = line.rfind(": ");
        if (colon == std::string::npos) continue;
        const std::string file = line.substr(0, colon);
        const std::uint32_t expected = std::uint32_t(std::stoul(line.substr(colon + 2)));
        SCOPED_TRACE(file);
        // A file that throws is recorded as a failure and the loop goes on, so one bad file does
        // not hide the results of the rest.
        try {
            EXPECT_EQ(RgbaCrc(IndexedGif(root / file)), expected);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        ++checked;
    }
    // Keeps a results file without a usable line from passing with nothing checked.
    EXPECT_GT(checked, 0);
}

TEST(RealGifs, EveryFileLoadsOrFailsWithAMessage) {
    SKIP_WITHOUT_SHARED_GIFS();
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SharedGifs)) {
        if (entry.path().extension() != ".gif") continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        TGIFImage image;
        try {
            image.LoadFromFile(entry.path());
        } catch (const Exception& error) {
            EXPECT_STRNE(error.what(), "");
            continue;
        }
        // Shared by all frames on purpose: after a frame with pixels, one without must leave the
        // bitmap empty and not with the old picture.
        TBitmap32 bitmap;
        for (std::size_t i = 0; i < image.Images().size(); ++i) {
            image.AssignFrame(i, bitmap);
            const TGIFFrame& frame = image.Images()[i];
            EXPECT_EQ(bitmap.PixelCount(), frame.HasPixels ? std::size_t(frame.Width) * frame.Height : 0u);
        }
    }
    // A nearly empty folder would otherwise pass, as the loop would have little to check.
    EXPECT_GT(files, 40);
}

TEST(RealGifs, FrameWithoutAnyTableIsOpaqueBlack) {
    SKIP_WITHOUT_SHARED_GIFS();
    TGIFImage image;
    image.LoadFromFile(SharedGifs / "wuffs/artificial-gif/empty-palette.gif");
    ASSERT_EQ(image.Images().size(), 2u);
    TBitmap32 bitmap;
    image.AssignFrame(0, bitmap);
    EXPECT_EQ(bitmap.PixelS(0, 0), Color32(0x00, 0x00, 0xFF));
    image.AssignFrame(1, bitmap);
    EXPECT_EQ(bitmap.PixelS(0, 0), Color32(0, 0, 0));
}

TEST(RealGifs, LoopCountAfterTheLastImageIsAFrameWithoutPixels) {
    SKIP_WITHOUT_SHARED_GIFS();
    TGIFImage image;
    image.LoadFromFile(SharedGifs / "wuffs/artificial-gif/multiple-loop-counts.gif");
    ASSERT_EQ(image.Images().size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(image.Images()[i].HasPixels) << i;
    EXPECT_FALSE(image.Images()[4].HasPixels);
}

TEST(RealGifs, TruncatedInterlacedFileKeepsItsFirstRows) {
    SKIP_WITHOUT_SHARED_GIFS();
    TGIFImage full;
    full.LoadFromFile(SharedGifs / "wuffs/hippopotamus.interlaced.gif");
    TGIFImage cut;
    cut.LoadFromFile(SharedGifs / "wuffs/hippopotamus.interlaced.truncated.gif");
    ASSERT_EQ(cut.Images().size(), 1u);
    ASSERT_TRUE(cut.Images()[0].HasPixels);
    TBitmap32 whole;
    full.AssignFrame(0, whole);
    TBitmap32 part;
    cut.AssignFrame(0, part);
    ASSERT_EQ(part.Width(), whole.Width());
    ASSERT_EQ(part.Height(), whole.Height());

    // In the order the rows are stored, the cut file matches the whole one up
    // to some pixel, and from there on every pixel has the fill colour.
    std::vector<int> storedRows;
    // The four passes of GIF interlacing. For 10 rows the order is 0, 8, then 4, then 2, 6, then
    // 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1};
    const int strides[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < part.Height(); y += strides[pass]) storedRows.push_back(y);
    }
    // Laid out in stored order, the cut falls at one position; in picture order the missing rows
    // would be scattered between decoded ones.
    std::vector<TColor32> wholeStored;
    std::vector<TColor32> partStored;
    for (int y : storedRows) {
        wholeStored.insert(wholeStored.end(), whole.ScanLine(y), whole.ScanLine(y) + whole.Width());
        partStored.insert(partStored.end(), part.ScanLine(y), part.ScanLine(y) + part.Width());
    }
    std::size_t same = 0;
    while (same < partStored.size() && partStored[same] == wholeStored[same]) ++same;
    // At least one whole row must have survived, and at least one pixel must differ, or the file
    // would not show any cut.
    EXPECT_GE(same, std::size_t(part.Width()));
    EXPECT_LT(same, partStored.size());
    // The last stored pixel lies past the cut, so its colour is the fill. The match may run beyond
    // the cut where the whole picture happens to have that colour, which does not disturb the
    // check of the rest.
    const TColor32 fill = partStored.back();
    for (std::size_t i = same; i < partStored.size(); ++i) ASSERT_EQ(partStored[i], fill) << "stored pixel " << i;
}

}  // namespace
}  // namespace lumaris::test
