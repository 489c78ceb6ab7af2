#include "GifWriter.h"

#include <algorithm>
#include <stdexcept>

#include "Files.h"

namespace lumaris::test {

namespace {

constexpr int MaxCodeWidth = 12;
constexpr unsigned TableSize = 1u << MaxCodeWidth;

// The decoder's view of the code width. After a clear code the width is
// minCodeSize + 1 and the running code is the end code + 1; every other code
// moves the running code on by one (up to 4097), and when it passes 1 << width
// the width grows, up to 12 bits.
class CodeWidthTracker {
public:
    explicit CodeWidthTracker(int minCodeSize) : minCodeSize_(minCodeSize) { Clear(); }
    int Width() const { return width_; }
    void Clear() {
        width_ = minCodeSize_ + 1;
        running_ = (1u << minCodeSize_) + 2;
    }
    void Advance() {
        if (running_ < (1u << MaxCodeWidth) + 1 && ++running_ > (1u << width_) && width_ < MaxCodeWidth) ++width_;
    }

private:
    int minCodeSize_;       // the image's LZW minimum code size
    int width_ = 0;         // the width the next code is read at
    unsigned running_ = 0;  // giflib's running code: the next entry + 1
};

// Packs codes of varying width least significant bit first.
class BitPacker {
public:
    explicit BitPacker(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(unsigned code, int width) {
        pending_ |= std::uint32_t(code & ((1u << width) - 1)) << pendingBits_;
        pendingBits_ += width;
        while (pendingBits_ >= 8) {
            out_.push_back(std::uint8_t(pending_));
            pending_ >>= 8;
            pendingBits_ -= 8;
        }
    }
    // The last bits, padded with zeros.
    void Flush() {
        if (pendingBits_ > 0) out_.push_back(std::uint8_t(pending_));
        pending_ = 0;
        pendingBits_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t pending_ = 0;  // bits not yet written, the oldest lowest
    int pendingBits_ = 0;        // how many of them, below 8 between calls
};

}  // namespace

std::vector<Code> LiteralCodes(int minCodeSize, const std::vector<unsigned>& indices, std::size_t clearEvery,
                               bool withEnd) {
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    if (clearEvery == ClearToKeepWidth) {
        // The (2^m - 1)th code after a clear is the last one read at m + 1 bits,
        // so 2^m - 2 literals and then the next clear fit.
        clearEvery = minCodeSize == 1 ? 1 : (std::size_t(1) << minCodeSize) - 2;
    }
    CodeWidthTracker tracker(minCodeSize);
    std::vector<Code> codes;
    codes.push_back({clearCode, tracker.Width()});
    std::size_t sinceClear = 0;
    for (unsigned index : indices) {
        if (clearEvery != NeverClear && sinceClear == clearEvery) {
            codes.push_back({clearCode, tracker.Width()});
            tracker.Clear();
            sinceClear = 0;
        }
        codes.push_back({index, tracker.Width()});
        tracker.Advance();
        ++sinceClear;
    }
    if (withEnd) codes.push_back({endCode, tracker.Width()});
    return codes;
}

std::vector<std::uint8_t> PackCodes(const std::vector<Code>& codes) {
    std::vector<std::uint8_t> bytes;
    BitPacker packer(bytes);
    for (const Code& code : codes) packer.Put(code.Value, code.Width);
    packer.Flush();
    return bytes;
}

std::vector<std::uint8_t> LzwEncode(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    std::vector<std::uint8_t> out;
    BitPacker packer(out);
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    // child[prefix * 256 + index]: the code of prefix's string plus index, 0
    // when none. Kept between calls and emptied entry by entry, so that many
    // small frames do not each clear two megabytes.
    thread_local std::vector<std::uint16_t> child(std::size_t(TableSize) * 256, 0);
    thread_local std::vector<std::uint32_t> usedKeys;
    // The decoder defines one entry after every code but the first after a
    // clear; the tracker follows its width, next the entry it defines.
    CodeWidthTracker tracker(minCodeSize);
    unsigned next = endCode + 1;

    auto reset = [&] {
        for (std::uint32_t key : usedKeys) child[key] = 0;
        usedKeys.clear();
        tracker.Clear();
        next = endCode + 1;
    };
    auto define = [&](std::uint32_t key) {
        child[key] = std::uint16_t(next++);
        usedKeys.push_back(key);
    };

    packer.Put(clearCode, tracker.Width());
    if (!indices.empty()) {
        unsigned prefix = indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            const std::uint32_t key = std::uint32_t(prefix) * 256 + indices[i];
            if (child[key] != 0) {
                prefix = child[key];
                continue;
            }
            packer.Put(prefix, tracker.Width());
            tracker.Advance();
            define(key);
            if (next == TableSize) {
                packer.Put(clearCode, tracker.Width());
                reset();
            }
            prefix = indices[i];
        }
        packer.Put(prefix, tracker.Width());
        if (next < TableSize) tracker.Advance();
    }
    packer.Put(endCode, tracker.Width());
    packer.Flush();
    reset();
    return out;
}

std::vector<std::uint8_t> InterlacedOrder(int width, int height, const std::vector<std::uint8_t>& indices) {
    static constexpr int Start[4] = {0, 4, 2, 1};
    static constexpr int Stride[4] = {8, 8, 4, 2};
    std::vector<std::uint8_t> stored;
    stored.reserve(indices.size());
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = Start[pass]; y < height; y += Stride[pass]) {
            auto row = indices.begin() + std::ptrdiff_t(y) * width;
            stored.insert(stored.end(), row, row + width);
        }
    }
    return stored;
}

