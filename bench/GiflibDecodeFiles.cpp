// Decodes each file named on the command line with giflib, every frame to
// ARGB, and writes nothing: the end-to-end script's reference time.
#include <cstdio>
#include <vector>

#include "Files.h"
#include "GiflibReference.h"

int main(int argc, char** argv) {
    std::vector<lumaris::TColor32> pixels;
    std::size_t bytes = 0;
    for (int i = 1; i < argc; ++i) {
        const bool decoded = lumaris::test::DecodeWithGiflib(
            lumaris::test::ReadBytes(argv[i]), pixels,
            [&](const lumaris::test::GiflibFrame& frame) { bytes += std::size_t(frame.Width) * frame.Height * 4; });
        if (!decoded) {
            std::fprintf(stderr, "giflib could not decode %s\n", argv[i]);
            return 1;
        }
    }
    // The checksum-like total keeps the decoding from being optimised away.
    return bytes == 0 ? 1 : 0;
}
