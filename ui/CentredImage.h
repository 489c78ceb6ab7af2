// Where both windows' image controls draw their bitmap: one to one, centred
// in the control, as the original image control shows it.
#pragma once

#include "Bitmap32.h"

struct TImageOrigin {
    int X;
    int Y;
};

// The bitmap's top-left corner in a control of the given client size. A
// bitmap larger than the control starts before its edge (negative), so that
// its middle still shows; halves round towards zero.
inline TImageOrigin CentredImageOrigin(int clientWidth, int clientHeight, const lumaris::TBitmap32& bitmap) {
    return {(clientWidth - bitmap.Width()) / 2, (clientHeight - bitmap.Height()) / 2};
}
