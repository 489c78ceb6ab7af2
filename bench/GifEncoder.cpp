/*
 * Turns a plan of indexed frames into GIF89a bytes, and draws the synthetic animations that serve
 * as plans. A set draws sizes and seeds from one fixed generator; each seed then fixes the colours
 * and cycle length of a figure, which is painted frame by frame into indices and handed to the
 * encoder. The encoder writes the headers and tables, puts rows in interlaced order if asked,
 * compresses them with LZW and cuts the codes into sub-blocks. The LZW dictionary is kept per
 * thread between calls, so each call has to leave it empty.
 */
#include "GifEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lumaris::bench {

namespace {

constexpr int MaxCodeWidth = 12;
constexpr unsigned TableSize = 1u << MaxCodeWidth;

// Packs codes of varying width least significant bit first.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(unsigned code, int width) {
        // At most 7 bits are left over from the previous call and a code has at most 12, so the
        // 32-bit buffer cannot overflow.
        buffer_ |= std::uint32_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(std::uint8_t(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads the last partial byte with zero bits. Codes 4 and 5 at width 3 leave 4 + (5 << 3) =
    // 0x2C in the buffer, and this writes it.
    void Flush() {
        if (count_ > 0) out_.push_back(std::uint8_t(buffer_));
        buffer_ = 0;
        count_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

void PutU16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

// Bits of the size field for a table of entries colours (2 to 256).
int TableBits(std::size_t entries) {
    // Starts at 1 because the smallest GIF table has two entries. 2 gives 1, 5 gives 3 and 256
    // gives 8.
    int bits = 1;
    while ((std::size_t(1) << bits) < entries) ++bits;
    return bits;
}

void PutPalette(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& palette) {
    // The format can only state powers of two, so a shorter palette is filled up with black: 5
    // colours are written as 8 entries.
    const std::size_t entries = std::size_t(1) << TableBits(palette.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t rgb = i < palette.size() ? palette[i] : 0;
        out.push_back(std::uint8_t(rgb >> 16));
        out.push_back(std::uint8_t(rgb >> 8));
        out.push_back(std::uint8_t(rgb));
    }
}

// Rows in the order an interlaced image stores them.
std::vector<std::uint8_t> InterlacedOrder(const GifFramePlan& frame) {
    static constexpr int Start[4] = {0, 4, 2, 1};
    static constexpr int Stride[4] = {8, 8, 4, 2};
    std::vector<std::uint8_t> stored;
    stored.reserve(frame.Indices.size());
    // Four passes visit each row once. For a height of 10 the stored order is 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = Start[pass]; y < frame.Height; y += Stride[pass]) {
            auto row = frame.Indices.begin() + std::ptrdiff_t(y) * frame.Width;
            stored.insert(stored.end(), row, row + frame.Width);
        }
    }
    return stored;
}

}  // namespace

// Greedy LZW: the prefix grows while the dictionary knows the longer string, then its code is
// written and the longer string gets the next free code. With minCodeSize 2, indices 1, 1, 1 give
// clear 4, literal 1, code 6 for the pair "1, 1", and end 5. Empty indices give just the clear and
// end codes.
std::vector<std::uint8_t> LzwEncode(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    std::vector<std::uint8_t> out;
    BitWriter bits(out);
    const unsigned clearCode = 1u << minCodeSize;
    const unsigned endCode = clearCode + 1;
    // child[prefix * 256 + index]: the code of prefix's string plus index, 0
    // when none. Kept between calls and emptied entry by entry, so that many
    // small frames do not each clear two megabytes.
    thread_local std::vector<std::uint16_t> child(std::size_t(TableSize) * 256, 0);
    thread_local std::vector<std::uint32_t> usedKeys;
    // The two codes after the literals are reserved, so new strings start past them. No stored
    // code is ever 0, which lets 0 mean "none" in child.
    unsigned next = endCode + 1;
    int width = minCodeSize + 1;

    auto reset = [&] {
        // Clears only the entries this table used; the cost follows the number of codes, not the
        // table's size.
        for (std::uint32_t key : usedKeys) child[key] = 0;
        usedKeys.clear();
        next = endCode + 1;
        width = minCodeSize + 1;
    };
    // After each code the decoder defines one entry; both widen at the same point.
    auto defineAfterEmit = [&](std::uint32_t key, bool store) {
        if (store) {
            child[key] = std::uint16_t(next);
            usedKeys.push_back(key);
        }
        ++next;
        // The decoder is one entry behind, as it needs the following code to complete a string;
        // hence > and not >=. With minCodeSize 2, next goes from 6 to 9 over three codes, and the
        // fourth is written with 4 bits.
        if (next > (1u << width) && width < MaxCodeWidth) ++width;
    };

    bits.Put(clearCode, width);
    if (!indices.empty()) {
        unsigned prefix = indices[0];
        for (std::size_t i = 1; i < indices.size(); ++i) {
            const std::uint32_t key = std::uint32_t(prefix) * 256 + indices[i];
            if (child[key] != 0) {
                prefix = child[key];
                continue;
            }
            bits.Put(prefix, width);
            defineAfterEmit(key, true);
            // Entry 4095 has just been assigned and codes cannot exceed 12 bits. The clear code
            // goes out at the old width before reset narrows it, since the decoder is still
            // reading at that width.
            if (next == TableSize) {
                bits.Put(clearCode, width);
                reset();
            }
            prefix = indices[i];
        }
        bits.Put(prefix, width);
        // No index follows, so there is no string to store, but the count must still advance: the
        // end code may be the first at the wider size.
        if (next < TableSize) defineAfterEmit(0, false);
    }
    bits.Put(endCode, width);
    bits.Flush();
    // child and usedKeys outlive the call; strings left in them would be taken for known ones by
    // the next image.
    reset();
    return out;
}

std::vector<std::uint8_t> EncodeGif(const GifPlan& plan) {
    std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    // Logical screen descriptor.
    PutU16(out, plan.ScreenWidth);
    PutU16(out, plan.ScreenHeight);
    const bool global = !plan.GlobalPalette.empty();
    const int globalBits = global ? TableBits(plan.GlobalPalette.size()) : 1;
    // The table flag, the colour resolution and the size field, both as bits minus one: 256
    // colours give 0x80 | 0x70 | 0x07 = 0xF7.
    out.push_back(std::uint8_t(global ? 0x80 | (globalBits - 1) << 4 | (globalBits - 1) : 0));  // flags
    out.push_back(0);  // background colour index
    out.push_back(0);  // pixel aspect ratio
    if (global) PutPalette(out, plan.GlobalPalette);

    for (const GifFramePlan& frame : plan.Frames) {
        // Graphic control extension: delay and transparency.
        out.insert(out.end(), {0x21, 0xF9, 0x04});
        out.push_back(frame.TransparentIndex >= 0 ? 0x01 : 0x00);
        PutU16(out, frame.DelayCentiseconds);
        out.push_back(std::uint8_t(frame.TransparentIndex >= 0 ? frame.TransparentIndex : 0));
        out.push_back(0);

        // Image descriptor.
        out.push_back(0x2C);
        PutU16(out, frame.Left);
        PutU16(out, frame.Top);
        PutU16(out, frame.Width);
        PutU16(out, frame.Height);
        const bool local = !frame.LocalPalette.empty();
        const int localBits = local ? TableBits(frame.LocalPalette.size()) : 1;
        out.push_back(std::uint8_t((local ? 0x80 | (localBits - 1) : 0) | (frame.Interlaced ? 0x40 : 0)));
        if (local) PutPalette(out, frame.LocalPalette);

        const int tableBits = local ? localBits : global ? globalBits : 8;
        // LZW in GIF starts at code size 2, even for a two-colour table whose indices need one
        // bit.
        const int minCodeSize = frame.RawCodes.empty() ? std::max(2, tableBits) : 2;
        out.push_back(std::uint8_t(minCodeSize));
        const std::vector<std::uint8_t> codes =
            !frame.RawCodes.empty() ? frame.RawCodes
                                    : LzwEncode(frame.Interlaced ? InterlacedOrder(frame) : frame.Indices, minCodeSize);
        // Each sub-block's length must fit one byte: 600 bytes of codes become blocks of 255, 255
        // and 90. A length of 0 never comes out here, as it would end the image data early.
        for (std::size_t at = 0; at < codes.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, codes.size() - at);
            out.push_back(std::uint8_t(length));
            out.insert(out.end(), codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(at + length));
        }
        out.push_back(0);  // block terminator
    }
    out.push_back(0x3B);  // trailer
    return out;
}

