// The rules of the code table are stated once, in CodeTable and RunCodes, and
// every run of a frame's codes goes through RunCodes: the check (LzwCheck),
// the decode (LzwDecode, the same run writing pixels) and the fast check at
// load (LzwAccepts), which keeps only the table's size. Each run adds only the
// work a code asks of it.
//
// The decoder keeps, for every code in the table, where its string was first
// written in the output and how long it is: a code's string is always the
// string of the code before it plus one pixel, and both lie next to each other
// in the output. Emitting a code is therefore one forward copy of earlier
// output, done in fixed steps of eight pixels or more; no prefix chains are
// walked. The decoder is built twice, for SSE2 and for AVX2 (the copies
// differ; the run is one template), and the AVX2 build is taken where the
// processor has it.
#include "Lzw.h"

#include <algorithm>
#include <cstring>

#include "VectorBuilds.h"

namespace lumaris {

namespace {

// A condition that almost always holds, so that the compiler lays out the
// path where it does as one straight run, each test of it falling through.
#if defined(__GNUC__)
#define LUMARIS_USUALLY(condition) __builtin_expect(bool(condition), 1)
#else
#define LUMARIS_USUALLY(condition) (condition)
#endif

constexpr int MaxCodeWidth = 12;
constexpr unsigned TableSize = 1u << MaxCodeWidth;

static_assert((1u << LzwMinCodeSizeHigh) <= TBitmap32::Lead, "the palette is copied in front of the output");

// Each string copy below moves a fixed number of pixels first and then steps
// of a fixed size while any are left, so it may overwrite pixels past the
// string's end with values that later output replaces (or that lie in the
// bitmap's slack): at most one step less one pixel. Fixed steps through
// registers are quicker than a copy of the exact length.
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
// LongStringAbove pixels, steps of sixteen; a long string (a run of
// background, up to hundreds of pixels) is copied past its first eight by the
// C library's memcpy, whose stores are as wide as the processor allows. Most
// strings are eight pixels or fewer, so that test comes first.
struct NarrowCopy {
    static constexpr bool Writes = true;
    static constexpr std::size_t Overrun = 15;
    static LUMARIS_ALWAYS_INLINE void Pixels(TColor32* target, const TColor32* source, std::size_t count) {
        MovePixels<8>(target, source);
        if (count <= 8) return;  // most strings: one compare after the first step
        if (count > LongStringAbove) {
            std::memcpy(target + 8, source + 8, (count - 8) * sizeof(TColor32));
            return;
        }
        for (std::size_t done = 8; done < count; done += 16) MovePixels<16>(target + done, source + done);
    }
};

#ifdef LUMARIS_AVX2
// Moves Eights times eight pixels through 32-byte registers, all of them read
// before any is written.
template <std::size_t Eights>
LUMARIS_AVX2_TARGET inline void MoveEights(TColor32* target, const TColor32* source) {
    __m256i eights[Eights];
    for (std::size_t i = 0; i < Eights; ++i) {
        eights[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 8 * i));
    }
    for (std::size_t i = 0; i < Eights; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8 * i), eights[i]);
}

