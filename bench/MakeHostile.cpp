// Writes the hostile files that bench/peak_memory.sh runs lumaris-convert on.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GifEncoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace lumaris::bench;

bool Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

GifPlan OneColourGif(int width, int height, int frames) {
    GifPlan plan;
    plan.ScreenWidth = width;
    plan.ScreenHeight = height;
    plan.GlobalPalette = {0xAAAAAA, 0xFF0000};
    GifFramePlan frame;
    frame.Width = width;
    frame.Height = height;
    frame.Indices.assign(std::size_t(width) * std::size_t(height), 1);
    plan.Frames.assign(std::size_t(frames), frame);
    return plan;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    bool ok = true;

    // A 65535 x 65535 frame whose data is a clear and an end code.
    Bytes huge = EncodeGif(OneColourGif(1, 1, 1));
    // The screen's size at offset 6, the image's 5 bytes after its separator
    // (0x2C), which follows the header, the two-entry table and the graphic control.
    const std::size_t separator = 6 + 7 + 6 + 8;
    for (std::size_t at : {std::size_t(6), separator + 5}) {
        huge[at] = huge[at + 1] = huge[at + 2] = huge[at + 3] = 0xFF;
    }
    ok &= Write(folder / "huge-65535x65535.gif", huge);

    ok &= Write(folder / "hundred-thousand-frames.gif", EncodeGif(OneColourGif(1, 1, 100000)));

    // The largest frame allowed, of one colour: each code one pixel longer
    // than the one before, as far as LZW goes.
    ok &= Write(folder / "max-expansion-8192x8192.gif", EncodeGif(OneColourGif(8192, 8192, 8)));

    // Codes past the table in every frame: clear, literal 1, then code 7.
    GifPlan bad = OneColourGif(64, 64, 16);
    for (GifFramePlan& frame : bad.Frames) frame.RawCodes = {0xCC, 0x01};
    ok &= Write(folder / "codes-past-table.gif", EncodeGif(bad));

    // A sprite animation cut in the middle of its pixel data.
    Bytes sprite = MakeSpriteGif(5, 200, 200, 96);
    sprite.resize(sprite.size() / 2);
    ok &= Write(folder / "cut-in-pixel-data.gif", sprite);
    return ok ? 0 : 1;
}
