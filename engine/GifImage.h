// GIF files as a list of frames, each frame's own image without compositing.
//
// Loading reads the whole file, parses every block and checks every frame's
// compressed pixel data, so a damaged file fails before anything is exported.
// A frame's pixels are decoded only when asked for, straight into a 32-bit
// bitmap, so memory does not grow with the number of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Bitmap32.h"

namespace lumaris {

// Frames larger than this are refused when the file is loaded.
constexpr std::uint64_t MaxFramePixels = std::uint64_t(1) << 26;

struct TGIFFrame {
    // The image descriptor's width and height; 0 for a frame made only of
    // extensions.
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    // False for a run of extensions without an image and for an image whose
    // compressed data was rejected.
    bool HasPixels = false;
    bool Interlaced = false;
    std::uint8_t MinCodeSize = 0;
    // Offsets into the file: the frame's compressed data, whose sub-blocks the
    // load joins in place into DataSize bytes, and the colour table (local,
    // else global) with its number of entries (0: no table at all).
    std::size_t DataOffset = 0;
    std::size_t DataSize = 0;
    std::size_t PaletteOffset = 0;
    std::uint16_t PaletteEntries = 0;
    // The graphic control's transparent index, or -1.
    int TransparentIndex = -1;
};

class TGIFImage {
public:
    // Raises EFOpenError when the file cannot be read, EGIFException when it is
    // not a GIF file the decoder can read.
    void LoadFromFile(const std::filesystem::path& path);
    // The same for bytes already in memory; name is used in messages.
    void LoadFromBytes(std::vector<std::uint8_t> bytes, const std::string& name);

    const std::vector<TGIFFrame>& Images() const { return frames_; }

    // Makes target the frame's Width x Height pixels, every one with alpha 255;
    // a frame without pixels makes it empty.
    void AssignFrame(std::size_t index, TBitmap32& target) const;

private:
    void Parse(const std::string& name);

    // The file's bytes followed by the LZW reader's padding.
    std::vector<std::uint8_t> bytes_;
    std::size_t fileSize_ = 0;
    std::vector<TGIFFrame> frames_;
    // The global table's colours, made once for every frame that uses it.
    std::size_t globalOffset_ = 0;
    std::vector<TColor32> globalColours_;
};

}  // namespace lumaris
