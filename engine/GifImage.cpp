#include "GifImage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Errors.h"
#include "Lzw.h"
#include "Platform.h"

namespace lumaris {

namespace {

// Block introducers.
constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t GraphicControlLabel = 0xF9;

constexpr std::size_t HeaderSize = 6;                 // "GIF89a"
constexpr std::size_t LogicalScreenSize = 7;
constexpr std::size_t ImageDescriptorSize = 10;       // separator included
constexpr std::uint8_t ColourTableFlag = 0x80;
constexpr std::uint8_t InterlaceFlag = 0x40;
constexpr std::uint8_t ColourTableSizeBits = 0x07;
constexpr std::uint8_t TransparencyFlag = 0x01;

// Interlaced images store every 8th row from row 0, then every 8th from 4,
// every 4th from 2 and every 2nd from 1.
constexpr int InterlacePassStart[4] = {0, 4, 2, 1};
constexpr int InterlacePassStride[4] = {8, 8, 4, 2};

[[noreturn]] void PrematureEnd() {
    throw EGIFException("Premature end of data");
}

std::uint16_t ReadU16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | at[1] << 8);
}

bool HasSignature(const std::vector<std::uint8_t>& bytes, std::size_t size, std::size_t at) {
    if (size < at + 3) return false;
    return (bytes[at] | 0x20) == 'g' && (bytes[at + 1] | 0x20) == 'i' && (bytes[at + 2] | 0x20) == 'f';
}

// Joins the data sub-blocks starting at pos in place, dropping their length
// bytes, so that the frame's data lies in one piece from pos on; dataSize
// receives its length. Returns the offset after the block terminator, or size
// when the file ends first (truncated is then set). Only bytes of these
// sub-blocks are moved.
std::size_t JoinSubBlocks(std::vector<std::uint8_t>& bytes, std::size_t size, std::size_t pos,
                          std::size_t& dataSize, bool& truncated) {
    std::uint8_t* const base = bytes.data();
    std::size_t joined = pos;
    truncated = false;
    for (;;) {
        if (pos >= size) {
            truncated = true;
            break;
        }
        std::size_t length = base[pos++];
        if (length == 0) break;
        if (length > size - pos) {
            length = size - pos;
            truncated = true;
        }
        std::memmove(base + joined, base + pos, length);
        joined += length;
        pos += length;
        if (truncated) break;
    }
    dataSize = joined;
    return pos;
}

// Skips an extension's sub-blocks from pos; returns the offset after its
// terminator, or 0 when the file ends inside it.
std::size_t SkipSubBlocks(const std::vector<std::uint8_t>& bytes, std::size_t size, std::size_t pos) {
    while (pos < size) {
        std::size_t length = bytes[pos++];
        if (length == 0) return pos;
        if (length > size - pos) return 0;
        pos += length;
    }
    return 0;
}

// Moves the rows of an image decoded in storage order to their display rows,
// in place: each cycle of the permutation is followed with two rows of scratch.
void Deinterlace(TBitmap32& image) {
    const int height = image.Height();
    std::vector<int> displayRow;  // display row of each stored row
    displayRow.reserve(std::size_t(height));
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = InterlacePassStart[pass]; y < height; y += InterlacePassStride[pass]) displayRow.push_back(y);
    }
    const std::size_t rowBytes = std::size_t(image.Width()) * sizeof(TColor32);
    std::vector<TColor32> carried(std::size_t(image.Width()));
    std::vector<TColor32> displaced(std::size_t(image.Width()));
    std::vector<bool> placed(std::size_t(height), false);
    for (int start = 0; start < height; ++start) {
        if (placed[std::size_t(start)] || displayRow[std::size_t(start)] == start) continue;
        std::memcpy(carried.data(), image.ScanLine(start), rowBytes);
        int stored = start;
        do {
            const int target = displayRow[std::size_t(stored)];
            std::memcpy(displaced.data(), image.ScanLine(target), rowBytes);
            std::memcpy(image.ScanLine(target), carried.data(), rowBytes);
            carried.swap(displaced);
            placed[std::size_t(stored)] = true;
            stored = target;
        } while (stored != start);
    }
}

