// The decoder keeps, for every code in the table, where its string was first
// written in the output and how long it is: a code's string is always the
// string of the code before it plus one pixel, and both lie next to each other
// in the output. Emitting a code is therefore one forward copy of earlier
// output, done eight pixels at a time; no prefix chains are walked.
#include "Lzw.h"

#include <algorithm>
#include <cstring>

namespace lumaris {

namespace {

constexpr int MaxCodeWidth = 12;
constexpr unsigned TableSize = 1u << MaxCodeWidth;

// Pixels moved by one step of a string copy.
constexpr std::size_t CopyStep = 8;
static_assert(CopyStep <= TBitmap32::Slack && CopyStep <= LzwPalettePadding,
              "a copy step may overrun the frame or a literal's palette entry by up to CopyStep - 1 pixels");

// Copies count pixels forward from earlier output; source + count <= target.
// Whole steps of eight are moved, each read whole before it is written, so up
// to seven pixels past the end are overwritten with values that later output
// replaces (or that lie in the bitmap's slack).
inline void CopyPixels(TColor32* target, const TColor32* source, std::size_t count) {
#if defined(__GNUC__)
    // Two 16-byte registers: both halves are loaded before either is stored.
    typedef TColor32 Quad __attribute__((vector_size(16), aligned(4), may_alias));
    std::size_t done = 0;
    do {
        const Quad low = *reinterpret_cast<const Quad*>(source + done);
        const Quad high = *reinterpret_cast<const Quad*>(source + done + 4);
        *reinterpret_cast<Quad*>(target + done) = low;
        *reinterpret_cast<Quad*>(target + done + 4) = high;
        done += CopyStep;
    } while (done < count);
#else
    std::size_t done = 0;
    do {
        TColor32 step[CopyStep];
        std::memcpy(step, source + done, sizeof step);
        std::memcpy(target + done, step, sizeof step);
        done += CopyStep;
    } while (done < count);
#endif
}

// Reads codes of the current width, least significant bit first, with one
// unaligned 64-bit load each (the input is padded so the load never overruns).
class CodeReader {
public:
    CodeReader(const std::uint8_t* data, std::size_t size) : data_(data), totalBits_(std::uint64_t(size) * 8) {}
    bool Has(int width) const { return bitPos_ + unsigned(width) <= totalBits_; }
    std::uint64_t CodesLeft(int width) const { return (totalBits_ - bitPos_) / unsigned(width); }
    unsigned Read(int width, unsigned mask) {
        std::uint64_t word;
        std::memcpy(&word, data_ + (bitPos_ >> 3), sizeof word);
        const unsigned code = unsigned(word >> (bitPos_ & 7)) & mask;
        bitPos_ += unsigned(width);
        return code;
    }

