// Writes the hostile files that bench/peak_memory.sh runs lumaris-convert on.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "GifWriter.h"
#include "Sprites.h"

namespace {

using namespace lumaris::test;

// Two colours: 0 the background grey, 1 red.
const std::vector<Rgb> TwoColours = {Rgb{170, 170, 170}, Rgb{255, 0, 0}};

// frames frames of width x height pixels of colour 1.
GifPlan OneColourGif(int width, int height, int frames) {
    GifPlan plan;
    plan.ScreenWidth = width;
    plan.ScreenHeight = height;
    plan.GlobalTable = TwoColours;
    plan.Frames.assign(std::size_t(frames), SolidFrame(width, height, 1));
    return plan;
}

// About 100 MB of 1 x 1 frames of 12 bytes each, the smallest an image can
// be (its descriptor, its minimum code size and a block terminator without
// data sub-blocks): the most frames a file of that size can hold. With no
// data, each pixel takes index 0's colour, the background, so the run fails at
// the first exported frame, once the whole file is loaded.
std::vector<std::uint8_t> HundredMegabytesOfTinyFrames() {
    GifWriter gif;
    gif.Header().Screen(1, 1, TwoColours);
    constexpr std::size_t FrameCount = (100000000 - 20) / 12;
    for (std::size_t i = 0; i < FrameCount; ++i) gif.Image(0, 0, 1, 1).Data(2, {});
    gif.Trailer();
    return gif.Bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    // Eight 65535 x 65535 frames whose data is a clear and an end code: the
    // file loads, and the run is refused at the first frame it decodes.
    GifWriter huge;
    huge.Header().Screen(65535, 65535, TwoColours);
    for (int i = 0; i < 8; ++i) huge.GraphicControl().Image(0, 0, 65535, 65535).Pixels(2, {});
    WriteBytes(folder / "huge-65535x65535.gif", huge.Trailer().Bytes());

    WriteBytes(folder / "hundred-thousand-frames.gif", EncodeGif(OneColourGif(1, 1, 100000)));
    WriteBytes(folder / "hundred-megabytes-of-1x1-frames.gif", HundredMegabytesOfTinyFrames());

    // The largest frame allowed, of one colour: each code one pixel longer
    // than the one before, as far as LZW goes.
    WriteBytes(folder / "max-expansion-8192x8192.gif", EncodeGif(OneColourGif(8192, 8192, 8)));

    // Codes past the table in every frame: clear, literal 1, then code 7.
    GifPlan bad = OneColourGif(64, 64, 16);
    for (GifFramePlan& frame : bad.Frames) frame.RawCodes = PackCodes({{4, 3}, {1, 3}, {7, 3}});
    WriteBytes(folder / "codes-past-table.gif", EncodeGif(bad));

    // A sprite animation cut in the middle of its pixel data.
    std::vector<std::uint8_t> sprite = lumaris::bench::MakeSpriteGif(5, 200, 200, 96);
    sprite.resize(sprite.size() / 2);
    WriteBytes(folder / "cut-in-pixel-data.gif", sprite);
    return 0;
}
