// What the main window does, once for the Qt and the Win32 window: its
// handlers (Convert, Reset, the 22 picks, the check box, the export folder's
// Open and Change, FormCreate), what it remembers between starts, the one boundary every
// handler runs through, the close held back during a run, where the focus goes
// after a run, the run's colours, progress and preview, and what a run tells
// the user afterwards. A toolkit's TForm1 only binds its controls to the
// primitives below and draws.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "EarlierFiles.h"
#include "Errors.h"
#include "Slots.h"

// Red, green and blue of a status colour.
struct TRgb {
    std::uint8_t Red;
    std::uint8_t Green;
    std::uint8_t Blue;
};

// The fixed colours: clSilver, clYellow and clLime. clWindow is the system's
// window background, which only the window toolkit knows.
constexpr TRgb FixedColor(lumaris::SlotColor color) {
    switch (color) {
    case lumaris::SlotColor::clSilver: return TRgb{192, 192, 192};
    case lumaris::SlotColor::clYellow: return TRgb{255, 255, 0};
    case lumaris::SlotColor::clLime: return TRgb{0, 255, 0};
    case lumaris::SlotColor::clWindow: break;
    }
    return TRgb{255, 255, 255};
}

// When a run lets the window handle its waiting messages: at the first frame
// of a run, then at most once every Interval, one refresh of a 60 Hz screen.
// Each round through a toolkit's event loop costs about as much however few
// messages wait, and a screen shows nothing more often.
class TMessagePacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration Interval = std::chrono::milliseconds(16);

    // The next Due() is true.
    void Restart() { last_.reset(); }
    // Whether the messages are handled at now; when they are, the interval
    // starts again from now.
    bool Due(Clock::time_point now);

private:
    std::optional<Clock::time_point> last_;
};

// The kinds of box the window shows, each with the application's title as
// its caption.
enum class TBoxIcon { Error, Warning };

// A question's answer, and the one Enter and Esc give: the one that loses
// nothing.
enum class TAnswer { No, Yes };

class TFormView : public lumaris::BatchView {
public:
    // Convert: asks first when the run would only empty an existing list,
    // runs the batch, gives the focus back to Convert, and afterwards lists
    // the slots that exported nothing or left frames unused.
    void Button1Click();
    // Reset: every slot shows its label again.
    void Button15Click();
    // " (x64)" after the caption, the preview's grey, every slot's label, then
    // what the settings file remembers: the picks, the check box and the
    // export folder, which the window shows.
    void FormCreate();
    // The check box was clicked: remembered.
    void CheckBoxClick();
    // Open: the export folder in the system's file manager, made first when
    // it is not there yet.
    void Button25Click();
    // Change: another export folder through the system's folder dialog,
    // shown and remembered.
    void Button26Click();

    // The pick commands, one for each slot in table order.
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();
    void Button19Click();
    void Button20Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();
    void Button24Click();

    // The one boundary every handler runs through: an error it raises is shown
    // in an error box and goes no further, so none crosses a toolkit's event
    // loop. A close held back during a run happens once the run is over.
    template <class Handler>
    void Guarded(Handler handler);

    // The user asked to close the window: true when it may close now. During
    // a run, which uses the window's controls and preview, the close is held
    // back until the run has ended, and the caption gains
    // ClosingAfterRunCaption meanwhile.
    bool CloseRequested();

    // A file confirmed for the slot other than through the dialog (a drop):
    // it goes into the slot's edit and becomes the dialog's next file.
    void ConfirmPick(int slotIndex, const std::string& fileName);

    // Files dropped onto a slot's edit or "..." button (slotIndex), or anywhere
    // else on the window (-1): each GIF is confirmed for the slot that
    // SortDroppedFiles gives it, and the files refused are listed in one
    // warning box. A drop of a folder that picks anything is the whole figure:
    // every slot it does not pick shows its label again. A drop that carries
    // no GIF and no folder does nothing.
    void FilesDropped(int slotIndex, const std::vector<std::filesystem::path>& files);

    // The folder chosen with Change, else Export beside the program.
    std::filesystem::path ExportDir() override;

