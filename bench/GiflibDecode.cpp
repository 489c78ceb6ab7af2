/*
 * Decodes a GIF from memory with giflib and expands every frame to opaque ARGB, returning the
 * bytes produced. giflib pulls its input through a callback whose read position lives in the
 * caller's stack frame, so that reader must last until the file is closed. Each frame overwrites
 * the buffer from its start, leaving the last one there.
 */
#include "GiflibDecode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace lumaris::bench {

namespace {

struct MemoryReader {
    const std::vector<std::uint8_t>* File;
    std::size_t Pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    // Near the end of the file the count comes out short, down to 0, which giflib takes as a
    // failed read.
    const std::size_t count = std::min<std::size_t>(std::size_t(length), reader->File->size() - reader->Pos);
    std::memcpy(buffer, reader->File->data() + reader->Pos, count);
    reader->Pos += count;
    return int(count);
}

}  // namespace

std::size_t DecodeWithGiflib(const std::vector<std::uint8_t>& file, std::vector<std::uint32_t>& argb) {
    MemoryReader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (gif == nullptr) return 0;
    std::size_t bytes = 0;
    if (DGifSlurp(gif) == GIF_OK) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            // All 256 slots exist and start at 0, so an index beyond a short or absent table gives
            // 0.
            std::uint32_t colours[256] = {};
            for (int c = 0; map != nullptr && c < map->ColorCount; ++c) {
                const GifColorType& entry = map->Colors[c];
                colours[c] = 0xFF000000u | std::uint32_t(entry.Red) << 16 | std::uint32_t(entry.Green) << 8 | entry.Blue;
            }
            const std::size_t pixels = std::size_t(image.ImageDesc.Width) * std::size_t(image.ImageDesc.Height);
            if (argb.size() < pixels) argb.resize(pixels);
            const GifByteType* indices = image.RasterBits;
            for (std::size_t p = 0; p < pixels; ++p) argb[p] = colours[indices[p]];
            bytes += pixels * 4;
        }
    }
    DGifCloseFile(gif, &error);
    return bytes;
}

}  // namespace lumaris::bench
