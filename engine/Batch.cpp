#include "Batch.h"

#include <system_error>

#include "Platform.h"

namespace lumaris {

std::filesystem::path ExportDirFor(const std::filesystem::path& exeName) {
    return exeName.parent_path() / "Export";
}

void RunBatch(BatchView& view) {
    FrameList list;
    const std::filesystem::path exportDir = view.ExportDir();
    // A folder that cannot be created is reported by the first write into it.
    std::error_code ignored;
    if (!std::filesystem::is_directory(exportDir, ignored)) std::filesystem::create_directories(exportDir, ignored);
    // One run at a time in a folder, held until liste.txt is written or the run fails.
    ExportFolderLock folderLock(exportDir);

    view.RunStarted();
    ExportMemory memory;
    try {
        for (int slot = 0; slot < SlotCount; ++slot) {
            const std::string text = view.SlotText(slot);
            if (text != SlotLabels[std::size_t(slot)]) {
                view.SlotStarted(slot);
                ExportAnimation(view, SlotBase(slot), text, exportDir, list, memory);
            }
            view.SlotPassed(slot);
        }
        list.SaveToFile(exportDir / "liste.txt");
    } catch (...) {
        view.RunEnded(false);
        throw;
    }
    view.RunEnded(true);
}

}  // namespace lumaris
