#include "FormView.h"

std::filesystem::path TFormView::ExportDir() {
    return lumaris::ExportDirFor(ExeName());
}

bool TMessagePacing::Due(Clock::time_point now) {
    if (last_ && now - *last_ < Interval) return false;
    last_ = now;
    return true;
}

void TFormView::RunStarted() {
    messagePacing_.Restart();
    SetConvertEnabled(false);
}

void TFormView::SlotStarted(int slotIndex) {
    SetSlotColor(slotIndex, lumaris::SlotColor::clYellow);
}

void TFormView::FrameLoaded(const lumaris::FramePlace&) {
    PreviewChanged();
}

void TFormView::PassDone(int, int, int outputIndex) {
    SetProgressPosition(outputIndex);
}

void TFormView::SlotPassed(int slotIndex) {
    SetSlotColor(slotIndex, lumaris::SlotColor::clLime);
}

void TFormView::RunEnded(bool completed) {
    SetConvertEnabled(true);
    if (!completed) return;
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) SetSlotColor(slot, lumaris::DesignedColor(slot));
    lumaris::TBitmap32& preview = Preview();
    if (!preview.Empty()) {
        preview.Clear(lumaris::BackgroundColor);
        PreviewChanged();
    }
    SetProgressPosition(ProgressMax());
}