    // Reads up to count codes of Width bits while each is neither the clear
    // nor the end code and at most its limit, the limits being next, next + 1,
    // and so on. Returns how many passed; the first that did not is left unread.
    template <int Width>
    std::uint64_t SkipCodesWithin(std::uint64_t count, unsigned next, unsigned clearCode) {
        constexpr unsigned Mask = (1u << Width) - 1;
        auto stops = [clearCode](unsigned code, unsigned limit) { return (code - clearCode <= 1) | (code > limit); };
        std::uint64_t done = 0;
        // Four codes from one load: 4 x 12 bits and a 7-bit offset fit in 64.
        for (; done + 4 <= count; done += 4) {
            std::uint64_t word;
            std::memcpy(&word, data_ + (bitPos_ >> 3), sizeof word);
            word >>= bitPos_ & 7;
            const unsigned limit = next + unsigned(done);
            if (stops(unsigned(word) & Mask, limit) | stops(unsigned(word >> Width) & Mask, limit + 1) |
                stops(unsigned(word >> 2 * Width) & Mask, limit + 2) |
                stops(unsigned(word >> 3 * Width) & Mask, limit + 3)) {
                break;
            }
            bitPos_ += 4 * Width;
        }
        for (; done < count; ++done) {
            std::uint64_t word;
            std::memcpy(&word, data_ + (bitPos_ >> 3), sizeof word);
            if (stops(unsigned(word >> (bitPos_ & 7)) & Mask, next + unsigned(done))) break;
            bitPos_ += Width;
        }
        return done;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t totalBits_;
    std::uint64_t bitPos_ = 0;
};

// SkipCodesWithin for a width known only at run time.
std::uint64_t SkipCodesWithin(CodeReader& reader, int width, std::uint64_t count, unsigned next,
                              unsigned clearCode) {
    switch (width) {
        case 2: return reader.SkipCodesWithin<2>(count, next, clearCode);
        case 3: return reader.SkipCodesWithin<3>(count, next, clearCode);
        case 4: return reader.SkipCodesWithin<4>(count, next, clearCode);
        case 5: return reader.SkipCodesWithin<5>(count, next, clearCode);
        case 6: return reader.SkipCodesWithin<6>(count, next, clearCode);
        case 7: return reader.SkipCodesWithin<7>(count, next, clearCode);
        case 8: return reader.SkipCodesWithin<8>(count, next, clearCode);
        case 9: return reader.SkipCodesWithin<9>(count, next, clearCode);
        case 10: return reader.SkipCodesWithin<10>(count, next, clearCode);
        case 11: return reader.SkipCodesWithin<11>(count, next, clearCode);
        default: return reader.SkipCodesWithin<12>(count, next, clearCode);
    }
}

// The checking run: every code's string length is tracked so that the run
// stops once the frame is full, as decoding does, but nothing is written.
LzwOutcome CheckRun(const std::uint8_t* data, std::size_t size, int minCodeSize, std::size_t pixelCount) {
    LzwOutcome outcome;
    if (pixelCount == 0) return outcome;

    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    unsigned next = endCode + 1;
    int width = minCodeSize + 1;
    unsigned mask = (1u << width) - 1;

    // Entries above the end code: the length of their string.
    std::uint16_t lengths[TableSize];

    bool havePrevious = false;
    std::size_t previousLength = 0;
    std::size_t pos = 0;
    CodeReader reader(data, size);

    while (reader.Has(width)) {
        const unsigned code = reader.Read(width, mask);

        std::size_t length;
        if (code < clearCode) {
            length = 1;
        } else if (code > endCode && code < next) {
            length = lengths[code];
        } else if (code == clearCode) {
            next = endCode + 1;
            width = minCodeSize + 1;
            mask = (1u << width) - 1;
            havePrevious = false;
            continue;
        } else if (code == endCode) {
            break;
        } else if (code == next && havePrevious && next < TableSize) {
            length = previousLength + 1;  // the code being defined now
        } else {
            outcome.Valid = false;  // a code past the table
            break;
        }

        if (havePrevious && next < TableSize) {
            lengths[next] = std::uint16_t(previousLength + 1);
            ++next;
        }
        if (next >= (1u << width) && width < MaxCodeWidth) {
            ++width;
            mask = (1u << width) - 1;
        }

        havePrevious = true;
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
// past the table, ignoring where the frame fills up. After the first code of
// a table, every code adds one entry, so while the width stays the same the
// codes can be checked in a tight loop against a limit that grows by one.
bool AnyCodePastTable(const std::uint8_t* data, std::size_t size, int minCodeSize) {
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    CodeReader reader(data, size);

    for (;;) {
        // A new table: only the literals, the clear and the end code.
        unsigned next = endCode + 1;
        int width = minCodeSize + 1;
        unsigned code;
        do {
            if (!reader.Has(width)) return false;
            code = reader.Read(width, (1u << width) - 1);
        } while (code == clearCode);
        if (code == endCode) return false;
        if (code > endCode) return true;  // no previous string to extend
        if (next >= (1u << width)) ++width;  // a minimum code size of 1 widens at once

        bool cleared = false;
        while (!cleared) {
            const unsigned mask = (1u << width) - 1;
            if (next == TableSize) {
                // A full table: every 12-bit code is in it; only clear and end matter.
                while (reader.Has(width)) {
                    code = reader.Read(width, mask);
                    if (code == endCode) return false;
                    if (code == clearCode) break;
                }
                if (code != clearCode) return false;
                break;
            }
            // Codes until the table needs another bit, or the data ends.
            const unsigned widthEnd = width < MaxCodeWidth ? 1u << width : TableSize;
            std::uint64_t count = std::min<std::uint64_t>(widthEnd - next, reader.CodesLeft(width));
            const bool dataEnds = count < widthEnd - next;
            const std::uint64_t passed = SkipCodesWithin(reader, width, count, next, clearCode);
            next += unsigned(passed);
            if (passed < count) {
                code = reader.Read(width, mask);
                if (code == endCode) return false;
                if (code != clearCode) return true;
                cleared = true;
            } else if (dataEnds) {
                return false;
            } else if (width < MaxCodeWidth) {
                ++width;
            }
        }
    }
}

// The decoding run. Every code in the table, literals included, names a run
// of colours to copy: a literal's is its palette entry, any other code's lies
// in earlier output. So the usual code is one copy of eight pixels, without a
// branch between literals and strings; the clear and end codes have empty
// entries, which send them, the code being defined, codes past the table and
// the code that fills the frame to the rarer path.
LzwOutcome DecodeRun(const std::uint8_t* data, std::size_t size, int minCodeSize, const TColor32* palette,
                     TColor32* output, std::size_t pixelCount) {
    LzwOutcome outcome;
    if (pixelCount == 0) return outcome;

    struct Source {
        const TColor32* Pixels;
        std::size_t Length;
    };
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    // One spare entry, which takes the new entries while the table is full.
    Source table[TableSize + 1];
    for (unsigned code = 0; code < clearCode; ++code) table[code] = Source{palette + code, 1};
    table[clearCode] = Source{palette, 0};
    table[endCode] = Source{palette, 0};

    TColor32* out = output;
    TColor32* const end = output + pixelCount;
    const std::int64_t totalBits = std::int64_t(size) * 8;
    std::int64_t bitPos = 0;
    std::int64_t lastCodeStart = 0;  // the last bit position a whole code can start at
    int width = 0;
    unsigned mask = 0;
    unsigned next = 0;
    unsigned widenAt = 0;  // the next free code at which codes get another bit
    unsigned step = 1;     // 0 once the table is full
    const TColor32* previous = nullptr;
    std::size_t previousLength = 0;
    unsigned code = 0;

    auto setWidth = [&](int bits) {
        width = bits;
        mask = (1u << bits) - 1;
        lastCodeStart = totalBits - bits;
        widenAt = 1u << bits;
    };
    auto read = [&] {
        std::uint64_t word;
        std::memcpy(&word, data + (bitPos >> 3), sizeof word);
        const unsigned value = unsigned(word >> (bitPos & 7)) & mask;
        bitPos += width;
        return value;
    };

    for (;;) {
        // A new table: its first code must be a literal (or clear, or end).
        next = endCode + 1;
        step = 1;
        setWidth(minCodeSize + 1);
        do {
            if (bitPos > lastCodeStart) goto finished;
            code = read();
        } while (code == clearCode);
        if (code == endCode) goto finished;
        if (code > endCode) {
            outcome.Valid = false;  // no previous string to extend
            goto finished;
        }
        *out = palette[code];
        previous = out;
        previousLength = 1;
        if (++out == end) goto finished;
        if (next >= widenAt) setWidth(width + 1);  // a minimum code size of 1 widens at once

        while (bitPos <= lastCodeStart) {
            code = read();
            const Source source = table[code];
            std::size_t length = source.Length;
            const std::size_t room = std::size_t(end - out);
            if (code < next && length - 1 < room - 1) {
                CopyPixels(out, source.Pixels, length);
            } else if (code < next && length != 0) {
                CopyPixels(out, source.Pixels, room);  // this string fills the frame
                out = end;
                goto finished;
            } else if (code == clearCode) {
                break;
            } else if (code == endCode) {
                goto finished;
            } else if (code == next && step != 0) {
                // The code being defined now: the previous string and its own first pixel.
                length = previousLength + 1;
                CopyPixels(out, previous, previousLength < room ? previousLength : room);
                if (length > room) {
                    out = end;
                    goto finished;
                }
                out[previousLength] = *previous;
                if (length == room) {
                    out = end;
                    goto finished;
                }
            } else {
                outcome.Valid = false;  // a code past the table
                goto finished;
            }

            // The new entry: the previous string and this one's first pixel,
            // which lie next to each other in the output.
            table[next] = Source{previous, previousLength + 1};
            next += step;
            if (next >= widenAt) {
                if (width < MaxCodeWidth) {
                    setWidth(width + 1);
                } else {
                    step = 0;  // full: later entries go to the spare one
                    widenAt = TableSize + 1;
                }
            }
            previous = out;
            previousLength = length;
            out += length;
        }
        if (bitPos > lastCodeStart && code != clearCode) break;
    }
finished:
    outcome.Pixels = std::size_t(out - output);
    return outcome;
}

}  // namespace

LzwOutcome LzwCheck(const std::uint8_t* data, std::size_t size, int minCodeSize,
                    std::size_t pixelCount) {
    return CheckRun(data, size, minCodeSize, pixelCount);
}

bool LzwAccepts(const std::uint8_t* data, std::size_t size, int minCodeSize, std::size_t pixelCount) {
    // Almost every stream has no bad code at all; only one that has needs the
    // full run to learn whether the frame was already full before it.
    if (pixelCount == 0 || !AnyCodePastTable(data, size, minCodeSize)) return true;
    return LzwCheck(data, size, minCodeSize, pixelCount).Valid;
}

LzwOutcome LzwDecode(const std::uint8_t* data, std::size_t size, int minCodeSize,
                     const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    return DecodeRun(data, size, minCodeSize, palette, output, pixelCount);
}

}  // namespace lumaris
