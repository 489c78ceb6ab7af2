// The window's side of a run, shared by the Qt and the Win32 window: what the
// form's controls show as the batch goes. A window supplies its controls
// through the calls below; the rules of colours, progress and preview are here.
#pragma once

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
// second frame), and after that at most once every Interval, which keeps
// input and repaints far quicker than the eye can tell.
class TMessagePacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration Interval = std::chrono::milliseconds(8);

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
