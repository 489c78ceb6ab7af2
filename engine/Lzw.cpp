// The rules of the code table are stated once, in CodeTable and StartTable,
// and the three runs below follow them, each with only the bookkeeping it
// needs: the full check tracks string lengths, the fast check only the table's
// size, and decoding writes pixels. The two checks use CodeTable itself; the
// decoder keeps the same state in locals, for speed (see there). Where speed
// shaped a run, its comment says so; the figures of each step are in
// bench/README.md ("How the decoder got there").
//
// The decoder keeps, for every code in the table, where its string was first
// written in the output and how long it is: a code's string is always the
// string of the code before it plus one pixel, and both lie next to each other
// in the output. Emitting a code is therefore one forward copy of earlier
// output, done in fixed steps of eight pixels or more; no prefix chains are
// walked. The decoder is built twice, for SSE2 and for AVX2 (the copies
// differ; the loop is one template), and the AVX2 build is taken where the
// processor has it.
#include "Lzw.h"

#include <algorithm>
#include <cstring>

// Inlined into each run, so that the reader and the table stay in registers.
#if defined(__GNUC__)
#define LZW_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define LZW_ALWAYS_INLINE inline
#endif

// The wide decoder is built with the target attribute, so the rest of the
// program stays within SSE2; flatten inlines the copies into it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define LUMARIS_LZW_WIDE 1
#define LZW_WIDE_INLINE inline __attribute__((target("avx2")))
#define LZW_WIDE __attribute__((target("avx2"), flatten))
#endif

namespace lumaris {

namespace {

constexpr int MaxCodeWidth = 12;
constexpr unsigned TableSize = 1u << MaxCodeWidth;

static_assert((1u << LzwMinCodeSizeHigh) <= TBitmap32::Lead, "the palette is copied in front of the output");

// Each string copy below moves a fixed number of pixels first and then steps
// of a fixed size while any are left, so it may overwrite pixels past the
// string's end with values that later output replaces (or that lie in the
// bitmap's slack): at most one step less one pixel. A fixed step through
// registers beat a copy of the exact length, one pixel or four at a time.
// The source and the target never overlap: a string's source lies in earlier
// output and ends before the target starts.

// Moves Pixels pixels (a multiple of four) from source to target, all of them
// read before any is written.
template <std::size_t Pixels>
inline void MovePixels(TColor32* target, const TColor32* source) {
#if defined(__GNUC__)
    // 16-byte registers.
    typedef TColor32 Quad __attribute__((vector_size(16), aligned(4), may_alias));
    Quad quads[Pixels / 4];
    for (std::size_t i = 0; i < Pixels / 4; ++i) quads[i] = *reinterpret_cast<const Quad*>(source + 4 * i);
    for (std::size_t i = 0; i < Pixels / 4; ++i) *reinterpret_cast<Quad*>(target + 4 * i) = quads[i];
#else
    TColor32 step[Pixels];
    std::memcpy(step, source, sizeof step);
    std::memcpy(target, step, sizeof step);
#endif
}

// Strings longer than this take the copy's path for long strings.
constexpr std::size_t LongStringAbove = 32;

// The narrow copy, in 16-byte registers: eight pixels, then, up to
// LongStringAbove pixels, steps of sixteen; a long string is copied past its
// first eight by the C library's memcpy, whose wider stores move more of a
// long run a cycle than 16-byte ones. Most codes are eight pixels or fewer
// (four in five on the sprites); the longer ones, runs of background up to
// hundreds of pixels, went faster in steps of sixteen than of eight, and
// faster again through memcpy. Eight or fewer are tested for first: with the
// test for memcpy before it, photographs, whose strings are nearly all that
// short, decoded 2 to 3 % slower.
struct NarrowCopy {
    static constexpr std::size_t Overrun = 15;
    static LZW_ALWAYS_INLINE void Pixels(TColor32* target, const TColor32* source, std::size_t count) {
        MovePixels<8>(target, source);
        if (count <= 8) return;  // most strings: one compare after the first step
        if (count > LongStringAbove) {
            std::memcpy(target + 8, source + 8, (count - 8) * sizeof(TColor32));
            return;
        }
        for (std::size_t done = 8; done < count; done += 16) MovePixels<16>(target + done, source + done);
    }
};

#ifdef LUMARIS_LZW_WIDE
// Moves Eights times eight pixels through 32-byte registers, all of them read
// before any is written.
template <std::size_t Eights>
LZW_WIDE_INLINE void MoveEights(TColor32* target, const TColor32* source) {
    __m256i eights[Eights];
    for (std::size_t i = 0; i < Eights; ++i) {
        eights[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 8 * i));
    }
    for (std::size_t i = 0; i < Eights; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8 * i), eights[i]);
}

