// Decodes each file named on the command line with giflib, every frame to
// ARGB, and writes nothing: the end-to-end script's reference time.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "GiflibDecode.h"

int main(int argc, char** argv) {
    std::vector<std::uint32_t> argb;
    std::size_t bytes = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t produced = lumaris::bench::DecodeWithGiflib(file, argb);
        if (produced == 0) {
            std::fprintf(stderr, "giflib could not decode %s\n", argv[i]);
            return 1;
        }
        bytes += produced;
    }
    // The checksum-like total keeps the decoding from being optimised away.
    return bytes == 0 ? 1 : 0;
}
