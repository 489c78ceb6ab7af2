/*
 * Drives one conversion run. RunBatch walks the slots in order, passes each picked one to
 * ExportAnimation and gathers the lines of all slots in one list, written last. The view supplies
 * the inputs and hears of progress. The text functions only word a FrameUse, after or before a
 * conversion.
 */
#include "Batch.h"

#include <system_error>

#include "Errors.h"
#include "Exporter.h"
#include "Platform.h"

namespace lumaris {

namespace {

// "1 frame", "3 frames".
std::string Frames(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

}  // namespace

std::string FrameUseReport(const FrameUse& use) {
    if (use.ExportsNothing()) {
        return Frames(use.FrameCount) + ", fewer than " + std::to_string(BlockCount) + ": nothing exported";
    }
    std::string report = Frames(use.FrameCount) + ": " + std::to_string(OutputsPerSlot) + " blocks of " +
                         std::to_string(use.FramesPerBlock) + " exported";
    // LeftOver counts only frames past the eighth block: of 16 frames 10 are exported, yet no
    // remainder is mentioned.
    if (use.LeftOver == 1) report += ", the last frame not used";
    if (use.LeftOver > 1) report += ", the last " + Frames(use.LeftOver) + " not used";
    return report;
}

std::string FrameUseOutlook(const FrameUse& use) {
    if (use.ExportsNothing()) return "fewer than " + std::to_string(BlockCount) + " frames: nothing will be exported";
    std::string outlook = std::to_string(OutputsPerSlot) + " blocks of " + Frames(use.FramesPerBlock);
    if (use.LeftOver != 0) outlook += ", " + Frames(use.LeftOver) + " left over";
    return outlook;
}

// A bare file name has no parent path, so the result is then the relative "Export".
std::filesystem::path ExportDirFor(const std::filesystem::path& exeName) {
    return exeName.parent_path() / "Export";
}

void RunBatch(BatchView& view) {
    FrameList list;
    const std::filesystem::path exportDir = view.ExportDir();
    // A folder that cannot be created is reported by the first write into it,
    // which then says why the folder is not there.
    std::error_code notMade;
    // create_directories overwrites what is_directory left in notMade, so it stays set only if the
    // folder could not be made.
    if (!std::filesystem::is_directory(exportDir, notMade)) std::filesystem::create_directories(exportDir, notMade);
    // One run at a time in a folder, held until liste.txt is written or the run fails.
    ExportFolderLock folderLock(exportDir);

    view.RunStarted();
    // Declared outside the loop so that its GIF and crop image are reused from slot to slot.
    ExportMemory memory;
    try {
        for (int slot = 0; slot < SlotCount; ++slot) {
            const std::string text = view.SlotText(slot);
            // A slot still showing its label counts as unpicked.
            if (text != SlotLabels[std::size_t(slot)]) {
                view.SlotStarted(slot, text);
                ExportAnimation(view, SlotBase(slot), text, exportDir, list, memory);
            }
            view.SlotPassed(slot);
        }
        list.SaveToFile(exportDir / "liste.txt");
    } catch (EFCreateError& error) {
        // The error is caught by reference, so the bare throw below passes on the added folder
        // details.
        if (notMade) error.SetFolderNotMade(DisplayPath(exportDir), TrimSystemErrorText(notMade.message()));
        view.RunEnded(false);
        throw;
    } catch (...) {
        view.RunEnded(false);
        throw;
    }
    // Outside the try, so an exception thrown here does not lead to a second RunEnded.
    view.RunEnded(true);
}

}  // namespace lumaris
