/*
 * Decodes a GIF from memory with giflib and hands each image on as TColor32 pixels. giflib pulls
 * its input through ReadFromMemory, which advances a MemoryReader local to the decoding call. Once
 * the whole file is slurped, the images are expanded one at a time into the same pixels buffer and
 * passed to onFrame.
 */
#include "GiflibReference.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace lumaris::test {

namespace {

// giflib's input: the file's bytes from the start.
struct MemoryReader {
    const std::vector<std::uint8_t>* File;  // the whole file
    std::size_t Pos;                        // the next byte giflib reads
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    // Cuts the request to what is left: with 3 bytes remaining and 10 wanted it returns 3, and
    // giflib treats the short count as a read error.
    const std::size_t count = std::min<std::size_t>(std::size_t(length), reader->File->size() - reader->Pos);
    std::memcpy(buffer, reader->File->data() + reader->Pos, count);
    reader->Pos += count;
    return int(count);
}

}  // namespace

bool DecodeWithGiflib(const std::vector<std::uint8_t>& file, std::vector<TColor32>& pixels,
                      const std::function<void(const GiflibFrame&)>& onFrame) {
    MemoryReader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (gif == nullptr) return false;
    const bool decoded = DGifSlurp(gif) == GIF_OK;
    // A failed slurp skips the loop but still reaches DGifCloseFile, which frees the handle.
    for (int i = 0; decoded && i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // Every index a byte can hold, so that the expansion below needs no check.
        std::array<TColor32, 256> colours;
        colours.fill(Color32(0, 0, 0));
        for (int c = 0; map != nullptr && c < std::min(map->ColorCount, 256); ++c) {
            const GifColorType& entry = map->Colors[c];
            colours[std::size_t(c)] = Color32(entry.Red, entry.Green, entry.Blue);
        }
        const std::size_t count = std::size_t(image.ImageDesc.Width) * std::size_t(image.ImageDesc.Height);
        // The buffer only grows, so after a larger image its tail holds old colours beyond count.
        if (pixels.size() < count) pixels.resize(count);
        const GifByteType* indices = image.RasterBits;
        for (std::size_t p = 0; p < count; ++p) pixels[p] = colours[indices[p]];
        onFrame(GiflibFrame{image.ImageDesc.Width, image.ImageDesc.Height, pixels.data()});
    }
    DGifCloseFile(gif, &error);
    return decoded;
}

}  // namespace lumaris::test
