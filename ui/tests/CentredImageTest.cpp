// Where both windows' image controls draw their bitmap: centred, one to one.
#include <gtest/gtest.h>

#include "CentredImage.h"

namespace {

struct OriginCase {
    const char* Name;
    int ClientWidth, ClientHeight;
    int BitmapWidth, BitmapHeight;
    int X, Y;
};

class CentredImage : public ::testing::TestWithParam<OriginCase> {};

TEST_P(CentredImage, OriginOfTheBitmap) {
    const OriginCase& row = GetParam();
    lumaris::TBitmap32 bitmap;
    bitmap.SetSize(row.BitmapWidth, row.BitmapHeight);
    const TImageOrigin origin = CentredImageOrigin(row.ClientWidth, row.ClientHeight, bitmap);
    EXPECT_EQ(origin.X, row.X);
    EXPECT_EQ(origin.Y, row.Y);
}

INSTANTIATE_TEST_SUITE_P(
    Origins, CentredImage,
    ::testing::Values(
        // The form's preview, 265 x 306, with a frame 7 x 2: the odd pixel
        // left over goes to the right and the bottom.
        OriginCase{"SmallFrame", 265, 306, 7, 2, 129, 152},
        OriginCase{"FillsTheControl", 265, 306, 265, 306, 0, 0},
        OriginCase{"NoBitmap", 265, 306, 0, 0, 132, 153},
        // Larger than the control: it starts before the edge, rounded towards zero.
        OriginCase{"WiderThanTheControl", 265, 306, 300, 306, -17, 0},
        OriginCase{"TallerByOne", 265, 306, 265, 307, 0, 0},
        OriginCase{"OddRoomBothWays", 398, 459, 100, 100, 149, 179}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
