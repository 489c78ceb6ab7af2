// The crop search and the copy with the colour passes, on each path of vector
// instructions, against plain per-pixel loops: the paths must give the same
// box and the same bytes everywhere a run or a register of pixels can begin
// or end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "Batch.h"
#include "Errors.h"
#include "FramePasses.h"

namespace lumaris::test {
namespace {

constexpr TColor32 Grey = BackgroundColor;
constexpr TColor32 SecondGrey = 0xFFADADAD;
constexpr TColor32 Content = 0xFF323C46;

std::string PathName(PixelPath path) {
    switch (path) {
    case PixelPath::Narrow:
        return "Narrow";
    case PixelPath::Wide:
        return "Wide";
    case PixelPath::Widest:
        return "Widest";
    }
    return "Unknown";
}

const PixelPath Paths[] = {PixelPath::Narrow, PixelPath::Wide, PixelPath::Widest};

// Skips the calling test when the processor cannot take the path.
#define SKIP_UNLESS_AVAILABLE(path)                                                            \
    if (!PixelPathAvailable(path)) {                                                           \
        GTEST_SKIP() << PathName(path) << " path: not on this processor";                      \
    }

// The box of every pixel that is not the background, one pixel at a time.
CropBounds BoundsOneByOne(const TBitmap32& image) {
    CropBounds box{image.Width(), image.Height(), 0, 0};
    bool any = false;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if (image.PixelS(x, y) == BackgroundColor) continue;
            if (!any) box = CropBounds{x, y, x, y};
            any = true;
            box = CropBounds{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x),
                             std::max(box.Bottom, y)};
        }
    }
    return box;
}

// What one pixel becomes, by the rule's words: the greys exactly black, the
// option's cases only when all three channels qualify, the alpha included.
TColor32 NormalisedOneByOne(TColor32 c, bool removeTransparency) {
    if (c == BackgroundColor || c == SecondGrey) return 0xFF000000;
    const TColor32 red = c >> 16 & 0xFF, green = c >> 8 & 0xFF, blue = c & 0xFF;
    if (removeTransparency && red <= 7 && green <= 7 && blue <= 7) return 0xFF080808;
    if (removeTransparency && red >= 248 && green >= 248 && blue >= 248) return 0xFFF7F7F7;
    return c;
}

// Crop search.

struct Dot {
    int X;
    int Y;
    TColor32 Colour = Content;
};

struct Shape {
    std::string Name;
    std::vector<Dot> Dots;  // on the background
};

// Content at each edge and corner, one pixel, a 1-pixel-wide frame, a box
// widened by later rows, each column alone, and none, on an image of one size.
std::vector<Shape> Shapes(int width, int height) {
    const int right = width - 1, bottom = height - 1, midX = width / 2, midY = height / 2;
    std::vector<Shape> shapes = {
        {"Empty", {}},
        {"TopLeft", {{0, 0}}},
        {"TopRight", {{right, 0}}},
        {"BottomLeft", {{0, bottom}}},
        {"BottomRight", {{right, bottom}}},
        {"Middle", {{midX, midY}}},
        {"LeftEdge", {{0, midY}, {midX, bottom}}},
        {"RightEdge", {{right, midY}, {midX, 0}}},
        {"SecondGreyWidens", {{midX, midY, SecondGrey}}},
        {"AlmostGrey", {{right, bottom, 0xFFAAAAAB}, {0, 0, 0x00AAAAAA}}},
        // The middle row is searched first; rows above and below it still widen the box.
        {"WiderOffTheMiddle", {{midX, 0}, {midX, midY}, {0, midY - 1}, {right, midY + 1}, {midX, bottom}}},
        {"WiderNextToTheEnds", {{midX, 0}, {0, 1}, {midX, midY}, {right, bottom - 1}, {midX, bottom}}},
    };
    Shape full{"Full", {}}, frame{"Frame", {}}, widening{"Widening", {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) full.Dots.push_back({x, y});
        frame.Dots.insert(frame.Dots.end(), {{0, y}, {right, y}});
        // Later rows widen the box, to the left by one column a row and to the right by two.
        widening.Dots.insert(widening.Dots.end(), {{std::max(0, midX - y), y}, {std::min(right, midX + 2 * y), y}});
    }
    for (int x = 0; x < width; ++x) frame.Dots.insert(frame.Dots.end(), {{x, 0}, {x, bottom}});
    shapes.insert(shapes.end(), {full, frame, widening});
    for (int x = 0; x < width; ++x) shapes.push_back({"Column" + std::to_string(x) + "OfTheLastRow", {{x, bottom}}});
    for (int y = 0; y < height; ++y) shapes.push_back({"Row" + std::to_string(y) + "Alone", {{midX, y}}});
    return shapes;
}

// Widths on and beside the runs of the paths (16 and 32 pixels) and their
// registers (4, 8 and 16 pixels); heights that put the middle row on, next to
// and away from the top and bottom rows.
class Search : public ::testing::TestWithParam<std::tuple<PixelPath, int>> {};

