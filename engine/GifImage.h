// GIF files as a list of frames, each frame's own image without compositing.
//
// Loading reads the whole file and parses every block. An image with no
// extension in front is a frame only when its compressed pixel data is valid,
// so the load checks that data; any other image is a frame whatever its data,
// and whether it has pixels is found when asked for: its decode finds it, and
// the frame list checks the data on its own only when asked without a decode.
// A frame's pixels are decoded only when asked for, straight into a 32-bit
// bitmap, and the list keeps of each frame only where it lies in the file, so
// memory grows neither with the frames' pixels nor with their number. A frame
// too large to decode is refused only when its pixels are asked for, so a file
// loads whatever the size of the frames a run never decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Bitmap32.h"

namespace lumaris {

// The first bytes of a file that the load judges before it reads the rest:
// a GIF's signature lies within them.
constexpr std::size_t HeadSize = 16;

// Whether a file's first bytes (HeadSize of them, or fewer) carry a GIF
// signature where the load looks for one.
bool HasGifSignature(const std::uint8_t* head, std::size_t size);

// Whether the file at path starts as a GIF file: false only when its first
// bytes were read and carry no signature. A file that cannot be read is left
// to the load, which says why.
bool StartsAsGifFile(const std::filesystem::path& path);

// Frames larger than this are refused when their pixels are asked for, once
// their data is accepted.
constexpr std::uint64_t MaxFramePixels = std::uint64_t(1) << 26;

// One frame as its blocks in the file describe it, read again from the file's
// bytes each time it is asked for.
struct TGIFFrame {
    // The image descriptor's width and height; 0 for a frame made only of
    // extensions.
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    // False for a run of extensions without an image and for an image whose
    // compressed data is rejected (its code size, or a code past the table
    // before the frame is full).
    bool HasPixels = false;
    bool Interlaced = false;
    // 0 when the file ends before it.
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

// What the load got past instead of refusing the file: images whose pixel
// data it rejected, and how the blocks ended when no trailer ended them. The
// frames are what the load makes of the file either way; this only says what
// of it is damaged, for the user. Images are numbered in the file from 1,
// those the load dropped included.
struct TGIFDamage {
    enum class TEnd {
        Trailer,        // the trailer (0x3B): not damage
        AtBlock,        // the file ends where the next block would start
        InExtension,    // the file ends inside an extension
        InPixelData,    // the file ends inside an image's pixel data
        UnknownBlock,   // a byte that starts no block, read as the end
    };
    TEnd End = TEnd::Trailer;
    std::size_t EndOffset = 0;  // the byte where the blocks ended
    std::uint8_t EndByte = 0;   // UnknownBlock: the byte met there
    int ImagesBeforeEnd = 0;    // images met before the end (InPixelData: the cut one included)
    // Images whose code size or code stream the load rejected: how many, and
    // the first one's number. An image after extensions is judged only when
    // its frame is decoded, so it is not counted here.
    std::size_t RejectedImages = 0;
    int FirstRejectedImage = 0;

    constexpr bool Any() const { return End != TEnd::Trailer || RejectedImages != 0; }
};

class TGIFImage;

// The frames of a loaded image, in file order; item i is frame i read from the
// file. Valid while the image is neither loaded again nor destroyed.
class TGIFFrameList {
public:
    explicit TGIFFrameList(const TGIFImage& image) : image_(image) {}
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    TGIFFrame operator[](std::size_t index) const;

private:
    const TGIFImage& image_;
};

class TGIFImage {
public:
    // Raises EFOpenError when the file cannot be read, EGIFException when it is
    // not a GIF file the decoder can read; either way the image is left empty.
    // An image loaded again reads the file into the memory it holds already.
    void LoadFromFile(const std::filesystem::path& path);
    // The same for bytes already in memory; name is used in messages.
    void LoadFromBytes(std::vector<std::uint8_t> bytes, const std::string& name);

    TGIFFrameList Images() const { return TGIFFrameList(*this); }
    // What the last load got past; nothing after a clean file or a failed load.
    const TGIFDamage& Damage() const { return damage_; }
    // The same with every frame judged: the frames after extensions whose data
    // the check refuses, which the load leaves for their decode, are counted
    // as rejected too. It runs the check over those frames' data, as a preview
    // can afford to and a run, which decodes the frames it uses, need not.
    TGIFDamage DamageOfEveryFrame() const;

    // Makes target the frame's Width x Height pixels, every one with alpha 255;
    // a frame without pixels makes it empty. Raises EGIFException, leaving
    // target as it was, for a frame of more than MaxFramePixels pixels.
    void AssignFrame(std::size_t index, TBitmap32& target) const;

private:
    friend class TGIFFrameList;

    // All the list keeps of a frame, 8 bytes where the file holds at least 12
    // (an image descriptor, its code size and a block terminator): where it
    // starts in the file and the length of its data once joined.
    struct FrameEntry {
        // Its graphic control, else its image descriptor; Missing for a run of
        // extensions that no image follows.
        std::uint32_t Start;
        // Missing when the data was refused; Unchecked added to it when the
        // load did not check the data (an image after extensions).
        std::uint32_t DataSize;
    };
    static_assert(sizeof(FrameEntry) == 8);
    // In Start, no image follows; in DataSize, the frame has no data to decode.
    static constexpr std::uint32_t Missing = UINT32_MAX;
    static constexpr std::uint32_t Unchecked = std::uint32_t(1) << 31;
    static bool IsUnchecked(FrameEntry entry) { return entry.DataSize != Missing && entry.DataSize >= Unchecked; }

    struct ImageBlock;

    // Parses the first size bytes of bytes_, the file's, after adding the padding.
    void Load(std::size_t size, const std::string& name);
    void Parse();
    std::size_t ReadScreen();
    ImageBlock ReadImage(std::size_t pos, bool keptAnyway);
    // The frame as its blocks say; HasPixels is true for unchecked data.
    TGIFFrame ReadFrame(FrameEntry entry) const;
    // Whether the frame's data passes the load's check.
    bool Accepts(const TGIFFrame& frame) const;
    TGIFFrame Frame(std::size_t index) const;
    // Which image of the file frame index is: 1 for the first, dropped images counted.
    int ImageNumberOf(std::size_t index) const;
    [[noreturn]] void RefuseHugeFrame(std::size_t index, const TGIFFrame& frame) const;

    // The file's bytes followed by the LZW reader's padding (and, after a
    // larger file, that file's bytes past them).
    std::vector<std::uint8_t> bytes_;
    std::size_t fileSize_ = 0;
    std::vector<FrameEntry> frames_;
    TGIFDamage damage_;
    // Where the images the load dropped start (rejected, no extension before
    // them), so that a frame's image can be numbered as the file counts them.
    std::vector<std::uint32_t> droppedImages_;
    // The file's name as messages give it.
    std::string name_;
    // The global table (entries 0: none), and its colours made once for every
    // frame that uses it.
    std::size_t globalOffset_ = 0;
    std::uint16_t globalEntries_ = 0;
    std::vector<TColor32> globalColours_;
};

}  // namespace lumaris
