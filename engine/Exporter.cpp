// One slot's GIF into frame files and frame lines.
#include <cstdint>
#include <string>

#include "Batch.h"
#include "FramePasses.h"
#include "GifImage.h"
#include "Platform.h"

namespace lumaris {

namespace {

// The blocks of frames exported, in pass order: pass k writes output index
// SlotBase + k from block ExportedBlocks[k] of the eight.
constexpr int ExportedBlocks[OutputsPerSlot] = {4, 0, 5, 1, 6};
constexpr int BlockCount = 8;

// The frame's file: ExportDir, the output index, "_", the frame number, ".bmp".
std::filesystem::path FrameFileName(const std::filesystem::path& exportDir, const FramePlace& place) {
    std::filesystem::path name = exportDir;
    name /= std::to_string(place.OutputIndex) + "_" + std::to_string(place.FrameNumber) + ".bmp";
    return name;
}

// crop is the frame's crop image; the caller passes the same bitmap for every
// frame so that its memory is taken once, not once a frame.
void ExportFrame(BatchView& view, const TGIFImage& gif, std::size_t frameIndex, const FramePlace& place,
                 const std::filesystem::path& exportDir, TBitmap32& crop, FrameList& list) {
    TBitmap32& work = view.Preview();
    gif.AssignFrame(frameIndex, work);
    view.FrameLoaded(place);

    const PixelPath path = FastestPixelPath();
    CopyNormalised(crop, work, FindContent(work, path), view.RemoveTransparency(), path);
    view.ProcessMessages();

    crop.SaveToFile(FrameFileName(exportDir, place));
    list.Add(std::to_string(place.OutputIndex) + ":" + std::to_string(place.FrameNumber));
    list.Add("CenterX:" + std::to_string(crop.Width() / 2));
    list.Add("CenterY:0");
}

}  // namespace

void ExportAnimation(BatchView& view, std::uint8_t slotBase, const std::string& path,
                     const std::filesystem::path& exportDir, FrameList& list, ExportMemory& memory) {
    TGIFImage& gif = memory.Gif;
    gif.LoadFromFile(PathFromUtf8(path));

    const int slotIndex = slotBase / OutputsPerSlot;
    const std::size_t perBlock = gif.Images().size() / BlockCount;
    TBitmap32& crop = memory.Crop;
    for (int pass = 0; pass < OutputsPerSlot; ++pass) {
        const std::size_t first = std::size_t(ExportedBlocks[pass]) * perBlock;
        for (std::size_t i = 0; i < perBlock; ++i) {
            const FramePlace place{slotIndex, pass, int(slotBase) + pass, int(i)};
            ExportFrame(view, gif, first + i, place, exportDir, crop, list);
        }
        view.PassDone(slotIndex, pass, int(slotBase) + pass);
    }
}

}  // namespace lumaris
