#include "Batch.h"

#include <system_error>

namespace lumaris {

std::filesystem::path BatchView::ExportDir() {
    return ExportDirFor(ExeName());
}

std::filesystem::path ExportDirFor(const std::filesystem::path& exeName) {
    return exeName.parent_path() / "Export";
}

namespace {

// Convert is enabled again however the run ends.
class ConvertDisabled {
public:
    explicit ConvertDisabled(BatchView& view) : view_(view) { view_.SetConvertEnabled(false); }
    ~ConvertDisabled() {
        if (!enabled_) view_.SetConvertEnabled(true);
    }
    void Enable() {
        view_.SetConvertEnabled(true);
        enabled_ = true;
    }
    ConvertDisabled(const ConvertDisabled&) = delete;
    ConvertDisabled& operator=(const ConvertDisabled&) = delete;

private:
    BatchView& view_;
    bool enabled_ = false;
};

}  // namespace

void RunBatch(BatchView& view) {
    FrameList list;
    const std::filesystem::path exportDir = view.ExportDir();
    // A folder that cannot be created is reported by the first write into it.
    std::error_code ignored;
    if (!std::filesystem::is_directory(exportDir, ignored)) std::filesystem::create_directories(exportDir, ignored);

    ConvertDisabled convert(view);
    for (int slot = 0; slot < SlotCount; ++slot) {
        const std::string text = view.SlotText(slot);
        if (text != SlotLabels[std::size_t(slot)]) {
            view.SetSlotColor(slot, SlotColor::clYellow);
            ExportAnimation(view, SlotBase(slot), text, exportDir, list);
        }
        view.SetSlotColor(slot, SlotColor::clLime);
    }
    list.SaveToFile(exportDir / "liste.txt");
    convert.Enable();

    for (int slot = 0; slot < SlotCount; ++slot) view.SetSlotColor(slot, DesignedColor(slot));
    TBitmap32& preview = view.Preview();
    if (!preview.Empty()) {
        preview.Clear(BackgroundColor);
        view.PreviewChanged();
    }
    view.SetProgressPosition(view.ProgressMax());
}

}  // namespace lumaris
