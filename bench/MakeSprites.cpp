// Writes the generated sprite set as sprite01.gif ... into a folder, for the
// timing scripts; with SIDE (0: the usual sizes), every frame SIDE x SIDE
// pixels; with VARIANT, the same files with another figure drawn in each.
//   lumaris-make-sprites FOLDER COUNT [SIDE [VARIANT]]
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Files.h"
#include "Sprites.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT [SIDE [VARIANT]]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const int side = argc > 3 ? std::stoi(argv[3]) : 0;
    const auto variant = std::uint32_t(argc > 4 ? std::stoul(argv[4]) : 0);
    const auto files = lumaris::bench::MakeSpriteSet(std::stoi(argv[2]), side, variant);
    for (std::size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "sprite%02zu.gif", i + 1);
        lumaris::test::WriteBytes(folder / name, files[i]);
    }
    return 0;
}
