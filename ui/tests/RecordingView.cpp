/*
 * Implements the test window: a setter appends a line to calls and then stores its argument in the
 * matching field, while a getter here logs the query and returns a field the test can preset.
 * Tests therefore check either the ordered call list or the final state. The log entry comes
 * first, so a slot call that then throws on a bad index still leaves its trace. Some simple
 * getters defined inline in the header log nothing, so their use does not show in the order.
 */
#include "RecordingView.h"

#include <utility>

namespace lumaris::test {

// The names double as expected values in tests, since SetSlotColor puts them in both calls and
// slotColors. A value outside the four cases falls out of the switch and gives "?".
const char* ColorName(SlotColor color) {
    switch (color) {
        case SlotColor::clSilver: return "clSilver";
        case SlotColor::clWindow: return "clWindow";
        case SlotColor::clYellow: return "clYellow";
        case SlotColor::clLime: return "clLime";
    }
    return "?";
}

RecordingView::RecordingView(std::filesystem::path exe)
    : exeName(std::move(exe)), slotColors(SlotCount) {
    // slotColors already holds SlotCount empty strings, but slotTexts grows here by one entry per
    // label, so the labels decide which indexes SlotText accepts.
    for (std::string_view label : SlotLabels) slotTexts.emplace_back(label);
}

std::string RecordingView::SlotText(int slotIndex) {
    calls.push_back("SlotText " + std::to_string(slotIndex));
    // A negative index turns into a huge size_t, so at() throws std::out_of_range for it as for
    // one past the end.
    return slotTexts.at(std::size_t(slotIndex));
}

void RecordingView::SetSlotText(int slotIndex, const std::string& text) {
    calls.push_back("SetSlotText " + std::to_string(slotIndex) + " " + text);
    slotTexts.at(std::size_t(slotIndex)) = text;
}

void RecordingView::SetPreviewColor(TRgb color) {
    calls.push_back("SetPreviewColor " + std::to_string(color.Red) + " " + std::to_string(color.Green) + " " +
                    std::to_string(color.Blue));
}

void RecordingView::SetCaption(const std::string& text) {
    calls.push_back("SetCaption " + text);
    caption = text;
}

void RecordingView::FocusForm() {
    calls.push_back("FocusForm");
    focus = "Form";
}

void RecordingView::FocusConvert() {
    calls.push_back("FocusConvert");
    focus = "Convert";
}

void RecordingView::SetDialogTitle(const std::string& title) {
    // The title is kept only in the call list; no field holds it.
    calls.push_back("SetDialogTitle " + title);
}

bool RecordingView::ExecuteDialog() {
    calls.push_back("ExecuteDialog");
    // A cancel returns before the assignment, so dialogFileName keeps its earlier value. The
    // answer is not used up: a second call gives the same one.
    if (!dialogAnswer) return false;
    dialogFileName = *dialogAnswer;
    return true;
}

void RecordingView::SetDialogFileName(const std::string& fileName) {
    calls.push_back("SetDialogFileName " + fileName);
    dialogFileName = fileName;
}

void RecordingView::ShowBox(TBoxIcon icon, const std::string& text) {
    calls.push_back("ShowBox");
    // Any icon other than Error is filed as a warning. The text goes to boxes, while calls notes
    // only that a box came up.
    boxes.push_back((icon == TBoxIcon::Error ? "Error: " : "Warning: ") + text);
}

bool RecordingView::AskYesNo(const std::string& text, TAnswer byDefault) {
    calls.push_back("AskYesNo");
    questions.push_back(text);
    // Grows in step with questions, so entry i of both belongs to the same question. The default
    // is only noted; answerYes alone decides the result.
    questionDefaults.push_back(byDefault);
    return answerYes;
}

void RecordingView::CloseWindow() {
    calls.push_back("CloseWindow");
    closed = true;
}

void RecordingView::SetRemoveTransparency(bool checked) {
    calls.push_back(checked ? "SetRemoveTransparency true" : "SetRemoveTransparency false");
    removeTransparency = checked;
}

void RecordingView::SetExportDirText(const std::string& path) {
    calls.push_back("SetExportDirText " + path);
    exportDirText = path;
}

std::optional<std::string> RecordingView::ChooseFolder(const std::string& title, const std::string& start) {
    calls.push_back("ChooseFolder " + title + " at " + start);
    return folderAnswer;
}

void RecordingView::OpenFolder(const std::filesystem::path& folder) {
    calls.push_back("OpenFolder");
    foldersOpened.push_back(DisplayPath(folder));
}

void RecordingView::SetSlotColor(int slotIndex, SlotColor color) {
    calls.push_back("SetSlotColor " + std::to_string(slotIndex) + " " + ColorName(color));
    slotColors.at(std::size_t(slotIndex)) = ColorName(color);
}

void RecordingView::SetConvertEnabled(bool enabled) {
    calls.push_back(enabled ? "SetConvertEnabled true" : "SetConvertEnabled false");
    convertEnabled = enabled;
}

bool RecordingView::RemoveTransparency() {
    calls.push_back("RemoveTransparency");
    return removeTransparency;
}

void RecordingView::SetProgressPosition(int position) {
    calls.push_back("SetProgressPosition " + std::to_string(position));
    progressPosition = position;
}

int RecordingView::ProgressMax() {
    calls.push_back("ProgressMax");
    return progressMax;
}

void RecordingView::PreviewChanged() {
    calls.push_back("PreviewChanged");
}

void RecordingView::ProcessMessages() {
    calls.push_back("ProcessMessages");
    // An empty std::function would throw when called, hence the test. Whatever the callback does
    // to the view is logged after "ProcessMessages".
    if (onProcessMessages) onProcessMessages(*this);
}

std::filesystem::path RecordingView::ExeName() {
    calls.push_back("ExeName");
    return exeName;
}


}  // namespace lumaris::test
