// One slot's GIF into frame files and frame lines, for the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Batch.h"
#include "Bitmap32.h"
#include "FrameList.h"
#include "GifImage.h"

namespace lumaris {

// What a slot is converted with, kept by a run from one slot to the next so
// that a slot takes new memory only where it needs more than those before:
// the GIF's bytes and the crop image.
struct ExportMemory {
    TGIFImage Gif;
    TBitmap32 Crop;
};

// Converts one slot's GIF: five of its eight blocks of frames, each frame
// cropped, normalised and written as <index>_<frame>.bmp, three lines a frame
// appended to list. Raises the first error met; what was written stays.
void ExportAnimation(BatchView& view, std::uint8_t slotBase, const std::string& path,
                     const std::filesystem::path& exportDir, FrameList& list, ExportMemory& memory);

}  // namespace lumaris
