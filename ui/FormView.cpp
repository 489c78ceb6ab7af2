#include "FormView.h"

std::filesystem::path TFormView::ExportDir() {
    return lumaris::ExportDirFor(ExeName());
}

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