namespace {

// A small deterministic generator, so that every run makes the same files.
class Random {
public:
    // The + 1 gives seed 0 a state of 1; an xorshift state of 0 would stay 0.
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Both ends are included: Between(8, 16) takes the remainder by 9 and adds 0 to 8.
    int Between(int low, int high) { return low + int(Next() % std::uint32_t(high - low + 1)); }

private:
    std::uint32_t state_;
};

// Eight hues of 31 shades each after the background at index 0.
constexpr int ShadeCount = 31;

std::vector<std::uint32_t> SpritePalette() {
    static constexpr std::uint32_t Hues[8] = {0xC83C28, 0x3C64C8, 0x3CA03C, 0xD2B478,
                                              0x8C5A32, 0xA03CA0, 0xE6C83C, 0x506478};
    std::vector<std::uint32_t> palette(256, 0);
    palette[0] = 0xAAAAAA;
    for (int hue = 0; hue < 8; ++hue) {
        for (int shade = 0; shade < ShadeCount; ++shade) {
            // Brightness runs from 0.25 to 1.25 times the hue, so bright channels need the clamp:
            // 0xD2 is 210, and 210 * 1.25 would be 262.
            const double light = 0.25 + 1.0 * shade / (ShadeCount - 1);
            auto channel = [&](int shift) {
                return std::uint32_t(std::clamp(int(((Hues[hue] >> shift) & 0xFF) * light), 0, 255));
            };
            // The shades fill indices 1 to 248; 249 to 254 stay black and 255 is the outline.
            palette[std::size_t(1 + hue * ShadeCount + shade)] = channel(16) << 16 | channel(8) << 8 | channel(0);
        }
    }
    palette[255] = 0x101010;  // outline
    return palette;
}

// An ellipse in pixels, already scaled to the canvas. On a 200 x 200 canvas the body is centred at
// 100, 100 with radii 32 and 44.
struct Shape {
    double CenterX, CenterY, RadiusX, RadiusY;
    double SwingX, SwingY;  // movement over the cycle, in pixels
    int Hue;
};

}  // namespace