    // Convert is disabled for the run; a slot is yellow while its GIF is
    // converted and lime once the batch has passed it; the bar shows each
    // finished pass's output index; the preview repaints for every frame.
    void RunStarted() override;
    void SlotStarted(int slotIndex, const std::string& path) override;
    void SlotLoaded(int slotIndex, const lumaris::FrameUse& use) override;
    void FrameLoaded(const lumaris::FramePlace& place) override;
    void PassDone(int slotIndex, int pass, int outputIndex) override;
    void SlotPassed(int slotIndex) override;
    // Convert is enabled again however the run ended. After a completed run
    // the designed colours come back, the preview turns grey and the bar
    // stands at its maximum. After an error the colours and the preview stay
    // as the run left them, showing where it stopped, until the user acts:
    // Reset, a confirmed pick, a drop or Convert brings the designed colours
    // back and the preview grey first.
    void RunEnded(bool completed) override;
    // The rest of the figure: a run of some slots asks whether the other
    // slots' frames stay in liste.txt, Yes the default.
    bool KeepOtherSlots(const lumaris::OtherSlots& others) override;
    void EarlierListUnread(const std::string& reason) override;
    // The frame files the new list does not name: a line in the box after
    // the run, which asks whether to remove them, No the default; the files
    // that stay are named in a box of their own.
    void StaleFramesFound(const lumaris::StaleFrames& stale) override;

    // The text of the box after a completed run: one line for each slot that
    // exported nothing or left frames unused, in table order, then a line when
    // the earlier liste.txt could not be read; empty when there is nothing to tell.
    std::string RunReport() const;

protected:
    // Whether a window's ProcessMessages hands over to its event loop now.
    bool MessagesDue() { return messagePacing_.Due(TMessagePacing::Clock::now()); }
    // Shows ExportDir() under the preview.
    void ShowExportDir();

    // The primitives each toolkit binds to its controls. Texts are UTF-8.
    virtual void SetSlotText(int slotIndex, const std::string& text) = 0;
    virtual void SetSlotColor(int slotIndex, lumaris::SlotColor color) = 0;
    virtual bool ConvertEnabled() = 0;
    virtual void SetConvertEnabled(bool enabled) = 0;
    // The bar's range, and a position within it.
    virtual void SetProgressPosition(int position) = 0;
    virtual int ProgressMin() = 0;
    virtual int ProgressMax() = 0;
    // The preview's bitmap has changed: repaint it.
    virtual void PreviewChanged() = 0;
    virtual void SetPreviewColor(TRgb color) = 0;
    virtual std::string Caption() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual std::filesystem::path ExeName() = 0;
    // Where the platform keeps this user's settings file; an empty path when
    // the system gives no such place, and nothing is remembered.
    virtual std::filesystem::path SettingsFile() = 0;
    virtual void SetRemoveTransparency(bool checked) = 0;
    // The export folder's whole path (UTF-8): the window shows as much of its
    // end as fits, and the whole path as a tooltip.
    virtual void SetExportDirText(const std::string& path) = 0;
    // The system's folder dialog with the title, opened at start: the folder
    // the user chose, or none when the dialog was cancelled.
    virtual std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) = 0;
    // Opens the folder in the system's file manager; raises when it cannot.
    virtual void OpenFolder(const std::filesystem::path& folder) = 0;

    // The focus: on Convert, on the window itself (no control), or elsewhere.
    virtual bool ConvertHasFocus() = 0;
    virtual bool FormHasFocus() = 0;
    virtual void FocusForm() = 0;
    virtual void FocusConvert() = 0;

    // The one picture-open dialog: Execute shows it modally and is true when
    // the user confirmed a file, which is then its FileName.
    virtual void SetDialogTitle(const std::string& title) = 0;
    virtual bool ExecuteDialog() = 0;
    virtual std::string DialogFileName() = 0;
    virtual void SetDialogFileName(const std::string& fileName) = 0;

    // A modal box with OK; and a question with Yes and No whose default
    // button, which Enter and Esc answer, is byDefault: true for Yes.
    virtual void ShowBox(TBoxIcon icon, const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& text, TAnswer byDefault) = 0;
    // Closes the window now (a close held back during a run).
    virtual void CloseWindow() = 0;