// The wide copy, in 32-byte registers: First pixels (8 or 16), then, up to
// LongStringAbove pixels, steps of sixteen, and past it steps of 32, in
// place of memcpy: the loop inlined here beat the library's call on every
// benchmark file. With First = 16 the strings of nine to sixteen pixels take
// no branch of their own; that was faster where strings are long on average
// (animations: fewer mispredicted tests of a string's length), but slower on
// photographs, whose strings are one or two pixels, so the decoder picks
// First by the frame (see DecodeWide).
template <std::size_t First>
struct WideCopy {
    static_assert(First == 8 || First == 16);
    static constexpr std::size_t Overrun = 31;
    static LZW_WIDE_INLINE void Pixels(TColor32* target, const TColor32* source, std::size_t count) {
        MoveEights<First / 8>(target, source);
        if (count <= First) return;
        if (count > LongStringAbove) {
            for (std::size_t done = First; done < count; done += 32) MoveEights<4>(target + done, source + done);
            return;
        }
        for (std::size_t done = First; done < count; done += 16) MoveEights<2>(target + done, source + done);
    }
};
#endif

// Reads codes least significant bit first, with one unaligned 64-bit load each
// (the input is padded so the load never overruns).
class CodeReader {
public:
    CodeReader(const std::uint8_t* data, std::size_t size) : data_(data), totalBits_(std::int64_t(size) * 8) {}

    void SetWidth(int width) {
        width_ = width;
        mask_ = (1u << width) - 1;
        lastCodeStart_ = totalBits_ - width;
    }
    int Width() const { return width_; }
    bool HasCode() const { return bitPos_ <= lastCodeStart_; }
    std::uint64_t CodesLeft() const { return std::uint64_t(totalBits_ - bitPos_) / unsigned(width_); }
    unsigned Read() {
        std::uint64_t word;
        std::memcpy(&word, data_ + (bitPos_ >> 3), sizeof word);
        const unsigned code = unsigned(word >> (bitPos_ & 7)) & mask_;
        bitPos_ += width_;
        return code;
    }

