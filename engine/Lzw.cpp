// The decoder keeps, for every code in the table, where its string was first
// written in the output and how long it is: a code's string is always the
// string of the code before it plus one pixel, and both lie next to each other
// in the output. Emitting a code is therefore one forward copy of earlier
// output, done eight pixels at a time; no prefix chains are walked.
#include "Lzw.h"

#include <cstring>

namespace lumaris {

namespace {

constexpr int MaxCodeWidth = 12;
constexpr unsigned TableSize = 1u << MaxCodeWidth;

// Pixels moved by one step of a string copy.
constexpr std::size_t CopyStep = 8;
static_assert(CopyStep <= TBitmap32::Slack, "a copy step may overrun the frame by up to CopyStep - 1 pixels");

// Copies count pixels forward from earlier output; source + count <= target.
// Whole steps of eight are moved, each read whole before it is written, so up
// to seven pixels past the end are overwritten with values that later output
// replaces (or that lie in the bitmap's slack).
inline void CopyPixels(TColor32* target, const TColor32* source, std::size_t count) {
    std::size_t done = 0;
    do {
        TColor32 step[CopyStep];
        std::memcpy(step, source + done, sizeof step);
        std::memcpy(target + done, step, sizeof step);
        done += CopyStep;
    } while (done < count);
}

// Reads codes of the current width, least significant bit first, with one
// unaligned 64-bit load each (the input is padded so the load never overruns).
class CodeReader {
public:
    CodeReader(const std::uint8_t* data, std::size_t size) : data_(data), totalBits_(std::uint64_t(size) * 8) {}
    bool Has(int width) const { return bitPos_ + unsigned(width) <= totalBits_; }
    unsigned Read(int width, unsigned mask) {
        std::uint64_t word;
        std::memcpy(&word, data_ + (bitPos_ >> 3), sizeof word);
        const unsigned code = unsigned(word >> (bitPos_ & 7)) & mask;
        bitPos_ += unsigned(width);
        return code;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t totalBits_;
    std::uint64_t bitPos_ = 0;
};

// A table entry above the end code: its string's place in the output.
struct Entry {
    std::uint32_t Offset;
    std::uint32_t Length;
};

// The full run: every code's string length is tracked so that the run stops
// once the frame is full; with WritePixels the strings are written as colours.
template <bool WritePixels>
LzwOutcome Run(const std::uint8_t* data, std::size_t size, int minCodeSize,
               const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    LzwOutcome outcome;
    if (pixelCount == 0) return outcome;

    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    unsigned next = endCode + 1;
    int width = minCodeSize + 1;
    unsigned mask = (1u << width) - 1;

    Entry table[TableSize];

    bool havePrevious = false;
    std::size_t previousOffset = 0;
    std::size_t previousLength = 0;
    std::size_t pos = 0;
    CodeReader reader(data, size);

    while (reader.Has(width)) {
        const unsigned code = reader.Read(width, mask);

        std::size_t length;
        if (code < clearCode) {
            if constexpr (WritePixels) output[pos] = palette[code];
            length = 1;
        } else if (code > endCode && code < next) {
            const Entry entry = table[code];
            length = entry.Length;
            if constexpr (WritePixels) {
                const std::size_t room = pixelCount - pos;
                CopyPixels(output + pos, output + entry.Offset, length < room ? length : room);
            }
        } else if (code == clearCode) {
            next = endCode + 1;
            width = minCodeSize + 1;
            mask = (1u << width) - 1;
            havePrevious = false;
            continue;
        } else if (code == endCode) {
            break;
        } else if (code == next && havePrevious && next < TableSize) {
            // The code being defined now: the previous string and its own first pixel.
            length = previousLength + 1;
            if constexpr (WritePixels) {
                const std::size_t room = pixelCount - pos;
                CopyPixels(output + pos, output + previousOffset, previousLength < room ? previousLength : room);
                if (previousLength < room) output[pos + previousLength] = output[previousOffset];
            }
        } else {
            outcome.Valid = false;  // a code past the table
            break;
        }

        if (havePrevious && next < TableSize) {
            table[next] = Entry{std::uint32_t(previousOffset), std::uint32_t(previousLength + 1)};
            ++next;
        }
        // Widen once the next code to be defined needs another bit (for a
        // minimum code size of 1 that is already after the first code).
        if (next >= (1u << width) && width < MaxCodeWidth) {
            ++width;
            mask = (1u << width) - 1;
        }

        havePrevious = true;
        previousOffset = pos;
        previousLength = length;
        if (length >= pixelCount - pos) {
            pos = pixelCount;
            break;
        }
        pos += length;
    }
    outcome.Pixels = pos;
    return outcome;
}

// Walks the codes keeping only the table's size: finds whether any code lies
// past the table, ignoring where the frame fills up.
bool AnyCodePastTable(const std::uint8_t* data, std::size_t size, int minCodeSize) {
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    unsigned next = endCode + 1;
    int width = minCodeSize + 1;
    unsigned mask = (1u << width) - 1;
    bool havePrevious = false;
    CodeReader reader(data, size);

    while (reader.Has(width)) {
        const unsigned code = reader.Read(width, mask);
        if (code == clearCode) {
            next = endCode + 1;
            width = minCodeSize + 1;
            mask = (1u << width) - 1;
            havePrevious = false;
            continue;
        }
        if (code == endCode) return false;
        if (code > endCode && (!havePrevious || code > next || (code == next && next == TableSize))) return true;
        if (havePrevious && next < TableSize) ++next;
        if (next >= (1u << width) && width < MaxCodeWidth) {
            ++width;
            mask = (1u << width) - 1;
        }
        havePrevious = true;
    }
    return false;
}

}  // namespace

LzwOutcome LzwCheck(const std::uint8_t* data, std::size_t size, int minCodeSize,
                    std::size_t pixelCount) {
    return Run<false>(data, size, minCodeSize, nullptr, nullptr, pixelCount);
}

bool LzwAccepts(const std::uint8_t* data, std::size_t size, int minCodeSize, std::size_t pixelCount) {
    // Almost every stream has no bad code at all; only one that has needs the
    // full run to learn whether the frame was already full before it.
    if (pixelCount == 0 || !AnyCodePastTable(data, size, minCodeSize)) return true;
    return LzwCheck(data, size, minCodeSize, pixelCount).Valid;
}

LzwOutcome LzwDecode(const std::uint8_t* data, std::size_t size, int minCodeSize,
                     const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    return Run<true>(data, size, minCodeSize, palette, output, pixelCount);
}

}  // namespace lumaris