TEST_P(Search, GivesTheBoxOfEveryPixelThatIsNotTheBackground) {
    const auto& [path, width] = GetParam();
    SKIP_UNLESS_AVAILABLE(path);
    for (int height : {1, 2, 3, 4, 5, 8}) {
        for (const Shape& shape : Shapes(width, height)) {
            SCOPED_TRACE(shape.Name + " on " + std::to_string(width) + " x " + std::to_string(height));
            TBitmap32 image;
            image.SetSize(width, height);
            image.Clear(Grey);
            for (const Dot& dot : shape.Dots) image.SetPixelS(dot.X, dot.Y, dot.Colour);
            const CropBounds expected = BoundsOneByOne(image);
            const CropBounds found = FindContent(image, path);
            EXPECT_EQ(found.Left, expected.Left);
            EXPECT_EQ(found.Top, expected.Top);
            EXPECT_EQ(found.Right, expected.Right);
            EXPECT_EQ(found.Bottom, expected.Bottom);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FramePasses, Search,
                         ::testing::Combine(::testing::ValuesIn(Paths),
                                            ::testing::Values(1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48,
                                                              49, 63, 64, 65, 129, 257)),
                         [](const auto& info) {
                             return PathName(std::get<0>(info.param)) + "_Width" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Copy with the colour passes.

// Every class of colour: both greys, dark, light and neither, on the edges of
// each class, and pixels that are not opaque.
const TColor32 Colours[] = {
    Grey,       SecondGrey, 0xFF000000, 0xFF070707, 0xFF030700, 0x00000000, 0x80050505, 0xFFFFFFFF,
    0xFFF8F8F8, 0xFFFAFFF8, 0x00FFFFFF, 0x7FF9F9F9, 0xFF070708, 0xFF080707, 0xFFF8F8F7, 0xFFF7F8F8,
    0xFF05FAFA, 0xFF323C46, 0xFFAAAAAB, 0x00AAAAAA, 0xFEADADAD, 0xFFA8A8A8, 0xFFAFAFAF, 0xFF080808,
    0xFFF7F7F7, 0x00F8F8F8, 0xFF0000FF, 0xFFFF0000,
};
constexpr int ColourCount = int(std::size(Colours));

// Crops of every width up to 257, so that every register's last part and
// every length of a row's end is met on each path, lying 3 columns and 1 row
// into an image whose rows are longer on both sides; each row shifts the
// colours by one place.
class Copy : public ::testing::TestWithParam<std::tuple<PixelPath, bool>> {};

TEST_P(Copy, ChangesEachPixelAsAlone) {
    const auto& [path, removeTransparency] = GetParam();
    SKIP_UNLESS_AVAILABLE(path);
    constexpr int Rows = 3;
    TBitmap32 crop;
    for (int width = 1; width <= 257; ++width) {
        SCOPED_TRACE("crop width " + std::to_string(width));
        TBitmap32 image;
        image.SetSize(width + 5, Rows + 2);
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x) image.SetPixelS(x, y, Colours[(x * 7 + y) % ColourCount]);
        }
        CopyNormalised(crop, image, CropBounds{3, 1, 3 + width - 1, Rows}, removeTransparency, path);
        ASSERT_EQ(crop.Width(), width);
        ASSERT_EQ(crop.Height(), Rows);
        for (int y = 0; y < Rows; ++y) {
            for (int x = 0; x < width; ++x) {
                const TColor32 in = image.PixelS(x + 3, y + 1);
                EXPECT_EQ(crop.PixelS(x, y), NormalisedOneByOne(in, removeTransparency))
                    << std::hex << "from " << in << std::dec << " at " << x << ", " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FramePasses, Copy,
                         ::testing::Combine(::testing::ValuesIn(Paths),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return PathName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_Checked" : "_Unchecked");
                         });

TEST(FramePasses, EmptyBoundsRaiseAsTheCopyDoes) {
    for (PixelPath path : Paths) {
        if (!PixelPathAvailable(path)) continue;
        TBitmap32 image;
        image.SetSize(4, 3);
        image.Clear(Grey);
        TBitmap32 crop;
        EXPECT_THROW(CopyNormalised(crop, image, FindContent(image, path), true, path), EInvalidOperation)
            << PathName(path);
    }
}

TEST(FramePasses, TheFastestPathIsOneThisProcessorHas) {
    EXPECT_TRUE(PixelPathAvailable(PixelPath::Narrow));
    EXPECT_TRUE(PixelPathAvailable(FastestPixelPath()));
    // The widest path the processor has, whichever that is.
    for (PixelPath path : {PixelPath::Widest, PixelPath::Wide}) {
        if (PixelPathAvailable(path)) {
            EXPECT_EQ(FastestPixelPath(), path) << PathName(path);
            break;
        }
    }
}

}  // namespace
}  // namespace lumaris::test
