// The Convert command: every picked slot's GIF into frame files, then liste.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Bitmap32.h"
#include "FrameList.h"
#include "GifImage.h"
#include "Slots.h"

namespace lumaris {

// Where a run stands when it reports a frame.
struct FramePlace {
    int SlotIndex;    // order - 1
    int Pass;         // 0 to OutputsPerSlot - 1
    int OutputIndex;  // SlotBase + Pass: the first number of the frame's file name
    int FrameNumber;  // counted from 0 within the pass
};

// What a run reads from whoever started it (the window, the command line, a
// test) and what it tells them as it goes. Every call happens on the caller's
// thread, in the order the run meets it.
class BatchView {
public:
    virtual ~BatchView() = default;

    // What the run reads, each when it reaches it: the export folder once at
    // the start, a slot's text (UTF-8) when the batch comes to the slot, the
    // "Remove transparency" option for every frame.
    virtual std::filesystem::path ExportDir() = 0;
    virtual std::string SlotText(int slotIndex) = 0;
    virtual bool RemoveTransparency() = 0;
    // The working image every frame is loaded into; the window's preview.
    virtual TBitmap32& Preview() { return preview_; }

    // What the run reports; each does nothing unless a view cares.
    virtual void RunStarted() {}
    // A picked slot's GIF is about to be converted.
    virtual void SlotStarted(int /*slotIndex*/) {}
    // The frame is in Preview(), uncropped.
    virtual void FrameLoaded(const FramePlace& /*place*/) {}
    // Once per frame, before its file is written: the window lets waiting
    // events through (painting, clicks, the close box).
    virtual void ProcessMessages() {}
    // outputIndex is SlotBase + pass: the index the pass has written.
    virtual void PassDone(int /*slotIndex*/, int /*pass*/, int /*outputIndex*/) {}
    // The batch has passed the slot, converted or skipped as unpicked.
    virtual void SlotPassed(int /*slotIndex*/) {}
    // After liste.txt is written (completed), or when an error ends the run.
    virtual void RunEnded(bool /*completed*/) {}

private:
    TBitmap32 preview_;
};

// Export beside the executable: its folder joined with "Export".
std::filesystem::path ExportDirFor(const std::filesystem::path& exeName);

// The background grey of the frames and of the preview after a run.
constexpr TColor32 BackgroundColor = 0xFFAAAAAA;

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

// Runs the whole Convert command over the view's slots.
void RunBatch(BatchView& view);

}  // namespace lumaris
