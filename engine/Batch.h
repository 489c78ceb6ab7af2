// The Convert command: every picked slot's GIF into frame files, then liste.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Bitmap32.h"
#include "FrameList.h"
#include "Slots.h"

namespace lumaris {

// What the batch and the exporter need of the window (or of whatever stands in
// for it). Every call happens on the caller's thread, in the order the run needs.
class BatchView {
public:
    virtual ~BatchView() = default;

    // The slot edit's text, read when the batch reaches the slot (UTF-8).
    virtual std::string SlotText(int slotIndex) = 0;
    virtual void SetSlotColor(int slotIndex, SlotColor color) = 0;
    virtual void SetConvertEnabled(bool enabled) = 0;
    // The "Remove transparency" check box, read for every frame.
    virtual bool RemoveTransparency() = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual int ProgressMax() = 0;
    // The preview's bitmap, which the exporter uses as its working image.
    virtual TBitmap32& Preview() = 0;
    virtual void PreviewChanged() = 0;
    // Lets waiting window events through: painting, clicks, the close box.
    virtual void ProcessMessages() = 0;
    virtual std::filesystem::path ExeName() = 0;

    // The folder the run writes into: Export beside the executable.
    virtual std::filesystem::path ExportDir();
};

// Export beside the executable: its folder joined with "Export".
std::filesystem::path ExportDirFor(const std::filesystem::path& exeName);

// The background grey of the frames and of the preview after a run.
constexpr TColor32 BackgroundColor = 0xFFAAAAAA;

// Converts one slot's GIF: five of its eight blocks of frames, each frame
// cropped, normalised and written as <index>_<frame>.bmp, three lines a frame
// appended to list. Raises the first error met; what was written stays.
void ExportAnimation(BatchView& view, std::uint8_t slotBase, const std::string& path,
                     const std::filesystem::path& exportDir, FrameList& list);

// Runs the whole Convert command over the view's slots.
void RunBatch(BatchView& view);

}  // namespace lumaris
