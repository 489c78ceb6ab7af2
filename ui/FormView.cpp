/*
 * Holds the window's behaviour apart from any toolkit: the picks, the export folder, the run and
 * its messages. The slots' texts are themselves the record of the picks: a slot whose text equals
 * its label is unpicked, and SaveSettings gathers the settings from those texts. Button1Click
 * hands this object to lumaris::RunBatch, and the methods from RunStarted to RunEnded record a
 * run's progress. What they leave in slotInProgress_, reports_ and failedRunShown_ decides how an
 * error is worded, what is reported afterwards and whether the next action first restores the
 * resting colours.
 */
#include "FormView.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "FigureDrop.h"
#include "FormSettings.h"
#include "InputFile.h"
#include "SystemText.h"

namespace {

std::string Label(int slotIndex) {
    return std::string(lumaris::SlotLabels[std::size_t(slotIndex)]);
}

// The file's name in a slot's text, for messages; the whole text when it
// names no file (a folder's path ending in a separator).
std::string FileNameOf(const std::string& slotText) {
    const std::filesystem::path name = lumaris::PathFromUtf8(slotText).filename();
    return name.empty() ? slotText : lumaris::DisplayPath(name);
}

// The number of lines of a regular file, a byte-order mark not counted, or
// none when it cannot be read. Opened through the engine's reader, which
// refuses anything but a regular file without waiting on it (a named pipe
// could wait for ever) and takes a path of any length.
std::optional<std::size_t> LineCount(const std::filesystem::path& path) {
    try {
        lumaris::InputFile file(path, lumaris::MaxInputFileSize);
        std::size_t lines = 0;
        std::uint8_t buffer[1 << 16];
        // Starts as true so that an empty file, or one holding only the byte-order mark, counts no
        // lines. A last line without a line feed adds one: "a", a line feed and "b" give 1 + 1 =
        // 2.
        bool endsInLineBreak = true;
        bool first = true;
        while (const std::size_t read = file.ReadSome(buffer, sizeof buffer)) {
            std::size_t start = 0;
            // The mark can stand only at the very start, so only the first read is searched for
            // it.
            if (first && read >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF) start = 3;
            first = false;
            lines += std::size_t(std::count(buffer + start, buffer + read, std::uint8_t('\n')));
            if (read > start) endsInLineBreak = buffer[read - 1] == '\n';
        }
        return lines + (endsInLineBreak ? 0 : 1);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string PickTitle(int slotIndex) {
    return "Vyberte obr\u00E1zek pro " + Label(slotIndex);
}

// An unpicked slot shows its label already, so it gets an empty tip; a picked one gets the label
// above its path.
std::string SlotToolTip(int slotIndex, const std::string& text) {
    const std::string label = Label(slotIndex);
    if (text == label) return {};
    return label + "\n" + text;
}

// The first call is due at once, as last_ is still empty. Only a due call moves last_, so frequent
// calls in between do not put off the next one.
bool TMessagePacing::Due(Clock::time_point now) {
    if (last_ && now - *last_ < Interval) return false;
    last_ = now;
    return true;
}

// The default is worked out from the program's place at each call and never stored in
// exportFolder_, whose emptiness stands for it.
std::filesystem::path TFormView::ExportDir() {
    if (!exportFolder_.empty()) return lumaris::PathFromUtf8(exportFolder_);
    return lumaris::ExportDirFor(ExeName());
}

void TFormView::ShowExportDir() {
    SetExportDirText(lumaris::DisplayPath(ExportDir()));
}

// The labels go in before the remembered picks, so that a slot without a pick is left with its
// label, which is what marks it as unpicked. The caption is built on the one already set, so a
// second call would add the suffix again.
void TFormView::FormCreate() {
    SetCaption(Caption() + " (x64)");
    SetPreviewColor(TRgb{170, 170, 170});
    ShowLabels();
    const TFormSettings settings = ReadSettings(SettingsFile());
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        const std::string& pick = settings.Picks[std::size_t(slot)];
        if (!pick.empty()) SetSlotText(slot, pick);
    }
    SetRemoveTransparency(settings.RemoveTransparency);
    exportFolder_ = settings.ExportFolder;
    ShowExportDir();
}

// Collects the state from the controls and writes it whole. An empty file path means there is
// nowhere to save, and nothing is done.
void TFormView::SaveSettings() {
    const std::filesystem::path file = SettingsFile();
    if (file.empty()) return;
    TFormSettings settings;
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        const std::string text = SlotText(slot);
        if (text != lumaris::SlotLabels[std::size_t(slot)]) settings.Picks[std::size_t(slot)] = text;
    }
    settings.RemoveTransparency = RemoveTransparency();
    settings.ExportFolder = exportFolder_;
    try {
        WriteSettings(file, settings);
        settingsFailureShown_ = false;
    } catch (const std::exception& error) {
        // A failure is shown once, not at every pick or tick that follows; a successful write
        // clears the flag, so that a later failure is shown again.
        if (settingsFailureShown_) return;
        settingsFailureShown_ = true;
        ShowBox(TBoxIcon::Warning, "The picks cannot be remembered for the next start.\n" +
                                       lumaris::MessageWithFullStop(lumaris::MessageOf(error)));
    }
}

void TFormView::CheckBoxClick() {
    LeaveFailedRunState();
    SaveSettings();
}

void TFormView::Button25Click() {
    LeaveFailedRunState();
    const std::filesystem::path folder = ExportDir();
    // The folder may not exist before the first run, so it is made before it is opened.
    lumaris::MakeExportFolder(folder);
    OpenFolder(folder);
}

void TFormView::Button26Click() {
    LeaveFailedRunState();
    const std::filesystem::path current = ExportDir();
    std::error_code error;
    // With no export folder yet, the dialog starts in its parent. The error_code form keeps a path
    // that cannot be examined from raising an exception.
    const std::filesystem::path start = std::filesystem::is_directory(current, error) ? current : current.parent_path();
    const std::optional<std::string> chosen = ChooseFolder("Vyberte slo\u017Eku pro export", lumaris::DisplayPath(start));
    if (!chosen || chosen->empty()) return;
    // Normalised for two reasons: the comparison below goes by spelling, and ParseSettings refuses
    // a path with "." or ".." among its parts, which would cost every remembered setting at the
    // next start.
    const std::filesystem::path folder = lumaris::PathFromUtf8(*chosen).lexically_normal();
    // Export beside the program is remembered as such, so that it follows
    // the program when the program moves.
    const std::filesystem::path beside = lumaris::ExportDirFor(ExeName()).lexically_normal();
    exportFolder_ = folder == beside ? std::string() : lumaris::DisplayPath(folder);
    ShowExportDir();
    SaveSettings();
}

void TFormView::Button1Click() {
    // Convert is disabled for the whole run; this also holds for a direct call.
    if (RunUnderWay()) return;
    LeaveFailedRunState();
    if (!EmptyRunConfirmed()) return;
    // Disabled, Convert loses the focus, which a toolkit would hand to the
    // next control. The window holds it for the run, and unless the user moved
    // it meanwhile it goes back to Convert once the run is over, completed or
    // not, so that Enter runs the batch again.
    const bool hadFocus = ConvertHasFocus();
    if (hadFocus) FocusForm();
    // Called on each way out of the run: success, a standard exception and any other. It acts only
    // while the form itself has the focus, so a control the user went to keeps it.
    const auto focusBack = [this, hadFocus] {
        if (hadFocus && FormHasFocus()) FocusConvert();
    };
    // A run refused before its first slot (its folder) blames no slot, also
    // after a run that failed in one.
    slotInProgress_.reset();
    try {
        lumaris::RunBatch(*this);
    } catch (const std::exception& error) {
        focusBack();
        // An error in a slot names the slot and its file on a line of its own.
        if (!slotInProgress_ || reports_.empty()) throw;
        // The error goes on as a lumaris::Exception, whatever its type was, with the slot and file
        // on the first line and the message below.
        throw lumaris::Exception(Label(*slotInProgress_) + ": " + lumaris::OneLine(reports_.back().FileName) + "\n" +
                                 lumaris::MessageWithFullStop(lumaris::MessageOf(error)));
    } catch (...) {
        focusBack();
        throw;
    }
    focusBack();
    const std::string report = RunReport();
    // StaleFramesFound may have put the report into its own question already; it is then not shown
    // a second time.
    if (!report.empty() && !reportShown_) ShowBox(TBoxIcon::Warning, report);
}

// True lets the run start. The question comes only when no slot is picked and the list in the
// export folder has at least one line; an absent, unreadable or empty list starts the run without
// asking.
bool TFormView::EmptyRunConfirmed() {
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        if (SlotText(slot) != lumaris::SlotLabels[std::size_t(slot)]) return true;
    }
    const std::filesystem::path exportDir = ExportDir();
    const std::optional<std::size_t> lines = LineCount(exportDir / "liste.txt");
    if (!lines || *lines == 0) return true;
    // Three lines of the list make one frame, and a remainder is dropped: 7 lines are announced as
    // 2 frames.
    const std::size_t frames = *lines / 3;
    const std::string list = lumaris::DisplayPath(exportDir.filename()) +
                             char(std::filesystem::path::preferred_separator) + "liste.txt";
    return AskYesNo("No slot is picked. Replace " + list + " (" + std::to_string(frames) +
                        (frames == 1 ? " frame" : " frames") + ") with an empty list?",
                    TAnswer::No);
}