// Every colour a frame's codes or its fill can name, with the padding the LZW
// decoder reads past a literal's entry.
using FrameColours = std::array<TColor32, (1u << LzwMinCodeSizeHigh) + LzwPalettePadding>;

// A colour table's entries as opaque colours. Every index a code can carry
// gets a colour: past the end of the table, and for a frame with no table at
// all, opaque black, as browsers show it. Only the entries a literal code of
// minCodeSize or the fill can name are set.
void MakeColours(const std::uint8_t* table, unsigned entries, int minCodeSize, TColor32* colours) {
    const unsigned used = std::max(1u << minCodeSize, 256u);
    for (unsigned i = 0; i < entries; ++i) {
        colours[i] = Color32(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
    }
    std::fill(colours + entries, colours + used + LzwPalettePadding, Color32(0, 0, 0));
}

}  // namespace

void TGIFImage::LoadFromFile(const std::filesystem::path& path) {
    LoadFromBytes(ReadWholeFile(path, LzwInputPadding), DisplayPath(path));
}

void TGIFImage::LoadFromBytes(std::vector<std::uint8_t> bytes, const std::string& name) {
    bytes_ = std::move(bytes);
    frames_.clear();
    globalColours_.clear();
    // Zero bytes after the file, so that the LZW reader may read past any frame's data.
    fileSize_ = bytes_.size();
    bytes_.resize(fileSize_ + LzwInputPadding, 0);
    try {
        Parse(name);
    } catch (...) {
        bytes_.clear();
        bytes_.shrink_to_fit();
        frames_.clear();
        globalColours_.clear();
        throw;
    }
}