std::vector<std::uint8_t> MakeSpriteGif(std::uint32_t seed, int width, int height, int frameCount) {
    Random random(seed);
    GifPlan plan;
    plan.ScreenWidth = width;
    plan.ScreenHeight = height;
    plan.GlobalPalette = SpritePalette();

    // A figure: a body, a head and four limbs, each an ellipse that swings.
    std::vector<Shape> shapes;
    const double w = width, h = height;
    // The order of these draws is part of the output: moving or adding one changes the file that a
    // seed gives. Later shapes are painted over earlier ones.
    shapes.push_back({w * 0.5, h * 0.5, w * 0.16, h * 0.22, w * 0.02, h * 0.02, random.Between(0, 7)});
    shapes.push_back({w * 0.5, h * 0.22, w * 0.10, h * 0.09, w * 0.03, h * 0.02, random.Between(0, 7)});
    for (int limb = 0; limb < 4; ++limb) {
        const double side = limb % 2 == 0 ? -1 : 1;
        const double low = limb < 2 ? 0.72 : 0.45;
        shapes.push_back({w * (0.5 + side * 0.14), h * low, w * 0.05, h * 0.13, w * 0.08 * side, h * 0.03,
                          random.Between(0, 7)});
    }
    const int cycle = random.Between(8, 16);

    for (int f = 0; f < frameCount; ++f) {
        GifFramePlan frame;
        frame.Width = width;
        frame.Height = height;
        frame.Indices.assign(std::size_t(width) * std::size_t(height), 0);
        // Frame 0 is the rest position, and the motion repeats after cycle frames.
        const double phase = std::sin(6.283185307 * f / cycle);
        for (const Shape& shape : shapes) {
            const double cx = shape.CenterX + shape.SwingX * phase;
            const double cy = shape.CenterY + shape.SwingY * phase;
            // The box around the ellipse is a pixel wider on each side and cut to the canvas, so
            // indexing stays in range; the test on d decides the exact shape.
            const int y0 = std::max(0, int(cy - shape.RadiusY - 1)), y1 = std::min(height - 1, int(cy + shape.RadiusY + 1));
            const int x0 = std::max(0, int(cx - shape.RadiusX - 1)), x1 = std::min(width - 1, int(cx + shape.RadiusX + 1));
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    const double dx = (x - cx) / shape.RadiusX, dy = (y - cy) / shape.RadiusY;
                    const double d = dx * dx + dy * dy;
                    if (d > 1.0) continue;
                    std::uint8_t& pixel = frame.Indices[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                    if (d > 0.85) {
                        pixel = 255;
                        continue;
                    }
                    // Light from the top left, ordered dithering between neighbouring shades.
                    const double light = std::clamp(0.9 - 0.45 * (dx + dy) - 0.3 * d, 0.0, 1.0);
                    const double level = light * (ShadeCount - 1);
                    // Gives 0 to 3 in a repeating pattern of 4 x 2 pixels, each value equally
                    // often. A level of 12.5 has 0.5 * 4 = 2, which exceeds 0 and 1, so half the
                    // pixels get shade 13 and the rest 12.
                    const int threshold = ((x & 1) * 2 + (y & 1)) ^ ((x >> 1 & 1) * 2);
                    int shade = int(level) + ((level - int(level)) * 4 > threshold ? 1 : 0);
                    shade = std::min(shade, ShadeCount - 1);
                    // The highest result is 1 + 7 * 31 + 30 = 248, clear of the outline's index.
                    pixel = std::uint8_t(1 + shape.Hue * ShadeCount + shade);
                }
            }
        }
        plan.Frames.push_back(std::move(frame));
    }
    return EncodeGif(plan);
}

std::vector<std::vector<std::uint8_t>> MakeSpriteSet(int count) {
    // A fixed seed and a fixed order of draws make a smaller set the beginning of a larger one.
    Random random(2026);
    std::vector<std::vector<std::uint8_t>> files;
    for (int i = 0; i < count; ++i) {
        const int width = random.Between(100, 300);
        const int height = random.Between(100, 300);
        const int frames = random.Between(64, 128);
        files.push_back(MakeSpriteGif(random.Next(), width, height, frames));
    }
    return files;
}

}  // namespace lumaris::bench