void TFormView::Button15Click() {
    LeaveFailedRunState();
    ShowLabels();
    SaveSettings();
}

void TFormView::ShowLabels() {
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) SetSlotText(slot, Label(slot));
}

// Up to Button14 the slot is the button's number less 2; from Button16 on it is the number less 3,
// since Button15 resets the labels instead of picking.
void TFormView::Button2Click() { Pick(0); }
void TFormView::Button3Click() { Pick(1); }
void TFormView::Button4Click() { Pick(2); }
void TFormView::Button5Click() { Pick(3); }
void TFormView::Button6Click() { Pick(4); }
void TFormView::Button7Click() { Pick(5); }
void TFormView::Button8Click() { Pick(6); }
void TFormView::Button9Click() { Pick(7); }
void TFormView::Button10Click() { Pick(8); }
void TFormView::Button11Click() { Pick(9); }
void TFormView::Button12Click() { Pick(10); }
void TFormView::Button13Click() { Pick(11); }
void TFormView::Button14Click() { Pick(12); }
void TFormView::Button16Click() { Pick(13); }
void TFormView::Button17Click() { Pick(14); }
void TFormView::Button18Click() { Pick(15); }
void TFormView::Button19Click() { Pick(16); }
void TFormView::Button20Click() { Pick(17); }
void TFormView::Button21Click() { Pick(18); }
void TFormView::Button22Click() { Pick(19); }
void TFormView::Button23Click() { Pick(20); }
void TFormView::Button24Click() { Pick(21); }

