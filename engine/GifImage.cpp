#include "GifImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "Errors.h"
#include "InputFile.h"
#include "Lzw.h"
#include "SystemText.h"

namespace lumaris {

namespace {

// The byte each block starts with, and the one extension label read here.
constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t Trailer = 0x3B;
constexpr std::uint8_t GraphicControlLabel = 0xF9;

constexpr std::size_t HeaderSize = 6;            // "GIF89a"
constexpr std::size_t LogicalScreenSize = 7;
constexpr std::size_t ImageDescriptorSize = 10;  // separator included
constexpr std::uint8_t ColourTableFlag = 0x80;
constexpr std::uint8_t InterlaceFlag = 0x40;
constexpr std::uint8_t ColourTableSizeBits = 0x07;
constexpr std::uint8_t TransparencyFlag = 0x01;

// Interlaced images store every 8th row from row 0, then every 8th from 4,
// every 4th from 2 and every 2nd from 1.
constexpr int InterlacePassStart[4] = {0, 4, 2, 1};
constexpr int InterlacePassStride[4] = {8, 8, 4, 2};

static_assert(MaxInputFileSize < UINT32_MAX, "a frame's start and data size are kept in 32 bits");

[[noreturn]] void PrematureEnd() {
    throw EGIFException("Premature end of data");
}

std::uint16_t ReadU16(const std::uint8_t* at) {
    return std::uint16_t(at[0] | at[1] << 8);
}

bool HasSignature(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    if (size < at + 3) return false;
    return (bytes[at] | 0x20) == 'g' && (bytes[at + 1] | 0x20) == 'i' && (bytes[at + 2] | 0x20) == 'f';
}

// The head's check, judged before the rest of the file is read.
void CheckSignature(const std::uint8_t* head, std::size_t size) {
    if (!HasGifSignature(head, size)) throw EGIFException("Invalid GIF signature");
}
constexpr HeadCheck GifHead{HeadSize, CheckSignature};

struct ColourTable {
    std::size_t Offset = 0;
    std::uint16_t Entries = 0;  // 0: no table
};

// The colour table that follows a block at pos when its packed fields say it
// has one: 3 bytes (red, green, blue) for each of 2 << size bits entries.
ColourTable ReadColourTable(std::uint8_t packedFields, std::size_t size, std::size_t pos) {
    ColourTable table;
    if (!(packedFields & ColourTableFlag)) return table;
    table.Offset = pos;
    table.Entries = std::uint16_t(2u << (packedFields & ColourTableSizeBits));
    if (size - pos < 3u * table.Entries) PrematureEnd();
    return table;
}

// The fields of a graphic control extension that decoding uses.
struct GraphicControl {
    int TransparentIndex = -1;
};

// The extension at `extension` read as a graphic control: introducer, label
// 0xF9, a sub-block of 4 bytes (packed fields, delay time in two bytes, the
// transparent index), terminator. Nothing when it is another extension or its
// first sub-block is too short; the caller has checked that its sub-blocks lie
// within the file.
std::optional<GraphicControl> ReadGraphicControl(const std::uint8_t* extension) {
    const std::uint8_t label = extension[1];
    const std::uint8_t* block = extension + 2;
    if (label != GraphicControlLabel || block[0] < 4) return std::nullopt;
    const std::uint8_t packedFields = block[1];
    GraphicControl control;
    if (packedFields & TransparencyFlag) control.TransparentIndex = block[4];
    return control;
}

// An image descriptor: separator, left and top (unused: frames are not
// composited), width, height, packed fields.
struct ImageDescriptor {
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t PackedFields = 0;  // local table flag and size, interlace flag
    bool Interlaced() const { return (PackedFields & InterlaceFlag) != 0; }
};

ImageDescriptor ReadImageDescriptor(const std::uint8_t* bytes, std::size_t size, std::size_t pos) {
    if (size - pos < ImageDescriptorSize) PrematureEnd();
    ImageDescriptor descriptor;
    descriptor.Width = ReadU16(bytes + pos + 5);
    descriptor.Height = ReadU16(bytes + pos + 7);
    descriptor.PackedFields = bytes[pos + 9];
    return descriptor;
}

// What a run of data sub-blocks held: each is a length byte and that many
// bytes, and a length of 0 ends the run.
struct SubBlocks {
    std::size_t End = 0;       // after the terminator, or the file's size when it ends first
    std::size_t DataSize = 0;  // the bytes of data in them
    bool Truncated = false;    // the file ended inside them
};

// Joins the data sub-blocks starting at pos in place, dropping their length
// bytes, so that their data lies in one piece from pos on. Only bytes of these
// sub-blocks are moved.
SubBlocks JoinSubBlocks(std::uint8_t* bytes, std::size_t size, std::size_t pos) {
    constexpr std::size_t FullSubBlock = 255;
    SubBlocks found;
    const std::size_t start = pos;
    std::size_t joined = pos;
    for (;;) {
        if (pos >= size) {
            found.Truncated = true;
            break;
        }
        std::size_t length = bytes[pos++];
        // A full sub-block, as encoders write all but the last, is taken on a
        // branch on its length, whose outcome the processor predicts, so that
        // where the next length lies is known before this one has been read:
        // the lengths are not one chain of loads, each waiting for the last.
        if (length == FullSubBlock && size - pos >= FullSubBlock) {
            std::memmove(bytes + joined, bytes + pos, FullSubBlock);
            joined += FullSubBlock;
            pos += FullSubBlock;
            continue;
        }
        if (length == 0) break;
        if (length > size - pos) {
            length = size - pos;
            found.Truncated = true;
        }
        std::memmove(bytes + joined, bytes + pos, length);
        joined += length;
        pos += length;
        if (found.Truncated) break;
    }
    found.End = pos;
    found.DataSize = joined - start;
    return found;
}

// Skips an extension's sub-blocks from pos: where they end, or nothing when
// the file ends inside them.
std::optional<std::size_t> SkipSubBlocks(const std::uint8_t* bytes, std::size_t size, std::size_t pos) {
    while (pos < size) {
        const std::size_t length = bytes[pos++];
        if (length == 0) return pos;
        if (length > size - pos) return std::nullopt;
        pos += length;
    }
    return std::nullopt;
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

// Every colour a frame's codes or its fill can name.
using FrameColours = std::array<TColor32, (1u << LzwMinCodeSizeHigh)>;
static_assert(MaxFramePixels <= LzwMaxPixels);

// A colour table's entries as opaque colours. Every index a code can carry
// gets a colour: past the end of the table, and for a frame with no table at
// all, opaque black, as browsers show it. Only the entries a literal code of
// minCodeSize or the fill can name are set.
void MakeColours(const std::uint8_t* table, unsigned entries, int minCodeSize, TColor32* colours) {
    const unsigned used = std::max(1u << minCodeSize, 256u);
    for (unsigned i = 0; i < entries; ++i) {
        colours[i] = Color32(table[3 * i], table[3 * i + 1], table[3 * i + 2]);
    }
    std::fill(colours + entries, colours + used, Color32(0, 0, 0));
}

}  // namespace

// A GIF's signature at its start or 4 bytes into it.
bool HasGifSignature(const std::uint8_t* head, std::size_t size) {
    return HasSignature(head, size, 0) || HasSignature(head, size, 4);
}

bool StartsAsGifFile(const std::filesystem::path& path) {
    std::uint8_t head[HeadSize];
    std::size_t size = 0;
    try {
        InputFile file(path, MaxInputFileSize);
        while (size < HeadSize) {
            const std::size_t read = file.ReadSome(head + size, HeadSize - size);
            if (read == 0) break;
            size += read;
        }
    } catch (const std::exception&) {
        return true;
    }
    return HasGifSignature(head, size);
}

std::size_t TGIFFrameList::size() const {
    return image_.frames_.size();
}

TGIFFrame TGIFFrameList::operator[](std::size_t index) const {
    return image_.Frame(index);
}

// An image block as the load found it.
struct TGIFImage::ImageBlock {
    std::size_t End = 0;          // where the next block starts
    std::uint32_t DataSize = 0;   // or Missing
    bool FileEnds = false;        // the file ended inside the pixel data
};

void TGIFImage::LoadFromFile(const std::filesystem::path& path) {
    // The file is read into the memory of the one loaded before; the frames
    // of that one are gone whether the read succeeds or not.
    frames_.clear();
    globalColours_.clear();
    damage_ = TGIFDamage();
    droppedImages_.clear();
    fileSize_ = 0;
    const std::size_t size = ReadWholeFile(path, bytes_, LzwInputPadding, MaxInputFileSize, GifHead);
    Load(size, DisplayPath(path));
}

void TGIFImage::LoadFromBytes(std::vector<std::uint8_t> bytes, const std::string& name) {
    bytes_ = std::move(bytes);
    frames_.clear();
    globalColours_.clear();
    damage_ = TGIFDamage();
    droppedImages_.clear();
    Load(bytes_.size(), name);
}

void TGIFImage::Load(std::size_t size, const std::string& name) {
    if (size > MaxInputFileSize) {
        bytes_.clear();
        bytes_.shrink_to_fit();
        throw EGIFException("\"" + OneLine(name) + "\" holds more than " + std::to_string(MaxInputFileSize) +
                            " bytes; larger files cannot be converted");
    }
    // Zero bytes after the file, so that the LZW reader may read past any frame's data.
    fileSize_ = size;
    name_ = name;
    if (bytes_.size() < size + LzwInputPadding) bytes_.resize(size + LzwInputPadding);
    std::fill_n(bytes_.begin() + std::ptrdiff_t(size), LzwInputPadding, std::uint8_t(0));
    try {
        Parse();
    } catch (...) {
        bytes_.clear();
        bytes_.shrink_to_fit();
        frames_.clear();
        frames_.shrink_to_fit();
        globalColours_.clear();
        damage_ = TGIFDamage();
        droppedImages_.clear();
        throw;
    }
}

void TGIFImage::Parse() {
    std::size_t pos = ReadScreen();
    // The extensions since the last image, and the graphic control in force
    // among them (the last one).
    int extensions = 0;
    std::optional<std::size_t> graphicControl;
    int imagesSeen = 0;  // images in the file so far, dropped ones included

    // A file that ends at a block boundary, or meets a byte that starts no
    // known block, ends there as if the trailer had come, as browsers do;
    // the damage account says which.
    using TEnd = TGIFDamage::TEnd;
    TEnd end = TEnd::AtBlock;
    while (pos < fileSize_) {
        if (bytes_[pos] == ExtensionIntroducer) {
            // Introducer, label, then sub-blocks.
            const std::optional<std::size_t> next =
                fileSize_ - pos < 2 ? std::nullopt : SkipSubBlocks(bytes_.data(), fileSize_, pos + 2);
            if (!next) {  // cut inside the extension: the data ends before it
                end = TEnd::InExtension;
                break;
            }
            if (ReadGraphicControl(&bytes_[pos])) graphicControl = pos;
            ++extensions;
            pos = *next;
        } else if (bytes_[pos] == ImageSeparator) {
            const ImageBlock image = ReadImage(pos, extensions > 0);
            ++imagesSeen;
            if (image.DataSize == Missing && damage_.RejectedImages++ == 0) damage_.FirstRejectedImage = imagesSeen;
            if (image.DataSize == Missing && extensions == 0) droppedImages_.push_back(std::uint32_t(pos));
            // A frame is the image and the extensions before it; one with
            // neither pixels nor extensions is dropped.
            if (image.DataSize != Missing || extensions > 0) {
                frames_.push_back(FrameEntry{std::uint32_t(graphicControl.value_or(pos)), image.DataSize});
            }
            extensions = 0;
            graphicControl.reset();
            if (image.FileEnds) {
                end = TEnd::InPixelData;
                pos = fileSize_;
                break;
            }
            pos = image.End;
        } else {
            end = bytes_[pos] == Trailer ? TEnd::Trailer : TEnd::UnknownBlock;
            break;
        }
    }
    damage_.End = end;
    if (end != TEnd::Trailer) {
        damage_.EndOffset = std::min(pos, fileSize_);
        damage_.EndByte = end == TEnd::UnknownBlock ? bytes_[pos] : 0;
        damage_.ImagesBeforeEnd = imagesSeen;
    }
    if (extensions > 0) frames_.push_back(FrameEntry{Missing, Missing});
}

// The header and the logical screen descriptor (width, height, packed fields,
// background index, aspect ratio), then the global table when there is one.
// Returns where the first block starts.
std::size_t TGIFImage::ReadScreen() {
    // Some files carry four bytes in front of the signature: those taken from
    // a stream that stores an image's length before its bytes, as form and
    // resource streams do.
    std::size_t pos;
    if (HasSignature(bytes_.data(), fileSize_, 0)) {
        pos = 0;
    } else if (HasSignature(bytes_.data(), fileSize_, 4)) {
        pos = 4;
    } else {
        throw EGIFException("Invalid GIF signature");
    }
    if (fileSize_ - pos < HeaderSize + LogicalScreenSize) PrematureEnd();
    const std::uint8_t packedFields = bytes_[pos + HeaderSize + 4];
    pos += HeaderSize + LogicalScreenSize;

    const ColourTable global = ReadColourTable(packedFields, fileSize_, pos);
    globalOffset_ = global.Offset;
    globalEntries_ = global.Entries;
    if (global.Entries > 0) {
        // Frames on the global table share its colours, for any code size.
        globalColours_.resize(FrameColours().size());
        MakeColours(bytes_.data() + global.Offset, global.Entries, LzwMinCodeSizeHigh, globalColours_.data());
    }
    return pos + 3u * global.Entries;
}

// The image whose descriptor starts at pos, then its local table, its minimum
// code size and its data sub-blocks, which are joined in place and checked
// unless the image is keptAnyway as a frame (after extensions): then only its
// code size is, and the rest is left for when the frame is asked for.
TGIFImage::ImageBlock TGIFImage::ReadImage(std::size_t pos, bool keptAnyway) {
    const ImageDescriptor descriptor = ReadImageDescriptor(bytes_.data(), fileSize_, pos);
    pos += ImageDescriptorSize;
    pos += 3u * ReadColourTable(descriptor.PackedFields, fileSize_, pos).Entries;
    const std::uint64_t pixels = std::uint64_t(descriptor.Width) * descriptor.Height;

    // From here on the file may end: that cuts the pixel data, which keeps
    // what was decoded. With no data at all every pixel takes the fill colour.
    ImageBlock image;
    if (pos >= fileSize_) {
        image.FileEnds = true;
        return image;
    }
    const int minCodeSize = bytes_[pos++];
    const SubBlocks data = JoinSubBlocks(bytes_.data(), fileSize_, pos);
    image.End = data.End;
    image.FileEnds = data.Truncated;
    if (minCodeSize < LzwMinCodeSizeLow || minCodeSize > LzwMinCodeSizeHigh) {
        image.DataSize = Missing;
    } else if (keptAnyway) {
        static_assert(MaxInputFileSize < Unchecked, "a data size leaves the flag's bit free");
        image.DataSize = std::uint32_t(data.DataSize) | Unchecked;
    } else {
        const bool valid = LzwAccepts({bytes_.data() + pos, data.DataSize, minCodeSize}, pixels);
        image.DataSize = valid ? std::uint32_t(data.DataSize) : Missing;
    }
    return image;
}

// Reads a frame again from the blocks the load checked: its graphic control,
// the extensions after it, its image descriptor and colour table.
TGIFFrame TGIFImage::ReadFrame(FrameEntry entry) const {
    TGIFFrame frame;
    if (entry.Start == Missing) return frame;

    std::size_t pos = entry.Start;
    if (bytes_[pos] == ExtensionIntroducer) {
        frame.TransparentIndex = ReadGraphicControl(&bytes_[pos])->TransparentIndex;
        do {
            pos = *SkipSubBlocks(bytes_.data(), fileSize_, pos + 2);
        } while (bytes_[pos] == ExtensionIntroducer);
    }
    const ImageDescriptor descriptor = ReadImageDescriptor(bytes_.data(), fileSize_, pos);
    frame.Width = descriptor.Width;
    frame.Height = descriptor.Height;
    frame.Interlaced = descriptor.Interlaced();
    pos += ImageDescriptorSize;
    const ColourTable local = ReadColourTable(descriptor.PackedFields, fileSize_, pos);
    frame.PaletteOffset = local.Entries > 0 ? local.Offset : globalOffset_;
    frame.PaletteEntries = local.Entries > 0 ? local.Entries : globalEntries_;
    pos += 3u * local.Entries;

    frame.HasPixels = entry.DataSize != Missing;
    frame.DataOffset = fileSize_;
    if (pos < fileSize_) {
        frame.MinCodeSize = bytes_[pos];
        frame.DataOffset = pos + 1;
        if (frame.HasPixels) frame.DataSize = entry.DataSize & ~Unchecked;
    }
    return frame;
}

// The load's check, on a frame whose code size lies in the decoder's range.
bool TGIFImage::Accepts(const TGIFFrame& frame) const {
    return LzwAccepts({bytes_.data() + frame.DataOffset, frame.DataSize, frame.MinCodeSize},
                      std::size_t(frame.Width) * frame.Height);
}

TGIFFrame TGIFImage::Frame(std::size_t index) const {
    const FrameEntry entry = frames_.at(index);
    TGIFFrame frame = ReadFrame(entry);
    if (IsUnchecked(entry) && !Accepts(frame)) {
        frame.HasPixels = false;
        frame.DataSize = 0;
    }
    return frame;
}

TGIFDamage TGIFImage::DamageOfEveryFrame() const {
    TGIFDamage damage = damage_;
    std::size_t droppedBefore = 0;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const FrameEntry entry = frames_[i];
        if (entry.Start == Missing) continue;
        while (droppedBefore < droppedImages_.size() && droppedImages_[droppedBefore] < entry.Start) ++droppedBefore;
        if (!IsUnchecked(entry) || Accepts(ReadFrame(entry))) continue;
        const int image = int(i + 1 + droppedBefore);
        if (damage.RejectedImages++ == 0 || image < damage.FirstRejectedImage) damage.FirstRejectedImage = image;
    }
    return damage;
}

int TGIFImage::ImageNumberOf(std::size_t index) const {
    const std::uint32_t start = frames_.at(index).Start;
    const auto droppedBefore = std::lower_bound(droppedImages_.begin(), droppedImages_.end(), start);
    return int(index + 1) + int(droppedBefore - droppedImages_.begin());
}

// Names the frame by its place among the file's images, as a viewer counts them.
void TGIFImage::RefuseHugeFrame(std::size_t index, const TGIFFrame& frame) const {
    throw EGIFException("Frame " + std::to_string(ImageNumberOf(index)) + " of \"" + name_ + "\" is " +
                        std::to_string(frame.Width) + " x " + std::to_string(frame.Height) +
                        " pixels; frames of more than " + std::to_string(MaxFramePixels) +
                        " pixels cannot be converted");
}

void TGIFImage::AssignFrame(std::size_t index, TBitmap32& target) const {
    const FrameEntry entry = frames_.at(index);
    TGIFFrame frame = ReadFrame(entry);
    // Unchecked data is decoded, and the decode says whether it was valid;
    // only when the target needs more memory is it checked first, so that
    // data the check refuses never takes memory, as at load. A frame too
    // large to decode is judged by its data first, like any other: refused
    // data makes it a frame without pixels, as it would be at any size.
    const std::uint64_t framePixels = std::uint64_t(frame.Width) * frame.Height;
    const bool huge = framePixels > MaxFramePixels;
    if (IsUnchecked(entry) && (huge || framePixels > target.Capacity()) && !Accepts(frame)) frame.HasPixels = false;
    if (!frame.HasPixels) {
        target.SetSize(0, 0);
        return;
    }
    if (huge) RefuseHugeFrame(index, frame);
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
        const LzwStream stream{bytes_.data() + frame.DataOffset, frame.DataSize, frame.MinCodeSize};
        const LzwOutcome outcome = LzwDecode(stream, palette, target.Bits(), pixels);
        // Only unchecked data can be invalid here: the decode stops where the
        // check stops, with the same outcome.
        if (!outcome.Valid) {
            target.SetSize(0, 0);
            return;
        }
        decoded = outcome.Pixels;
    }
    // Pixels the data did not reach take the transparent index's colour, or index 0's.
    const TColor32 fill = palette[frame.TransparentIndex >= 0 ? std::size_t(frame.TransparentIndex) : 0];
    std::fill(target.Bits() + decoded, target.Bits() + pixels, fill);

    if (frame.Interlaced) Deinterlace(target);
}

}  // namespace lumaris
