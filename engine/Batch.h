// The Convert command: every picked slot's GIF into frame files, then liste.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Bitmap32.h"
#include "EarlierFiles.h"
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

// A slot's GIF is cut into this many equal blocks of frames, of which
// OutputsPerSlot are exported.
constexpr int BlockCount = 8;

// How a slot uses its GIF's frames: FramesPerBlock frames in each of the
// eight blocks, the last LeftOver frames in none; and what of the file the
// load got past to find them.
struct FrameUse {
    std::size_t FrameCount = 0;
    std::size_t FramesPerBlock = 0;
    std::size_t LeftOver = 0;
    TGIFDamage Damage;

    bool ExportsNothing() const { return FramesPerBlock == 0; }
    // Whether the user should hear of it: nothing exported, frames unused, or
    // a damaged file, whose frames may not be all the animation had.
    bool Notable() const { return ExportsNothing() || LeftOver != 0 || Damage.Any(); }
};

constexpr FrameUse FrameUseOf(std::size_t frameCount, const TGIFDamage& damage = {}) {
    return FrameUse{frameCount, frameCount / BlockCount, frameCount % BlockCount, damage};
}

// Makes the export folder and its missing parents. Raises Exception ("Cannot
// create folder "%s". %s") when it is still no folder: a file in its place, a
// parent the user may not write. A run calls it before any slot starts, so
// that the folder's error is not blamed on the first slot's file.
void MakeExportFolder(const std::filesystem::path& exportDir);

// What of a damaged file the load got past, and where: "the file ends inside
// frame 13's pixel data", "byte 0x00 at 4512, after frame 35, read as the
// end", "frame 4's pixel data rejected"; parts joined by "; ". Empty for an
// undamaged file.
std::string DamageReport(const TGIFDamage& damage);

// What a run did with a slot's frames, for the user: "7 frames, fewer than 8:
// nothing exported", "19 frames: 5 blocks of 2 exported, the last 3 frames not
// used"; "16 frames: 5 blocks of 2 exported" when every frame is used; a
// damaged file's report ends in "; damaged: " and its DamageReport.
std::string FrameUseReport(const FrameUse& use);
// What a pick will give the slot, before a run: "5 blocks of 2 frames",
// "5 blocks of 2 frames, 3 frames left over", "fewer than 8 frames: nothing
// will be exported".
std::string FrameUseOutlook(const FrameUse& use);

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
    // A picked slot's GIF is about to be converted; path is the slot's text.
    virtual void SlotStarted(int /*slotIndex*/, const std::string& /*path*/) {}
    // The slot's GIF is loaded: how many frames it has and how they are used.
    virtual void SlotLoaded(int /*slotIndex*/, const FrameUse& /*use*/) {}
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

    // The figure beyond this run's slots. After the last slot, with the
    // folder held:
    // - before liste.txt is written, when the run converted at least one slot
    //   and the liste.txt there lists frames of other slots whose files are
    //   still there, the batch asks KeepOtherSlots. true keeps those frames'
    //   lines (the old list's lines for the slots not converted now, of the
    //   frames whose file is there) in the new list, each slot where the
    //   table puts it; false, the default, writes this run's slots alone. The
    //   window asks KeepOtherSlotsQuestion(others) with Yes the default; the
    //   command line answers its option and otherwise says
    //   OtherSlotsDroppedText(others);
    // - when that liste.txt cannot be read or is no frame list, it is replaced
    //   as always and, once the new list is written, EarlierListUnread gets
    //   the reason, which EarlierListUnreadText words for the user.
    virtual bool KeepOtherSlots(const OtherSlots& /*others*/) { return false; }
    virtual void EarlierListUnread(const std::string& /*reason*/) {}
    // After RunEnded(true), the folder still held: the frame files the new
    // liste.txt does not name, only when there are some. The view may call
    // RemoveStaleFrames(stale) from here, where the run's lock keeps other
    // runs out. The window shows StaleFramesLine(stale) in the box after the
    // run and asks StaleFramesQuestion, No the default.
    virtual void StaleFramesFound(const StaleFrames& /*stale*/) {}

private:
    TBitmap32 preview_;
};

// Export beside the executable: its folder joined with "Export".
std::filesystem::path ExportDirFor(const std::filesystem::path& exeName);

// The background grey of the frames and of the preview after a run.
constexpr TColor32 BackgroundColor = 0xFFAAAAAA;

// Runs the whole Convert command over the view's slots.
void RunBatch(BatchView& view);

}  // namespace lumaris
