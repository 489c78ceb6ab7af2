// One slot's GIF into frame files and frame lines.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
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

// Makes fileName, a file in ExportDir, the frame's file: the output index,
// "_", the frame number, ".bmp". Only the name's last part is replaced, so a
// path kept from frame to frame is not built again.
void SetFrameFileName(std::filesystem::path& fileName, const FramePlace& place) {
    // Room for two numbers of up to 11 characters and the "_" between them.
    char name[24];
    char* end = std::to_chars(name, name + 11, place.OutputIndex).ptr;
    *end++ = '_';
    end = std::to_chars(end, end + 11, place.FrameNumber).ptr;
    fileName.replace_filename(std::string_view(name, std::size_t(end - name)));
    fileName += ".bmp";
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

// crop is the frame's crop image and fileName a file in ExportDir; the caller
// passes the same ones for every frame so that their memory is taken once,
// not once a frame.
void ExportFrame(BatchView& view, const TGIFImage& gif, std::size_t frameIndex, const FramePlace& place,
                 std::filesystem::path& fileName, TBitmap32& crop, FrameList& list) {
    TBitmap32& work = view.Preview();
    gif.AssignFrame(frameIndex, work);
    view.FrameLoaded(place);

    const PixelPath path = FastestPixelPath();
    CopyNormalised(crop, work, FindContent(work, path), view.RemoveTransparency(), path);
    view.ProcessMessages();

    SetFrameFileName(fileName, place);
    crop.SaveToFile(fileName);
    AddFrameLines(list, place, crop.Width() / 2);
}

}  // namespace

void ExportAnimation(BatchView& view, std::uint8_t slotBase, const std::string& path,
                     const std::filesystem::path& exportDir, FrameList& list, ExportMemory& memory) {
    TGIFImage& gif = memory.Gif;
    gif.LoadFromFile(PathFromUtf8(path));

    const int slotIndex = slotBase / OutputsPerSlot;
    const std::size_t perBlock = gif.Images().size() / BlockCount;
    TBitmap32& crop = memory.Crop;
    std::filesystem::path fileName = exportDir / "0_0.bmp";
    for (int pass = 0; pass < OutputsPerSlot; ++pass) {
        const std::size_t first = std::size_t(ExportedBlocks[pass]) * perBlock;
        for (std::size_t i = 0; i < perBlock; ++i) {
            const FramePlace place{slotIndex, pass, int(slotBase) + pass, int(i)};
            ExportFrame(view, gif, first + i, place, fileName, crop, list);
        }
        view.PassDone(slotIndex, pass, int(slotBase) + pass);
    }
}

}  // namespace lumaris
