// One slot's GIF into frame files and frame lines.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <string_view>
#include <string>
#include <utility>

#include "Errors.h"
#include "Exporter.h"
#include "FramePasses.h"
#include "GifImage.h"
#include "SystemText.h"

namespace lumaris {

namespace {

// The blocks of frames exported, in pass order: pass k writes output index
// SlotBase + k from block ExportedBlocks[k] of the eight.
constexpr int ExportedBlocks[OutputsPerSlot] = {4, 0, 5, 1, 6};

// Makes fileName the frame's file: the folder's part of it (its first
// folderLength characters, kept from frame to frame) followed by the output
// index, "_", the frame number and ".bmp". It is the name replacing the last
// part of a path in the folder would give, made without a path.
void SetFrameFileName(std::filesystem::path::string_type& fileName, std::size_t folderLength,
                      const FramePlace& place) {
    // Room for two numbers of up to 11 characters, the "_" between them and ".bmp".
    char name[28];
    char* end = std::to_chars(name, name + 11, place.OutputIndex).ptr;
    *end++ = '_';
    end = std::to_chars(end, end + 11, place.FrameNumber).ptr;
    constexpr std::string_view Extension = ".bmp";
    end = std::copy(Extension.begin(), Extension.end(), end);
    fileName.resize(folderLength);
    fileName.append(name, end);  // ASCII, widened where the system's names are wide
}

// The frame's three lines: "<output index>:<frame number>", "CenterX:<x>",
// "CenterY:0", each made in place, without a string of its own.
void AddFrameLines(FrameList& list, const FramePlace& place, int centerX) {
    // Room for "CenterX:" or two numbers of up to 11 characters and the ":".
    char line[24];
    char* end = std::to_chars(line, line + 11, place.OutputIndex).ptr;
    *end++ = ':';
    end = std::to_chars(end, end + 11, place.FrameNumber).ptr;
    list.Add(std::string_view(line, std::size_t(end - line)));
    constexpr std::string_view CenterX = "CenterX:";
    end = std::to_chars(std::copy(CenterX.begin(), CenterX.end(), line), line + sizeof line, centerX).ptr;
    list.Add(std::string_view(line, std::size_t(end - line)));
    list.Add("CenterY:0");
}

// What every frame of one slot is exported with, the same for each frame so
// that the crop image's and the file name's memory is taken once, not once a
// frame.
struct SlotExport {
    BatchView& View;
    const TGIFImage& Gif;
    TBitmap32& Crop;
    FrameList& List;
    // A file in ExportDir whose first FolderLength characters are the folder's.
    std::filesystem::path::string_type FileName;
    std::size_t FolderLength;
};

void ExportFrame(SlotExport& slot, std::size_t frameIndex, const FramePlace& place) {
    TBitmap32& work = slot.View.Preview();
    try {
        slot.Gif.AssignFrame(frameIndex, work);
        slot.View.FrameLoaded(place);

        const PixelPath path = FastestPixelPath();
        CopyNormalised(slot.Crop, work, FindContent(work, path), slot.View.RemoveTransparency(), path);
    } catch (const std::bad_alloc&) {
        // The working image or the crop: either holds up to a whole frame.
        const TGIFFrame frame = slot.Gif.Images()[frameIndex];
        throw EOutOfMemory("Not enough memory for a frame of " + std::to_string(frame.Width) + " x " +
                           std::to_string(frame.Height) + " pixels");
    }
    slot.View.ProcessMessages();

    SetFrameFileName(slot.FileName, slot.FolderLength, place);
    slot.Crop.SaveToFile(slot.FileName);
    AddFrameLines(slot.List, place, slot.Crop.Width() / 2);
}

}  // namespace

void ExportAnimation(BatchView& view, std::uint8_t slotBase, const std::string& path,
                     const std::filesystem::path& exportDir, FrameList& list, ExportMemory& memory) {
    TGIFImage& gif = memory.Gif;
    gif.LoadFromFile(PathFromUtf8(path));

    const int slotIndex = slotBase / OutputsPerSlot;
    const FrameUse use = FrameUseOf(gif.Images().size(), gif.Damage());
    view.SlotLoaded(slotIndex, use);
    const std::size_t perBlock = use.FramesPerBlock;
    // The folder's part of every frame's name: the folder and, where needed,
    // a separator, as a file's path in it starts.
    std::filesystem::path::string_type folder = (exportDir / "0_0.bmp").remove_filename().native();
    const std::size_t folderLength = folder.size();
    SlotExport slot{view, gif, memory.Crop, list, std::move(folder), folderLength};
    for (int pass = 0; pass < OutputsPerSlot; ++pass) {
        const std::size_t first = std::size_t(ExportedBlocks[pass]) * perBlock;
        for (std::size_t i = 0; i < perBlock; ++i) {
            const FramePlace place{slotIndex, pass, int(slotBase) + pass, int(i)};
            ExportFrame(slot, first + i, place);
        }
        view.PassDone(slotIndex, pass, int(slotBase) + pass);
    }
}

}  // namespace lumaris