void TGIFImage::Parse(const std::string& name) {
    std::vector<std::uint8_t>& bytes = bytes_;
    const std::size_t size = fileSize_;

    // Some files carry four bytes in front of the signature.
    std::size_t pos;
    if (HasSignature(bytes, size, 0)) {
        pos = 0;
    } else if (HasSignature(bytes, size, 4)) {
        pos = 4;
    } else {
        throw EGIFException("Invalid GIF signature");
    }

    if (size - pos < HeaderSize + LogicalScreenSize) PrematureEnd();
    pos += HeaderSize;
    const std::uint8_t screenFlags = bytes[pos + 4];
    pos += LogicalScreenSize;
    std::size_t globalOffset = 0;
    std::uint16_t globalEntries = 0;
    if (screenFlags & ColourTableFlag) {
        globalEntries = std::uint16_t(2u << (screenFlags & ColourTableSizeBits));
        if (size - pos < 3u * globalEntries) PrematureEnd();
        globalOffset = pos;
        pos += 3u * globalEntries;
        // Frames on the global table share its colours, for any code size.
        globalColours_.resize(FrameColours().size());
        MakeColours(bytes.data() + globalOffset, globalEntries, LzwMinCodeSizeHigh, globalColours_.data());
    }
    globalOffset_ = globalOffset;

    int pendingExtensions = 0;
    int transparentIndex = -1;
    int imagesSeen = 0;  // images in the file so far, dropped ones included

    // A file that ends at a block boundary, or meets a byte that starts no
    // known block, ends there as if the trailer had come, as browsers do.
    while (pos < size) {
        const std::uint8_t introducer = bytes[pos];
        if (introducer == ExtensionIntroducer) {
            if (size - pos < 2) break;
            const std::uint8_t label = bytes[pos + 1];
            std::size_t end = SkipSubBlocks(bytes, size, pos + 2);
            if (end == 0) break;  // cut inside the extension: the data ends before it
            if (label == GraphicControlLabel && end - (pos + 2) >= 6 && bytes[pos + 2] >= 4) {
                const std::uint8_t flags = bytes[pos + 3];
                transparentIndex = (flags & TransparencyFlag) ? bytes[pos + 6] : -1;
            }
            ++pendingExtensions;
            pos = end;
        } else if (introducer == ImageSeparator) {
            if (size - pos < ImageDescriptorSize) PrematureEnd();
            ++imagesSeen;
            TGIFFrame frame;
            frame.Width = ReadU16(&bytes[pos + 5]);
            frame.Height = ReadU16(&bytes[pos + 7]);
            const std::uint8_t flags = bytes[pos + 9];
            frame.Interlaced = (flags & InterlaceFlag) != 0;
            frame.TransparentIndex = transparentIndex;
            const std::uint64_t pixels = std::uint64_t(frame.Width) * frame.Height;
            if (pixels > MaxFramePixels) {
                throw EGIFException("Frame " + std::to_string(imagesSeen) + " of \"" + name + "\" is " +
                                    std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                                    " pixels; frames of more than " + std::to_string(MaxFramePixels) +
                                    " pixels cannot be converted");
            }
            pos += ImageDescriptorSize;
            frame.PaletteOffset = globalOffset;
            frame.PaletteEntries = globalEntries;
            if (flags & ColourTableFlag) {
                const std::uint16_t entries = std::uint16_t(2u << (flags & ColourTableSizeBits));
                if (size - pos < 3u * entries) PrematureEnd();
                frame.PaletteOffset = pos;
                frame.PaletteEntries = entries;
                pos += 3u * entries;
            }

            // From here on the file may end: that cuts the pixel data, which
            // keeps what was decoded.
            bool truncated = true;
            bool valid = true;
            if (pos < size) {
                frame.MinCodeSize = bytes[pos++];
                frame.DataOffset = pos;
                pos = JoinSubBlocks(bytes, size, pos, frame.DataSize, truncated);
                frame.DataSize -= frame.DataOffset;
                if (frame.MinCodeSize < LzwMinCodeSizeLow || frame.MinCodeSize > LzwMinCodeSizeHigh) {
                    valid = false;
                } else {
                    valid = LzwAccepts(bytes.data() + frame.DataOffset, frame.DataSize, frame.MinCodeSize, pixels);
                }
            } else {
                frame.MinCodeSize = 0;  // no data at all: every pixel takes the fill colour
                frame.DataOffset = size;
            }
            frame.HasPixels = valid;
            if (valid || pendingExtensions > 0) frames_.push_back(frame);
            pendingExtensions = 0;
            transparentIndex = -1;
            if (truncated) break;
        } else {
            break;  // the trailer (0x3B), or an unknown block
        }
    }
    if (pendingExtensions > 0) frames_.push_back(TGIFFrame{});
}

void TGIFImage::AssignFrame(std::size_t index, TBitmap32& target) const {
    const TGIFFrame& frame = frames_.at(index);
    if (!frame.HasPixels) {
        target.SetSize(0, 0);
        return;
    }
    target.SetSize(frame.Width, frame.Height);
    const std::size_t pixels = target.PixelCount();
    if (pixels == 0) return;

    // A frame on the global table uses the colours made at load; any other
    // gets its own, made here.
    FrameColours local;
    const TColor32* palette = globalColours_.data();
    if (frame.PaletteOffset != globalOffset_ || globalColours_.empty()) {
        MakeColours(bytes_.data() + frame.PaletteOffset, frame.PaletteEntries, frame.MinCodeSize, local.data());
        palette = local.data();
    }

    std::size_t decoded = 0;
    if (frame.MinCodeSize != 0) {
        decoded = LzwDecode(bytes_.data() + frame.DataOffset, frame.DataSize, frame.MinCodeSize, palette,
                            target.Bits(), pixels)
                      .Pixels;
    }
    // Pixels the data did not reach take the transparent index's colour, or index 0's.
    const TColor32 fill = palette[frame.TransparentIndex >= 0 ? std::size_t(frame.TransparentIndex) : 0];
    std::fill(target.Bits() + decoded, target.Bits() + pixels, fill);

    if (frame.Interlaced) Deinterlace(target);
}

}  // namespace lumaris
