// The decoder keeps, for every code in the table, where its string was first
// written in the output and how long it is: a code's string is always the
// string of the code before it plus one pixel, and both lie next to each other
// in the output. Emitting a code is therefore one forward copy of earlier
// output, done four pixels at a time; no prefix chains are walked.
#include "Lzw.h"

#include <cstring>

namespace lumaris {

namespace {

constexpr int MaxCodeWidth = 12;
constexpr unsigned TableSize = 1u << MaxCodeWidth;

// Copies count pixels forward from earlier output; source + count <= target.
// Whole groups of four are moved, so up to three pixels past the end are
// overwritten with values that later output replaces.
inline void CopyPixels(TColor32* target, const TColor32* source, std::size_t count) {
    for (std::size_t done = 0; done < count; done += 4) {
        TColor32 group[4];
        std::memcpy(group, source + done, sizeof group);
        std::memcpy(target + done, group, sizeof group);
    }
}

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

    // Entries above the end code: offset and length of their string in the output.
    std::uint32_t offsets[TableSize];
    std::uint16_t lengths[TableSize];

    bool havePrevious = false;
    std::size_t previousOffset = 0;
    std::size_t previousLength = 0;
    std::size_t pos = 0;

    const std::uint64_t totalBits = std::uint64_t(size) * 8;
    std::uint64_t bitPos = 0;

    while (bitPos + unsigned(width) <= totalBits) {
        std::uint64_t word;
        std::memcpy(&word, data + (bitPos >> 3), sizeof word);
        unsigned code = unsigned(word >> (bitPos & 7)) & mask;
        bitPos += unsigned(width);

        if (code == clearCode) {
            next = endCode + 1;
            width = minCodeSize + 1;
            mask = (1u << width) - 1;
            havePrevious = false;
            continue;
        }
        if (code == endCode) break;

        std::size_t length;
        if (code < clearCode) {
            if constexpr (WritePixels) output[pos] = palette[code];
            length = 1;
        } else if (!havePrevious || code > next || (code == next && next == TableSize)) {
            outcome.Valid = false;
            break;
        } else if (code < next) {
            length = lengths[code];
            if constexpr (WritePixels) {
                std::size_t room = pixelCount - pos;
                CopyPixels(output + pos, output + offsets[code], length < room ? length : room);
            }
        } else {
            // The code being defined now: the previous string and its own first pixel.
            length = previousLength + 1;
            if constexpr (WritePixels) {
                std::size_t room = pixelCount - pos;
                CopyPixels(output + pos, output + previousOffset,
                           previousLength < room ? previousLength : room);
                if (previousLength < room) output[pos + previousLength] = output[previousOffset];
            }
        }

        if (havePrevious && next < TableSize) {
            offsets[next] = std::uint32_t(previousOffset);
            lengths[next] = std::uint16_t(previousLength + 1);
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

}  // namespace

LzwOutcome LzwCheck(const std::uint8_t* data, std::size_t size, int minCodeSize,
                    std::size_t pixelCount) {
    return Run<false>(data, size, minCodeSize, nullptr, nullptr, pixelCount);
}

LzwOutcome LzwDecode(const std::uint8_t* data, std::size_t size, int minCodeSize,
                     const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    return Run<true>(data, size, minCodeSize, palette, output, pixelCount);
}

}  // namespace lumaris