// A cancelled dialog or an empty name returns before anything changes, so the colours of a failed
// run stay as well.
void TFormView::Pick(int slotIndex) {
    SetDialogTitle(PickTitle(slotIndex));
    if (!ExecuteDialog()) return;
    const std::string fileName = DialogFileName();
    if (fileName.empty()) return;
    LeaveFailedRunState();
    SetSlotText(slotIndex, fileName);
    SaveSettings();
}

// Does not save: FilesDropped does so once, after the last pick, rather than once for each file.
void TFormView::ConfirmPick(int slotIndex, const std::string& fileName) {
    SetDialogFileName(fileName);
    SetSlotText(slotIndex, fileName);
}

void TFormView::FilesDropped(int slotIndex, const std::vector<std::filesystem::path>& files) {
    LeaveFailedRunState();
    const TDroppedFiles sorted = SortDroppedFiles(files, slotIndex);
    // Other slots are emptied only when the drop picked something, so a folder without a usable
    // GIF leaves the earlier picks alone.
    if (sorted.WholeFigure && !sorted.Picks.empty()) {
        for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
            const bool picked = std::any_of(sorted.Picks.begin(), sorted.Picks.end(),
                                            [slot](const TDropPick& pick) { return pick.SlotIndex == slot; });
            // Slots about to be picked are left out, as they get their new text below.
            if (!picked && SlotText(slot) != lumaris::SlotLabels[std::size_t(slot)]) SetSlotText(slot, Label(slot));
        }
    }
    for (const TDropPick& pick : sorted.Picks) ConfirmPick(pick.SlotIndex, lumaris::DisplayPath(pick.File));
    if (!sorted.Picks.empty()) SaveSettings();
    // Shown last, when the picks are already in place and saved, so the box holds up neither.
    if (!sorted.Refused.empty()) ShowBox(TBoxIcon::Warning, RefusedDropText(sorted.Refused));
}