// The wide copy, in 32-byte registers: First pixels (8 or 16), then, up to
// LongStringAbove pixels, steps of sixteen, and past it steps of 32, inlined
// here rather than a call to memcpy. With First = 16 the strings of nine to
// sixteen pixels take no branch of their own, which suits frames whose
// strings are long on average but costs those of one or two pixels
// (photographs), so the decoder picks First by the frame (see LzwDecode).
template <std::size_t First>
struct WideCopy {
    static_assert(First == 8 || First == 16);
    static constexpr bool Writes = true;
    static constexpr std::size_t Overrun = 31;
    static LUMARIS_AVX2_TARGET inline void Pixels(TColor32* target, const TColor32* source, std::size_t count) {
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

// No copy at all: the check runs the decoder's codes without an output.
struct NoCopy {
    static constexpr bool Writes = false;
    static constexpr std::size_t Overrun = 0;
};

// Reads codes least significant bit first, with one unaligned 64-bit load each
// (the input is padded so the load never overruns).
class CodeReader {
public:
    CodeReader(const std::uint8_t* data, std::size_t size) : data_(data), totalBits_(std::int64_t(size) * 8) {}

    void SetWidth(int width) {
        width_ = width;
        mask_ = (std::size_t(1) << width) - 1;
        lastCodeStart_ = totalBits_ - width;
    }
    int Width() const { return int(width_); }
    bool HasCode() const { return bitPos_ <= lastCodeStart_; }
    std::uint64_t CodesLeft() const { return std::uint64_t(totalBits_ - bitPos_) / unsigned(width_); }
    std::size_t Read() {
        std::uint64_t word;
        std::memcpy(&word, data_ + (bitPos_ >> 3), sizeof word);
        const std::size_t code = std::size_t(word >> (bitPos_ & 7)) & mask_;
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
    std::int64_t width_ = 0;
    std::size_t mask_ = 0;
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
//   RunCodes) and adds no entry.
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

    void Clear(CodeReader& reader) {
        next_ = EndCode() + 1;
        SetWidth(firstWidth_, reader);
    }
    void AfterFirstCode(CodeReader& reader) {
        if (next_ >= widenAt_) Grow(reader);
    }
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

// How a stretch of codes ended.
enum class Stop {
    Running,    // every code of the stretch added its entry
    NewTable,   // the clear code
    End,        // the end code, or the frame is full
    PastTable,  // a code the table does not hold, which rejects the data
};

// Runs a frame's codes by the table's rules, with run doing what each code
// asks: run.FirstCode(code) for a table's first code (a literal), then
// run.Codes(reader, next, count) for count codes that each add an entry,
// the first of them entry next, all of one width (every one in the table so
// far, or next itself, or one that stops the stretch); and once the table is
// full, run.CodesOfFullTable(reader) for codes that add nothing. Handing the
// run a stretch at a time lets its loop count codes instead of testing the
// table's growth and the data's end on each one. Returns false for a code
// past the table.
template <class Run>
LUMARIS_ALWAYS_INLINE bool RunCodes(const std::uint8_t* data, std::size_t size, int minCodeSize, Run& run) {
    CodeReader reader(data, size);
    CodeTable codes(minCodeSize);
    for (;;) {
        // A new table, at the start and after every clear code: further clear
        // codes change nothing, and the first other code must be a literal,
        // since there is no string yet to extend.
        codes.Clear(reader);
        unsigned code;
        do {
            if (!reader.HasCode()) return true;
            code = reader.Read();
        } while (code == codes.ClearCode());
        if (code == codes.EndCode()) return true;
        if (code > codes.EndCode()) return false;
        if (run.FirstCode(code) == Stop::End) return true;
        codes.AfterFirstCode(reader);

        Stop stop = Stop::Running;
        while (!codes.Full()) {
            const std::uint64_t entries = codes.EntriesAtThisWidth();
            const std::uint64_t count = std::min(entries, reader.CodesLeft());
            if (count == 0) return true;  // the data ends
            stop = run.Codes(reader, codes.Next(), count);
            if (stop != Stop::Running) break;
            codes.AddEntries(unsigned(count), reader);
        }
        if (stop == Stop::Running) stop = run.CodesOfFullTable(reader);
        if (stop == Stop::End) return true;
        if (stop == Stop::PastTable) return false;
    }
}

// The decoding run, and with NoCopy the checking run: the same codes, the
// same end, pixels written or not. Every code in the table, literals
// included, names a run of colours to copy: a literal's is its palette entry,
// any other code's lies in earlier output. So the usual code is one fixed-size
// copy, without a branch between literals and strings, behind one test: that
// the code is in the table and its string ends before the frame does. The
// clear and end codes have entries longer than any frame, so that the same
// test sends them, the code being defined, codes past the table and the code
// that fills the frame to the rarer path (RareCode).
//
// A source is where its run starts and how long it is, 32 bits each, counted
// in pixels from one base: the frame's palette is copied into the room in
// front of the output (TBitmap32::Lead), so that literals and strings lie in
// one stretch of memory of at most 2048 + 2^26 pixels. The table of 4096 such
// entries (32 KB) then stays in the first-level data cache beside the output.
template <class Copy>
class Decoding {
public:
    struct Source {
        std::uint32_t Start;  // pixels from base
        std::uint32_t Length;
    };
    static_assert(sizeof(Source) == 8);
    // The lengths of the clear and end codes' entries, which tell them apart.
    static constexpr std::uint32_t ClearEntry = ~std::uint32_t(0);
    static constexpr std::uint32_t EndEntry = ClearEntry - 1;
    static_assert(std::size_t(-1) - ClearEntry >= LzwMaxPixels + TBitmap32::Lead, "a position plus a length fits");
    static_assert(Copy::Overrun <= TBitmap32::Slack, "a copy may overrun the frame's end");

    // The literals' colours right in front of the output: literal code c
    // starts at base + c, output pixel p at base + clearCode + p. A literal's
    // copy step reads on into the output's first pixels, which is harmless.
    // Without output (Copy writes nothing), palette and output are not used.
    Decoding(int minCodeSize, const TColor32* palette, TColor32* output, std::size_t pixelCount)
        : clearCode_(1u << minCodeSize),
          base_(output - (Copy::Writes ? clearCode_ : 0)),
          at_(clearCode_),
          end_(clearCode_ + pixelCount) {
        if constexpr (Copy::Writes) std::memcpy(base_, palette, clearCode_ * sizeof(TColor32));
        for (unsigned code = 0; code < clearCode_; ++code) sources_[code] = Source{code, 1};
        sources_[clearCode_] = Source{0, ClearEntry};
        sources_[clearCode_ + 1] = Source{0, EndEntry};
    }

    // The pixels written: every code's string, up to the frame's end.
    std::size_t Pixels() const { return at_ - clearCode_; }

    LUMARIS_ALWAYS_INLINE Stop FirstCode(unsigned literal) {
        if constexpr (Copy::Writes) base_[at_] = base_[literal];
        previousLength_ = 1;
        ++at_;
        return at_ == end_ ? Stop::End : Stop::Running;
    }

    LUMARIS_ALWAYS_INLINE Stop Codes(CodeReader& reader, std::size_t next, std::uint64_t count) {
        // count is at least one.
        const std::size_t end = next + count;
        do {
            const std::size_t code = reader.Read();
            const Source source = sources_[code];
            std::size_t length = source.Length;
            if (LUMARIS_USUALLY(code < next) && LUMARIS_USUALLY(at_ + length < end_)) {
                CopyPixels(source.Start, length);
            } else {
                const Stop stop = RareCode(code, next, source, length);
                if (stop != Stop::Running) return stop;
            }
            // The new entry: the previous string and this one's first pixel,
            // which lie next to each other in the output.
            sources_[next] = Source{std::uint32_t(at_ - previousLength_), std::uint32_t(previousLength_ + 1)};
            previousLength_ = length;
            at_ += length;
        } while (++next < end);
        return Stop::Running;
    }

    // Every 12-bit code is in a full table, and the one that would be defined
    // cannot come: a code is a string, or the clear or end code.
    LUMARIS_ALWAYS_INLINE Stop CodesOfFullTable(CodeReader& reader) {
        while (reader.HasCode()) {
            const unsigned code = reader.Read();
            const Source source = sources_[code];
            if (LUMARIS_USUALLY(at_ + source.Length < end_)) {
                CopyPixels(source.Start, source.Length);
            } else {
                return StringPastTheFrame(source);
            }
            at_ += source.Length;
        }
        return Stop::End;
    }

private:
    LUMARIS_ALWAYS_INLINE void CopyPixels(std::size_t from, std::size_t count) {
        if constexpr (Copy::Writes) Copy::Pixels(base_ + at_, base_ + from, count);
    }

    // The entry of a code in the table that does not end before the frame:
    // the clear or end code, or a string that fills the frame, of which the
    // part that fits is copied.
    LUMARIS_ALWAYS_INLINE Stop StringPastTheFrame(Source source) {
        if (source.Length == ClearEntry) return Stop::NewTable;
        if (source.Length == EndEntry) return Stop::End;
        CopyPixels(source.Start, end_ - at_);
        at_ = end_;
        return Stop::End;
    }

    // Any code but a string that ends before the frame does: see
    // StringPastTheFrame, then the code being defined now (which sets length)
    // and a code past the table.
    LUMARIS_ALWAYS_INLINE Stop RareCode(std::size_t code, std::size_t next, Source source, std::size_t& length) {
        if (code < next) return StringPastTheFrame(source);
        if (code != next) return Stop::PastTable;
        // The code being defined: the previous string and its own first pixel.
        const std::size_t previous = at_ - previousLength_;
        const std::size_t room = end_ - at_;
        length = previousLength_ + 1;
        CopyPixels(previous, std::min(previousLength_, room));
        if (length > room) {
            at_ += room;
            return Stop::End;
        }
        if constexpr (Copy::Writes) base_[at_ + previousLength_] = base_[previous];
        if (length == room) {
            at_ += room;
            return Stop::End;
        }
        return Stop::Running;
    }

    Source sources_[TableSize];
    unsigned clearCode_;
    TColor32* base_;
    // Where the next pixel goes and where the frame ends, in pixels from
    // base. The previous code's string ends where the next pixel goes.
    std::size_t at_;
    std::size_t end_;
    std::size_t previousLength_ = 0;
};

template <class Copy>
LUMARIS_ALWAYS_INLINE LzwOutcome DecodeWith(const std::uint8_t* data, std::size_t size, int minCodeSize,
                                            const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    LzwOutcome outcome;
    if (pixelCount == 0) return outcome;
    Decoding<Copy> run(minCodeSize, palette, output, pixelCount);
    outcome.Valid = RunCodes(data, size, minCodeSize, run);
    outcome.Pixels = run.Pixels();
    return outcome;
}

// The run of the fast check: only whether a code lies past the table, not
// where the frame fills up, so no string lengths. Within a stretch every code
// is checked against a limit that grows by one, in a tight loop.
class Walking {
public:
    explicit Walking(int minCodeSize) : clearCode_(1u << minCodeSize) {}

    Stop FirstCode(unsigned) { return Stop::Running; }

    LUMARIS_ALWAYS_INLINE Stop Codes(CodeReader& reader, unsigned next, std::uint64_t count) {
        if (SkipCodesWithin(reader, count, next, clearCode_) == count) return Stop::Running;
        const unsigned code = reader.Read();
        if (code == clearCode_) return Stop::NewTable;
        return code == clearCode_ + 1 ? Stop::End : Stop::PastTable;
    }

    // Every 12-bit code is in a full table: only clear and end matter.
    LUMARIS_ALWAYS_INLINE Stop CodesOfFullTable(CodeReader& reader) {
        while (reader.HasCode()) {
            const unsigned code = reader.Read();
            if (code == clearCode_) return Stop::NewTable;
            if (code == clearCode_ + 1) break;
        }
        return Stop::End;
    }

private:
    unsigned clearCode_;
};

LzwOutcome DecodeNarrow(const std::uint8_t* data, std::size_t size, int minCodeSize, const TColor32* palette,
                        TColor32* output, std::size_t pixelCount) {
    return DecodeWith<NarrowCopy>(data, size, minCodeSize, palette, output, pixelCount);
}

#ifdef LUMARIS_AVX2
template <std::size_t First>
LUMARIS_WIDE LzwOutcome DecodeWide(const std::uint8_t* data, std::size_t size, int minCodeSize,
                                   const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    return DecodeWith<WideCopy<First>>(data, size, minCodeSize, palette, output, pixelCount);
}
#endif

}  // namespace

LzwOutcome LzwCheck(const LzwStream& stream, std::size_t pixelCount) {
    return DecodeWith<NoCopy>(stream.Data, stream.Size, stream.MinCodeSize, nullptr, nullptr, pixelCount);
}

bool LzwAccepts(const LzwStream& stream, std::size_t pixelCount) {
    // Almost every stream has no bad code at all; only one that has needs the
    // full run to learn whether the frame was already full before it.
    if (pixelCount == 0) return true;
    Walking walk(stream.MinCodeSize);
    return RunCodes(stream.Data, stream.Size, stream.MinCodeSize, walk) || LzwCheck(stream, pixelCount).Valid;
}

LzwOutcome LzwDecode(const LzwStream& stream, const TColor32* palette, TColor32* output, std::size_t pixelCount,
                     PixelPath path) {
    // The runs take the stream's parts one by one: as a struct behind a
    // reference the wide decoder's registers come out worse (bench/README.md).
    const std::uint8_t* const data = stream.Data;
    const std::size_t size = stream.Size;
    const int minCodeSize = stream.MinCodeSize;
#ifdef LUMARIS_AVX2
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

LzwOutcome LzwDecode(const LzwStream& stream, const TColor32* palette, TColor32* output, std::size_t pixelCount) {
    return LzwDecode(stream, palette, output, pixelCount, FastestPixelPath());
}

}  // namespace lumaris