private:
    void Pick(int slotIndex);
    // A position outside the bar's range shows as the nearer end: a toolkit's
    // bar would ignore it.
    void ShowProgress(int position);
    void ShowLabels();
    // Writes the picks, the check box and the export folder to the settings
    // file. A file that cannot be written is reported once, until a write
    // succeeds again, so that a folder the user cannot write does not bring a
    // box at every click.
    void SaveSettings();
    bool RunUnderWay() { return !ConvertEnabled(); }
    // Convert with no slot picked replaces liste.txt with an empty list: true
    // when that loses nothing or the user agrees.
    bool EmptyRunConfirmed();

    // The designed colours and the preview grey: the window at rest.
    void ShowRestState();
    // The window at rest again once the user acts after a failed run.
    void LeaveFailedRunState();

    struct SlotReport {
        int SlotIndex;
        std::string FileName;
        std::optional<lumaris::FrameUse> Use;  // none until the GIF is loaded
    };

    TMessagePacing messagePacing_;
    bool closeHeldBack_ = false;
    // A run ended by an error, and its colours and preview still show.
    bool failedRunShown_ = false;
    // The folder chosen with Change (UTF-8); empty for Export beside the program.
    std::string exportFolder_;
    bool settingsFailureShown_ = false;
    // The picked slot being converted; none between slots.
    std::optional<int> slotInProgress_;
    // The picked slots of the run under way, or of the one that ended last.
    std::vector<SlotReport> reports_;
    // The earlier list's line of the run under way, or of the one that ended last.
    std::string earlierListLine_;
    // The box after the run has been shown, with the stale frames' question.
    bool reportShown_ = false;
};

template <class Handler>
void TFormView::Guarded(Handler handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowBox(TBoxIcon::Error, lumaris::MessageWithFullStop(lumaris::MessageOf(error)));
    } catch (...) {
        ShowBox(TBoxIcon::Error, "Unknown error.");
    }
    if (closeHeldBack_ && !RunUnderWay()) {
        closeHeldBack_ = false;
        CloseWindow();
    }
}

// What the caption gains while a close waits for the run to end.
inline constexpr const char* ClosingAfterRunCaption = " \u2014 closing after this run";

// "Vyberte obrázek pro " and the slot's label: the dialog's title for a pick.
std::string PickTitle(int slotIndex);

// The tooltip of a slot's edit showing text: the slot's label and, on a line
// of its own, the whole path, which the edit may show only in part; none
// (empty) while the edit shows the label.
std::string SlotToolTip(int slotIndex, const std::string& text);

// A slot's controls on the stored form, by name, and its pick handler: the
// button's click runs Click. In table order; rows 14 to 22 skip Button15,
// which is Reset.
struct TSlotControls {
    const char* Edit;
    const char* Button;
    void (TFormView::*Click)();
};

inline constexpr std::array<TSlotControls, lumaris::SlotCount> SlotControls = {{
    {"Edit1", "Button2", &TFormView::Button2Click},
    {"Edit2", "Button3", &TFormView::Button3Click},
    {"Edit3", "Button4", &TFormView::Button4Click},
    {"Edit4", "Button5", &TFormView::Button5Click},
    {"Edit5", "Button6", &TFormView::Button6Click},
    {"Edit6", "Button7", &TFormView::Button7Click},
    {"Edit7", "Button8", &TFormView::Button8Click},
    {"Edit8", "Button9", &TFormView::Button9Click},
    {"Edit9", "Button10", &TFormView::Button10Click},
    {"Edit10", "Button11", &TFormView::Button11Click},
    {"Edit11", "Button12", &TFormView::Button12Click},
    {"Edit12", "Button13", &TFormView::Button13Click},
    {"Edit13", "Button14", &TFormView::Button14Click},
    {"Edit14", "Button16", &TFormView::Button16Click},
    {"Edit15", "Button17", &TFormView::Button17Click},
    {"Edit16", "Button18", &TFormView::Button18Click},
    {"Edit17", "Button19", &TFormView::Button19Click},
    {"Edit18", "Button20", &TFormView::Button20Click},
    {"Edit19", "Button21", &TFormView::Button21Click},
    {"Edit20", "Button22", &TFormView::Button22Click},
    {"Edit21", "Button23", &TFormView::Button23Click},
    {"Edit22", "Button24", &TFormView::Button24Click},
}};

// The click handlers that are not picks, bound to their buttons by name.
struct TCommandControls {
    const char* Button;
    void (TFormView::*Click)();
};

inline constexpr std::array<TCommandControls, 4> CommandControls = {{
    {"Button1", &TFormView::Button1Click},
    {"Button15", &TFormView::Button15Click},
    {"Button25", &TFormView::Button25Click},
    {"Button26", &TFormView::Button26Click},
}};

// The read-only edit under the preview that shows the export folder, and the
// check box, whose click CheckBoxClick handles.
inline constexpr const char* ExportDirEdit = "Edit23";
inline constexpr const char* OptionCheckBox = "CheckBox";

// The slot whose edit or "..." button has that name; -1 for any other control.
int SlotOfControl(std::string_view name);

// A control's numeric ID follows from its name: Edit<k> is 1000 + k,
// Button<k> is 2000 + k, Label<k> is 4000 + k, the check box, the bar and the
// preview have IDs of their own. 0 for a name without one.
int ControlId(std::string_view name);