    // Reads up to count codes of Width bits while each is neither the clear
    // nor the end code and at most its limit, the limits being next, next + 1,
    // and so on. Returns how many passed; the first that did not is left unread.
    // Four codes come from one load and the width is fixed at compile time: the
    // fast check spends most of its time here.
    template <int Width>
    std::uint64_t SkipCodesWithin(std::uint64_t count, unsigned next, unsigned clearCode) {
        constexpr unsigned Mask = (1u << Width) - 1;
        auto stops = [clearCode](unsigned code, unsigned limit) { return (code - clearCode <= 1) | (code > limit); };
        std::uint64_t done = 0;
        // 4 x 12 bits and a 7-bit offset fit in 64.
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
    std::int64_t totalBits_;
    std::int64_t bitPos_ = 0;
    std::int64_t lastCodeStart_ = 0;  // the last bit position a whole code can start at
    int width_ = 0;
    unsigned mask_ = 0;
};

// SkipCodesWithin for the reader's current width.
std::uint64_t SkipCodesWithin(CodeReader& reader, std::uint64_t count, unsigned next, unsigned clearCode) {
    switch (reader.Width()) {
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

// GIF's code table: which codes it holds and how wide they are.
// - Codes below the clear code (1 << minimum code size) are literals, one
//   index each; the clear code starts a new table, the one after it (the end
//   code) ends the data.
// - A new table holds only these; its first code must be a literal (see
//   StartTable) and adds no entry.
// - Every later code adds entry Next: the previous code's string and the first
//   index of its own. The code may be Next itself, the entry it defines; any
//   code above Next lies past the table and rejects the data.
// - Codes are minimum code size + 1 bits wide and gain a bit as soon as Next
//   no longer fits, up to 12 bits: with a minimum code size of 1 that is right
//   after the first code, since the four codes 0 to 3 fill 2 bits.
// - At 4096 entries the table is full: codes stay 12 bits wide and add nothing
//   until the next clear code, which encoders may send late or never.
class CodeTable {
public:
    explicit CodeTable(int minCodeSize) : clearCode_(1u << minCodeSize), firstWidth_(minCodeSize + 1) {}

    unsigned ClearCode() const { return clearCode_; }
    unsigned EndCode() const { return clearCode_ + 1; }
    // The code the next entry gets; TableSize once the table is full, which no
    // code reaches.
    unsigned Next() const { return next_; }
    bool Full() const { return next_ == TableSize; }
    // Entries added before codes need another bit.
    unsigned EntriesAtThisWidth() const { return widenAt_ - next_; }
    // Whether code is the entry the code being read defines.
    bool Defines(unsigned code) const { return code == next_; }

    void Clear(CodeReader& reader) {
        next_ = EndCode() + 1;
        SetWidth(firstWidth_, reader);
    }
    void AfterFirstCode(CodeReader& reader) {
        if (next_ >= widenAt_) Grow(reader);
    }
    void AddEntry(CodeReader& reader) { AddEntries(1, reader); }
    // Several entries at once, all of one width: count is at most EntriesAtThisWidth().
    void AddEntries(unsigned count, CodeReader& reader) {
        next_ += count;
        if (next_ >= widenAt_) Grow(reader);
    }

private:
    void SetWidth(int width, CodeReader& reader) {
        widenAt_ = 1u << width;
        reader.SetWidth(width);
    }
    void Grow(CodeReader& reader) {
        if (widenAt_ < TableSize) {
            SetWidth(reader.Width() + 1, reader);
        } else {
            next_ = TableSize;  // full: the entries added go nowhere
        }
    }

    unsigned clearCode_;
    int firstWidth_;
    unsigned next_ = 0;
    unsigned widenAt_ = 0;  // the value of Next at which codes get another bit
};

enum class FirstCode { Literal, End, PastTable };

// Starts a new table, at the start of the data and after every clear code,
// and reads its first code: further clear codes change nothing, and the first
// other code must be a literal, since there is no string yet to extend. End
// when the end code or the end of the data comes first; PastTable for any
// other code.
LZW_ALWAYS_INLINE FirstCode StartTable(CodeTable& codes, CodeReader& reader, unsigned& literal) {
    codes.Clear(reader);
    unsigned code;
    do {
        if (!reader.HasCode()) return FirstCode::End;
        code = reader.Read();
    } while (code == codes.ClearCode());
    if (code == codes.EndCode()) return FirstCode::End;
    if (code > codes.EndCode()) return FirstCode::PastTable;
    codes.AfterFirstCode(reader);
    literal = code;
    return FirstCode::Literal;
}

// Walks the codes keeping only the table's size: finds whether any code lies
// past the table, ignoring where the frame fills up. After the first code of
// a table every code adds one entry, so while the width stays the same the
// codes are checked in a tight loop against a limit that grows by one. This
// check replaced the full one at load, where it took most of the time.
bool AnyCodePastTable(const std::uint8_t* data, std::size_t size, int minCodeSize) {
    CodeReader reader(data, size);
    CodeTable codes(minCodeSize);
    for (;;) {
        unsigned first;
        switch (StartTable(codes, reader, first)) {
            case FirstCode::End: return false;
            case FirstCode::PastTable: return true;
            case FirstCode::Literal: break;
        }
        for (;;) {
            if (codes.Full()) {
                // Every 12-bit code is in a full table: only clear and end matter.
                unsigned code;
                do {
                    if (!reader.HasCode()) return false;
                    code = reader.Read();
                    if (code == codes.EndCode()) return false;
                } while (code != codes.ClearCode());
                break;
            }
            // The codes until the table needs another bit, or the data ends.
            const std::uint64_t entries = codes.EntriesAtThisWidth();
            const std::uint64_t count = std::min(entries, reader.CodesLeft());
            const std::uint64_t passed = SkipCodesWithin(reader, count, codes.Next(), codes.ClearCode());
            if (passed < count) {
                const unsigned code = reader.Read();
                if (code == codes.EndCode()) return false;
                if (code != codes.ClearCode()) return true;
                break;
            }
            if (count < entries) return false;  // the data ends at this width
            codes.AddEntries(unsigned(passed), reader);
        }
    }
}

}  // namespace

// The checking run: every code's string length is tracked so that the run
// stops once the frame is full, as decoding does, but nothing is written.
LzwOutcome LzwCheck(const std::uint8_t* data, std::size_t size, int minCodeSize, std::size_t pixelCount) {
    LzwOutcome outcome;
    if (pixelCount == 0) return outcome;
    CodeReader reader(data, size);
    CodeTable codes(minCodeSize);
    // Every entry's string length, with a spare entry that takes the new ones
    // while the table is full.
    std::uint16_t lengths[TableSize + 1];
    std::size_t pos = 0;

    for (;;) {
        unsigned code;
        const FirstCode first = StartTable(codes, reader, code);
        if (first != FirstCode::Literal) {
            outcome.Valid = first == FirstCode::End;
            break;
        }
        std::size_t previousLength = 1;
        if (++pos == pixelCount) break;

        for (;;) {
            if (!reader.HasCode()) goto finished;
            code = reader.Read();
            std::size_t length;
            if (code < codes.ClearCode()) {
                length = 1;
            } else if (code > codes.EndCode() && code < codes.Next()) {
                length = lengths[code];
            } else if (code == codes.ClearCode()) {
                break;
            } else if (code == codes.EndCode()) {
                goto finished;
            } else if (codes.Defines(code)) {
                length = previousLength + 1;
            } else {
                outcome.Valid = false;  // a code past the table
                goto finished;
            }
            lengths[codes.Next()] = std::uint16_t(previousLength + 1);
            codes.AddEntry(reader);
            previousLength = length;
            if (length >= pixelCount - pos) {
                pos = pixelCount;
                goto finished;
            }
            pos += length;
        }
    }
finished:
    outcome.Pixels = pos;
    return outcome;
}

bool LzwAccepts(const std::uint8_t* data, std::size_t size, int minCodeSize, std::size_t pixelCount) {
    // Almost every stream has no bad code at all; only one that has needs the
    // full run to learn whether the frame was already full before it.
    if (pixelCount == 0 || !AnyCodePastTable(data, size, minCodeSize)) return true;
    return LzwCheck(data, size, minCodeSize, pixelCount).Valid;
}

namespace {

// The decoding run. Every code in the table, literals included, names a run
// of colours to copy: a literal's is its palette entry, any other code's lies
// in earlier output. So the usual code is one fixed-size copy, without a
// branch between literals and strings; the clear and end codes have empty
// entries, which send them, the code being defined, codes past the table and
// the code that fills the frame to the rarer path. The one table of sources,
// and keeping a table's first code and the frame's end out of this loop, gave
// the largest gains of the steps in bench/README.md.
//
// A source is where its run starts and how long it is, 32 bits each, counted
// in pixels from one base: the frame's palette is copied into the room in
// front of the output (TBitmap32::Lead), so that literals and strings lie in
// one stretch of memory of at most 2048 + 2^26 pixels. The table's 4096 such
// entries take 32 KB, which stay in the first-level data cache (48 KB here)
// beside the output being written; as a pointer and a length they took 64 KB.
//
// It follows CodeTable's rules with the table's state in locals of its own
// (next, widenAt, width; where output goes as a position from base, the
// pixels left, and the previous string only by its length, since it ends
// where the output goes):
// the CodeTable and CodeReader objects in this loop made the compiler keep
// part of that state on the stack, which cost 5 to 8 % on the benchmark's
// files (bench/README.md). Since every code adds an entry until the table is
// full, the codes until the next change of width (or the end of the data) are
// counted instead of each being checked against both; a full table, where
// codes add nothing and every code is in the table, has a loop of its own.
// Both free registers that the loop's state otherwise took from the stack.
// That it keeps the same rules is tested on each build: it stops where
// LzwCheck stops, with the same outcome, on sound and damaged streams of
// every code size, and on a table kept full.
template <class Copy>
LZW_ALWAYS_INLINE LzwOutcome DecodeWith(const std::uint8_t* data, std::size_t size, int minCodeSize,
                                         const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    LzwOutcome outcome;
    if (pixelCount == 0) return outcome;

    struct Source {
        std::uint32_t Start;   // pixels from base
        std::uint32_t Length;
    };
    static_assert(sizeof(Source) == 8);
    static_assert(Copy::Overrun <= TBitmap32::Slack, "a copy may overrun the frame's end");
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    // The literals' colours right in front of the output: literal code c
    // starts at base + c, output pixel p at base + clearCode + p. A literal's
    // copy step reads on into the output's first pixels, which is harmless.
    TColor32* const base = output - clearCode;
    std::memcpy(base, palette, clearCode * sizeof(TColor32));
    Source table[TableSize];
    for (unsigned code = 0; code < clearCode; ++code) table[code] = Source{code, 1};
    table[clearCode] = Source{0, 0};
    table[endCode] = Source{0, 0};

    // Where the next pixel goes, in pixels from base, and the pixels the
    // frame has left after the next one. The previous code's string ends
    // where the next pixel goes.
    std::size_t at = clearCode;
    std::size_t spare = pixelCount - 1;
    std::size_t previousLength = 0;
    const std::int64_t totalBits = std::int64_t(size) * 8;
    std::int64_t bitPos = 0;
    std::int64_t lastCodeStart = 0;  // the last bit position a whole code can start at
    int width = 0;
    std::size_t mask = 0;
    std::size_t next = 0;
    std::size_t widenAt = 0;  // the next free code at which codes get another bit
    std::size_t code = 0;

    auto setWidth = [&](int bits) {
        width = bits;
        mask = (std::size_t(1) << bits) - 1;
        lastCodeStart = totalBits - bits;
        widenAt = std::size_t(1) << bits;
    };
    auto read = [&] {
        std::uint64_t word;
        std::memcpy(&word, data + (bitPos >> 3), sizeof word);
        const std::size_t value = (word >> (bitPos & 7)) & mask;
        bitPos += width;
        return value;
    };

    for (;;) {
        // A new table: its first code must be a literal (or clear, or end).
        next = endCode + 1;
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
        base[at] = base[code];
        previousLength = 1;
        ++at;
        if (spare-- == 0) goto finished;
        if (next >= widenAt) setWidth(width + 1);  // a minimum code size of 1 widens at once

        while (next < TableSize) {
            // The codes until the width changes or the data ends: every one
            // adds an entry, so they are counted rather than each checked
            // against both.
            if (bitPos > lastCodeStart) goto finished;
            const std::uint64_t count =
                std::min<std::uint64_t>(std::uint64_t(lastCodeStart - bitPos) / unsigned(width) + 1, widenAt - next);
            for (std::uint64_t done = 0; done < count; ++done) {
                code = read();
                const Source source = table[code];
                std::size_t length = source.Length;
                if (code < next && length - 1 < spare) {
                    Copy::Pixels(base + at, base + source.Start, length);
                } else if (code < next && length != 0) {
                    Copy::Pixels(base + at, base + source.Start, spare + 1);  // this string fills the frame
                    at += spare + 1;
                    goto finished;
                } else if (code == clearCode) {
                    goto newTable;
                } else if (code == endCode) {
                    goto finished;
                } else if (code == next) {
                    // The code being defined now: the previous string and its own first pixel.
                    const std::size_t previous = at - previousLength;
                    const std::size_t room = spare + 1;
                    length = previousLength + 1;
                    Copy::Pixels(base + at, base + previous, std::min(previousLength, room));
                    if (length > room) {
                        at += room;
                        goto finished;
                    }
                    base[at + previousLength] = base[previous];
                    if (length == room) {
                        at += room;
                        goto finished;
                    }
                } else {
                    outcome.Valid = false;  // a code past the table
                    goto finished;
                }

                // The new entry: the previous string and this one's first pixel,
                // which lie next to each other in the output.
                table[next] = Source{std::uint32_t(at - previousLength), std::uint32_t(previousLength + 1)};
                ++next;
                previousLength = length;
                at += length;
                spare -= length;
            }
            if (next == widenAt && width < MaxCodeWidth) setWidth(width + 1);
        }

        // The table is full: codes stay 12 bits wide and add nothing, every
        // one of them is in the table, and the one that would be defined
        // cannot come, until the clear code.
        while (bitPos <= lastCodeStart) {
            code = read();
            const std::size_t length = table[code].Length;
            if (length - 1 < spare) {
                Copy::Pixels(base + at, base + table[code].Start, length);
            } else if (length != 0) {
                Copy::Pixels(base + at, base + table[code].Start, spare + 1);  // this string fills the frame
                at += spare + 1;
                goto finished;
            } else if (code == clearCode) {
                goto newTable;
            } else {
                goto finished;  // the end code
            }
            at += length;
            spare -= length;
        }
        goto finished;
    newTable:;
    }
finished:
    outcome.Pixels = at - clearCode;
    return outcome;
}

LzwOutcome DecodeNarrow(const std::uint8_t* data, std::size_t size, int minCodeSize, const TColor32* palette,
                        TColor32* output, std::size_t pixelCount) {
    return DecodeWith<NarrowCopy>(data, size, minCodeSize, palette, output, pixelCount);
}

#ifdef LUMARIS_LZW_WIDE
template <std::size_t First>
LZW_WIDE LzwOutcome DecodeWide(const std::uint8_t* data, std::size_t size, int minCodeSize, const TColor32* palette,
                               TColor32* output, std::size_t pixelCount) {
    return DecodeWith<WideCopy<First>>(data, size, minCodeSize, palette, output, pixelCount);
}
#endif

}  // namespace

LzwOutcome LzwDecode(const std::uint8_t* data, std::size_t size, int minCodeSize, const TColor32* palette,
                     TColor32* output, std::size_t pixelCount, PixelPath path) {
#ifdef LUMARIS_LZW_WIDE
    // The widest path decodes as the wide one (every processor with AVX-512 has AVX2).
    if (path != PixelPath::Narrow) {
        // Strings are long on average where a byte of data gives many pixels.
        if (pixelCount >= LzwLongStringsPerByte * size) {
            return DecodeWide<16>(data, size, minCodeSize, palette, output, pixelCount);
        }
        return DecodeWide<8>(data, size, minCodeSize, palette, output, pixelCount);
    }
#else
    (void)path;
#endif
    return DecodeNarrow(data, size, minCodeSize, palette, output, pixelCount);
}

LzwOutcome LzwDecode(const std::uint8_t* data, std::size_t size, int minCodeSize, const TColor32* palette,
                     TColor32* output, std::size_t pixelCount) {
    return LzwDecode(data, size, minCodeSize, palette, output, pixelCount, FastestPixelPath());
}

}  // namespace lumaris