// False tells the caller to keep the window open. closeHeldBack_ keeps further attempts during the
// run from adding to the caption again.
bool TFormView::CloseRequested() {
    if (!RunUnderWay()) return true;
    // The caption says why the window stays.
    if (!closeHeldBack_) SetCaption(Caption() + ClosingAfterRunCaption);
    closeHeldBack_ = true;
    return false;
}

// Clears what an earlier run left, so that its reports and its failed slot cannot show up in this
// one. Convert is disabled here and enabled again by RunEnded, so each start needs its end.
void TFormView::RunStarted() {
    failedRunShown_ = false;
    messagePacing_.Restart();
    slotInProgress_.reset();
    reports_.clear();
    earlierListLine_.clear();
    reportShown_ = false;
    SetConvertEnabled(false);
}

void TFormView::SlotStarted(int slotIndex, const std::string& path) {
    slotInProgress_ = slotIndex;
    // The entry is added before the slot's file is known to load, so that Button1Click can name
    // the file if it fails. Its use stays empty until SlotLoaded.
    reports_.push_back(SlotReport{slotIndex, FileNameOf(path), std::nullopt});
    SetSlotColor(slotIndex, lumaris::SlotColor::clYellow);
}

void TFormView::SlotLoaded(int slotIndex, const lumaris::FrameUse& use) {
    // Only the newest entry takes the figures; a call for any other slot is ignored.
    if (!reports_.empty() && reports_.back().SlotIndex == slotIndex) reports_.back().Use = use;
}

void TFormView::FrameLoaded(const lumaris::FramePlace&) {
    PreviewChanged();
}

void TFormView::PassDone(int, int, int outputIndex) {
    ShowProgress(outputIndex);
}

void TFormView::ShowProgress(int position) {
    const int low = ProgressMin();
    const int high = ProgressMax();
    // Keeps a position outside the bar's range at its nearer end: 120 on a bar from 0 to 100 shows
    // as 100. std::clamp needs the minimum to be no greater than the maximum.
    SetProgressPosition(std::clamp(position, low, high));
}

void TFormView::SlotPassed(int slotIndex) {
    // The comparison is false for an empty slotInProgress_, and another slot's progress is left as
    // it is.
    if (slotInProgress_ == slotIndex) slotInProgress_.reset();
    SetSlotColor(slotIndex, lumaris::SlotColor::clLime);
}

// Convert is enabled again either way. A run that failed keeps its slot colours and preview on
// show until LeaveFailedRunState clears them; a completed one goes to the resting state at once,
// with a full bar.
void TFormView::RunEnded(bool completed) {
    SetConvertEnabled(true);
    if (!completed) {
        failedRunShown_ = true;
        return;
    }
    ShowRestState();
    SetProgressPosition(ProgressMax());
}

