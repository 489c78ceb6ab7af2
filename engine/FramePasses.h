// The passes over a decoded frame before it is written: the search for the
// crop, and the copy of the crop with both colour passes. Each is built for
// three widths of vector instructions; the wider ones run only where the
// processor has them, and all give the same results.
#pragma once

#include "Bitmap32.h"
#include "PixelPaths.h"

namespace lumaris {

// The pixels that are not the background colour lie in columns Left to Right
// and rows Top to Bottom, all inclusive. With no such pixel, Left = width and
// Top = height are left above Right = Bottom = 0, which makes the crop empty.
struct CropBounds {
    int Left;
    int Top;
    int Right;
    int Bottom;
};

CropBounds FindContent(const TBitmap32& image, PixelPath path);

// Sizes crop to the bounds and copies that part of image (another bitmap) into
// it, each pixel normalised on its way: both background greys black; with
// removeTransparency, a pixel whose red, green and blue are all at most 7
// becomes (8, 8, 8) and one whose channels are all at least 248 becomes
// (247, 247, 247), so that no pixel is pure black or white. Raises as CopyRect
// does when the bounds are empty.
void CopyNormalised(TBitmap32& crop, const TBitmap32& image, const CropBounds& bounds, bool removeTransparency,
                    PixelPath path);

}  // namespace lumaris