int TableSizeBits(std::size_t entries) {
    int bits = 0;
    while ((std::size_t(2) << bits) < entries && bits < 7) ++bits;
    return bits;
}

void GifWriter::U16(std::uint16_t value) {
    bytes_.push_back(std::uint8_t(value));  // little-endian
    bytes_.push_back(std::uint8_t(value >> 8));
}

void GifWriter::ColourTable(const std::vector<Rgb>& table) {
    const std::size_t entries = std::size_t(2) << TableSizeBits(table.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const Rgb colour = i < table.size() ? table[i] : Rgb{};
        bytes_.push_back(colour.Red);
        bytes_.push_back(colour.Green);
        bytes_.push_back(colour.Blue);
    }
}

GifWriter& GifWriter::Header(const std::string& signature) {
    bytes_.insert(bytes_.end(), signature.begin(), signature.end());  // "GIF" and the version
    return *this;
}

GifWriter& GifWriter::Screen(std::uint16_t width, std::uint16_t height, const std::vector<Rgb>& globalTable) {
    U16(width);   // logical screen width
    U16(height);  // logical screen height
    std::uint8_t flags = 0x70;  // colour resolution 8 bits, table not sorted
    if (!globalTable.empty()) flags |= 0x80 | std::uint8_t(TableSizeBits(globalTable.size()));  // global table, size
    bytes_.push_back(flags);
    bytes_.push_back(0);  // background colour index
    bytes_.push_back(0);  // pixel aspect ratio: none given
    if (!globalTable.empty()) ColourTable(globalTable);
    return *this;
}

GifWriter& GifWriter::GraphicControl(int transparentIndex, std::uint16_t delay) {
    bytes_.push_back(0x21);  // extension introducer
    bytes_.push_back(0xF9);  // graphic control label
    bytes_.push_back(4);     // block size
    bytes_.push_back(transparentIndex >= 0 ? 0x01 : 0x00);  // disposal 0, no user input, transparency flag
    U16(delay);                                             // delay in hundredths of a second
    bytes_.push_back(std::uint8_t(transparentIndex >= 0 ? transparentIndex : 0));  // transparent colour index
    bytes_.push_back(0);  // block terminator
    return *this;
}

GifWriter& GifWriter::Extension(std::uint8_t label, const std::vector<std::string>& subBlocks) {
    bytes_.push_back(0x21);   // extension introducer
    bytes_.push_back(label);  // e.g. 0xFE comment, 0xFF application, 0x01 plain text
    for (const std::string& block : subBlocks) {
        bytes_.push_back(std::uint8_t(block.size()));  // sub-block size
        bytes_.insert(bytes_.end(), block.begin(), block.end());
    }
    bytes_.push_back(0);  // block terminator
    return *this;
}

GifWriter& GifWriter::Comment(const std::string& text) {
    return Extension(0xFE, {text});
}

GifWriter& GifWriter::Image(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                            const std::vector<Rgb>& localTable, bool interlaced) {
    bytes_.push_back(0x2C);  // image separator
    U16(left);               // image left position
    U16(top);                // image top position
    U16(width);              // image width
    U16(height);             // image height
    std::uint8_t flags = 0;
    if (!localTable.empty()) flags |= 0x80 | std::uint8_t(TableSizeBits(localTable.size()));  // local table, size
    if (interlaced) flags |= 0x40;  // interlace flag
    bytes_.push_back(flags);
    if (!localTable.empty()) ColourTable(localTable);
    return *this;
}

GifWriter& GifWriter::Pixels(int minCodeSize, const std::vector<unsigned>& indices) {
    return Codes(minCodeSize, LiteralCodes(minCodeSize, indices));
}

