// The window's side of a run, shared by the Qt and the Win32 window: what the
// form's controls show as the batch goes, and the 22 pick commands. A window
// supplies its controls and its pick through the calls below; the rules of
// colours, progress and preview are here, and so is the table of the slots'
// controls that both windows wire their pick buttons from.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "Batch.h"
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

// When a run lets the window handle its waiting messages. Handling them after
// every frame took about a third of the window's run on a batch of small
// frames: each round through the toolkit's event loop polls the display and
// wakes its threads, however few messages wait. So the first frame of a run
// hands over at once (what was given before the run is handled before the
// second frame), and after that at most once every Interval: one refresh
// of a 60 Hz screen, as often as the preview is repainted. Each round
// repaints what changed (the bar, the slots' colours, the preview); twice
// as many rounds made the window's run about a sixth longer and showed
// nothing a screen can.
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

class TFormView : public lumaris::BatchView {
public:
    // The pick commands, one for each slot in table order: each picks a file
    // for its slot (Pick).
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

    // Export beside the program.
    std::filesystem::path ExportDir() override;

    // Convert is disabled for the run; a slot is yellow while its GIF is
    // converted and lime once the batch has passed it; the bar shows each
    // finished pass's output index; the preview repaints for every frame.
    void RunStarted() override;
    void SlotStarted(int slotIndex) override;
    void FrameLoaded(const lumaris::FramePlace& place) override;
    void PassDone(int slotIndex, int pass, int outputIndex) override;
    void SlotPassed(int slotIndex) override;
    // Convert is enabled again however the run ended. After a completed run
    // the designed colours come back, the preview turns grey and the bar
    // stands at its maximum; after an error all stay as the run left them.
    void RunEnded(bool completed) override;

protected:
    // Whether a window's ProcessMessages hands over to its event loop now.
    bool MessagesDue() { return messagePacing_.Due(TMessagePacing::Clock::now()); }

    // A pick for the slot through the window's picture dialog: a confirmed
    // file's path goes into the slot's edit.
    virtual void Pick(int slotIndex) = 0;

    // The window's controls.
    virtual void SetSlotColor(int slotIndex, lumaris::SlotColor color) = 0;
    virtual void SetConvertEnabled(bool enabled) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual int ProgressMax() = 0;
    // The preview's bitmap has changed: repaint it.
    virtual void PreviewChanged() = 0;
    virtual std::filesystem::path ExeName() = 0;

private:
    TMessagePacing messagePacing_;
};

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
