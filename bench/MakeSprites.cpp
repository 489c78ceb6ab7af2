// Writes the generated sprite set as sprite01.gif ... into a folder, for the
// end-to-end timing script.
#include <cstdio>
#include <filesystem>
#include <string>

#include "Files.h"
#include "Sprites.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto files = lumaris::bench::MakeSpriteSet(std::stoi(argv[2]));
    for (std::size_t i = 0; i < files.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "sprite%02zu.gif", i + 1);
        lumaris::test::WriteBytes(folder / name, files[i]);
    }
    return 0;
}