GifWriter& GifWriter::Codes(int minCodeSize, const std::vector<Code>& codes) {
    return Data(std::uint8_t(minCodeSize), PackCodes(codes));
}

GifWriter& GifWriter::Compressed(int minCodeSize, const std::vector<std::uint8_t>& indices) {
    return Data(std::uint8_t(minCodeSize), LzwEncode(indices, minCodeSize));
}

GifWriter& GifWriter::Data(std::uint8_t minCodeSize, const std::vector<std::uint8_t>& codeBytes,
                           std::size_t subBlockSize) {
    bytes_.push_back(minCodeSize);  // LZW minimum code size
    for (std::size_t at = 0; at < codeBytes.size(); at += subBlockSize) {
        const std::size_t length = std::min(subBlockSize, codeBytes.size() - at);
        bytes_.push_back(std::uint8_t(length));  // sub-block size
        bytes_.insert(bytes_.end(), codeBytes.begin() + std::ptrdiff_t(at),
                      codeBytes.begin() + std::ptrdiff_t(at + length));
    }
    bytes_.push_back(0);  // block terminator
    return *this;
}

GifWriter& GifWriter::Frame(std::uint16_t width, std::uint16_t height, const std::vector<Rgb>& localTable,
                            const std::vector<unsigned>& indices) {
    Image(0, 0, width, height, localTable);
    return Pixels(std::max(2, TableSizeBits(localTable.size()) + 1), indices);
}

GifWriter& GifWriter::Trailer() {
    bytes_.push_back(0x3B);  // trailer
    return *this;
}

GifWriter& GifWriter::Raw(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

GifWriter& GifWriter::Byte(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

void GifWriter::SaveToFile(const std::filesystem::path& path) const {
    WriteBytes(path, bytes_);
}

std::vector<std::uint8_t> GifWriter::Truncated(std::size_t size) const {
    return std::vector<std::uint8_t>(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(std::min(size, bytes_.size())));
}

GifWriter& GifWriter::PixelFrame(const FramePixels& frame, std::uint16_t left, std::uint16_t top) {
    // The frame's own colours, in the order they first appear, are its local table.
    std::vector<Rgb> table;
    std::vector<unsigned> indices;
    for (const Rgb& pixel : frame.Pixels) {
        auto found = std::find(table.begin(), table.end(), pixel);
        if (found == table.end()) {
            table.push_back(pixel);
            found = table.end() - 1;
        }
        indices.push_back(unsigned(found - table.begin()));
    }
    if (table.size() > 256) throw std::invalid_argument("a frame of more than 256 colours");
    if (table.empty()) table.push_back(Rgb{});
    Image(left, top, std::uint16_t(frame.Width), std::uint16_t(frame.Height), table);
    return Pixels(std::max(2, TableSizeBits(table.size()) + 1), indices);
}

std::vector<std::uint8_t> SimpleAnimation(const std::vector<FramePixels>& frames) {
    GifWriter gif;
    gif.Header("GIF89a").Screen(1, 1);
    for (const FramePixels& frame : frames) gif.PixelFrame(frame);
    gif.Trailer();
    return gif.Bytes();
}

std::vector<std::uint8_t> EncodeGif(const GifPlan& plan) {
    GifWriter gif;
    gif.Header("GIF89a").Screen(std::uint16_t(plan.ScreenWidth), std::uint16_t(plan.ScreenHeight), plan.GlobalTable);
    for (const GifFramePlan& frame : plan.Frames) {
        gif.GraphicControl(frame.TransparentIndex, std::uint16_t(frame.DelayCentiseconds))
            .Image(std::uint16_t(frame.Left), std::uint16_t(frame.Top), std::uint16_t(frame.Width),
                   std::uint16_t(frame.Height), frame.LocalTable, frame.Interlaced);
        if (!frame.RawCodes.empty()) {
            gif.Data(2, frame.RawCodes);
            continue;
        }
        const std::vector<Rgb>& table = !frame.LocalTable.empty() ? frame.LocalTable : plan.GlobalTable;
        const int tableBits = table.empty() ? 8 : TableSizeBits(table.size()) + 1;
        gif.Compressed(std::max(2, tableBits), frame.Interlaced
                                                   ? InterlacedOrder(frame.Width, frame.Height, frame.Indices)
                                                   : frame.Indices);
    }
    gif.Trailer();
    return gif.Bytes();
}

GifFramePlan SolidFrame(int width, int height, std::uint8_t index) {
    GifFramePlan frame;
    frame.Width = width;
    frame.Height = height;
    frame.Indices.assign(std::size_t(width) * std::size_t(height), index);
    return frame;
}

}  // namespace lumaris::test