// Gives the slots back their designed colours and blanks the preview, which keeps its bitmap; an
// empty preview has nothing to clear or redraw.
void TFormView::ShowRestState() {
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) SetSlotColor(slot, lumaris::DesignedColor(slot));
    lumaris::TBitmap32& preview = Preview();
    if (!preview.Empty()) {
        preview.Clear(lumaris::BackgroundColor);
        PreviewChanged();
    }
}

// The handlers call this before making their own changes. It does nothing unless a failed run is
// still on show, so a new handler can call it without checking first.
void TFormView::LeaveFailedRunState() {
    if (!failedRunShown_) return;
    failedRunShown_ = false;
    ShowRestState();
}

// One line for each slot with something notable, then the line about the earlier list, with no
// line break at the end. Slots that never reached SlotLoaded are passed over. Callers take an
// empty text to mean there is nothing to tell.
std::string TFormView::RunReport() const {
    std::string report;
    for (const SlotReport& slot : reports_) {
        if (!slot.Use || !slot.Use->Notable()) continue;
        if (!report.empty()) report += '\n';
        report += Label(slot.SlotIndex) + ": " + lumaris::OneLine(slot.FileName) + ": " + lumaris::FrameUseReport(*slot.Use);
    }
    if (!earlierListLine_.empty()) {
        if (!report.empty()) report += '\n';
        report += earlierListLine_;
    }
    return report;
}

// Passes TAnswer::Yes, where the questions about replacing a list or removing files pass
// TAnswer::No.
bool TFormView::KeepOtherSlots(const lumaris::OtherSlots& others) {
    return AskYesNo(lumaris::KeepOtherSlotsQuestion(others), TAnswer::Yes);
}

void TFormView::EarlierListUnread(const std::string& reason) {
    // Kept for RunReport instead of being shown at once. RunStarted clears it, so it lasts only
    // for the current run.
    earlierListLine_ = lumaris::MessageWithFullStop(lumaris::EarlierListUnreadText(ExportDir() / "liste.txt", reason));
}

void TFormView::StaleFramesFound(const lumaris::StaleFrames& stale) {
    // Asked here, where the run still holds the folder: no other run can
    // write a file of these names before they go.
    std::string text = RunReport();
    if (!text.empty()) text += '\n';
    text += lumaris::StaleFramesLine(stale) + "\n" + std::string(lumaris::StaleFramesQuestion);
    // The report is part of this question, so it counts as shown whatever the answer, and
    // Button1Click leaves it out.
    reportShown_ = true;
    if (!AskYesNo(text, TAnswer::No)) return;
    const lumaris::StaleRemoval removal = lumaris::RemoveStaleFrames(stale);
    if (!removal.Stayed.empty()) ShowBox(TBoxIcon::Warning, lumaris::StaleRemovalText(removal));
}

// A slot is found by its edit or by its button. Any other name gives -1, which SortDroppedFiles
// takes as a drop beside the rows.
int SlotOfControl(std::string_view name) {
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        const TSlotControls& row = SlotControls[std::size_t(slot)];
        if (name == row.Edit || name == row.Button) return slot;
    }
    return -1;
}

// Derives a control's number from its name: Edit7 is 1007, Button25 is 2025, Label3 is 4003, and
// three single controls have fixed numbers from 3001. A name that fits none gives 0, which is
// therefore no valid number.
int ControlId(std::string_view name) {
    const auto numbered = [name](std::string_view prefix, int base) {
        if (name.substr(0, prefix.size()) != prefix) return 0;
        const std::string_view digits = name.substr(prefix.size());
        int number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole remainder has to be digits, so Edit7a and a bare Edit are refused. The limit
        // of 999 keeps one group's numbers from running into the next thousand.
        if (error != std::errc() || end != digits.data() + digits.size() || number < 1 || number > 999) return 0;
        return base + number;
    };
    if (name == OptionCheckBox) return 3001;
    if (name == "ProgressBar") return 3002;
    if (name == "img") return 3003;
    if (const int id = numbered("Edit", 1000)) return id;
    if (const int id = numbered("Label", 4000)) return id;
    return numbered("Button", 2000);
}
