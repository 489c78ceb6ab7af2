// A window for the window layer's tests: a TFormView that answers from its
// fields and records every call on its controls.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap32.h"
#include "FormView.h"
#include "Slots.h"
#include "SystemText.h"

namespace lumaris::test {

// Stands in for a window: answers from its fields and records every call on
// its controls, in order, as a short text such as "SetSlotColor 4 clYellow".
// Handing out the preview is not recorded: what matters is PreviewChanged.
class RecordingView : public TFormView {
public:
    explicit RecordingView(std::filesystem::path exeName);

    std::string SlotText(int slotIndex) override;
    bool RemoveTransparency() override;
    TBitmap32& Preview() override { return preview; }
    void ProcessMessages() override;

    // Picks a file for a slot (by its index, order - 1).
    void Pick(int slotIndex, const std::filesystem::path& gif) { slotTexts[std::size_t(slotIndex)] = DisplayPath(gif); }

    std::vector<std::string> slotTexts;  // starts as the labels
    bool removeTransparency = true;
    int progressMin = 0;
    int progressMax = 65;
    std::filesystem::path exeName;
    TBitmap32 preview;
    // Runs inside ProcessMessages, as user input handled during a run would.
    std::function<void(RecordingView&)> onProcessMessages;

    std::vector<std::string> calls;
    // The last colour set for each slot; "" for a slot never set.
    std::vector<std::string> slotColors;
    bool convertEnabled = true;
    int progressPosition = 0;
    std::string caption = "Kestrune Lumaris Convertor";
    // Where the focus is: "Convert", "Form" or "Elsewhere".
    std::string focus = "Convert";
    // The dialog: what ExecuteDialog answers (the file the user confirms, or
    // none for a cancel), and the file it holds.
    std::optional<std::string> dialogAnswer;
    std::string dialogFileName;
    // What AskYesNo answers; the default it was asked with, each time.
    bool answerYes = false;
    std::vector<TAnswer> questionDefaults;
    // The boxes shown, as "Error: <text>" or "Warning: <text>", and the questions asked.
    std::vector<std::string> boxes;
    std::vector<std::string> questions;
    bool closed = false;
    // The settings file; none unless a test gives one, so that no test
    // touches the real user's settings.
    std::filesystem::path settingsFile;
    // What the folder dialog answers (none for a cancel), and the folders opened.
    std::optional<std::string> folderAnswer;
    std::vector<std::string> foldersOpened;
    std::string exportDirText;

    using TFormView::ShowExportDir;

protected:
    void SetSlotText(int slotIndex, const std::string& text) override;
    void SetSlotColor(int slotIndex, SlotColor color) override;
    bool ConvertEnabled() override { return convertEnabled; }
    void SetConvertEnabled(bool enabled) override;
    void SetProgressPosition(int position) override;
    int ProgressMin() override {
        calls.push_back("ProgressMin");
        return progressMin;
    }
    int ProgressMax() override;
    void PreviewChanged() override;
    void SetPreviewColor(TRgb color) override;
    std::string Caption() override { return caption; }
    void SetCaption(const std::string& text) override;
    std::filesystem::path ExeName() override;
    bool ConvertHasFocus() override { return focus == "Convert"; }
    bool FormHasFocus() override { return focus == "Form"; }
    void FocusForm() override;
    void FocusConvert() override;
    void SetDialogTitle(const std::string& title) override;
    bool ExecuteDialog() override;
    std::string DialogFileName() override { return dialogFileName; }
    void SetDialogFileName(const std::string& fileName) override;
    void ShowBox(TBoxIcon icon, const std::string& text) override;
    bool AskYesNo(const std::string& text, TAnswer byDefault) override;
    void CloseWindow() override;
    std::filesystem::path SettingsFile() override { return settingsFile; }
    void SetRemoveTransparency(bool checked) override;
    void SetExportDirText(const std::string& path) override;
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) override;
    void OpenFolder(const std::filesystem::path& folder) override;
};

const char* ColorName(SlotColor color);

}  // namespace lumaris::test
