/*
 * Draws small animated figures and encodes them as GIFs, with numbers that depend only on the
 * seeds. MakeSpriteSet draws a size, a frame count and a seed for each file and hands them to
 * MakeSpriteGif. That function picks hues and a cycle length, paints the ellipses frame by frame
 * into palette indices and passes the finished plan to the encoder. The order of the random draws
 * is part of the result: adding, dropping or moving one changes what comes after it.
 */
#include "Sprites.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "GifWriter.h"

namespace lumaris::bench {

using test::GifFramePlan;
using test::GifPlan;
using test::Rgb;

namespace {

// A small deterministic generator, so that every run makes the same files.
class Random {
public:
    explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Both ends are included: Between(0, 7) takes Next() modulo 8. high must not be below low.
    int Between(int low, int high) { return low + int(Next() % std::uint32_t(high - low + 1)); }

private:
    std::uint32_t state_;  // xorshift state, never 0
};

// Eight hues of 31 shades each after the background at index 0.
constexpr int ShadeCount = 31;

std::vector<Rgb> SpritePalette() {
    static constexpr std::uint32_t Hues[8] = {0xC83C28, 0x3C64C8, 0x3CA03C, 0xD2B478,
                                              0x8C5A32, 0xA03CA0, 0xE6C83C, 0x506478};
    std::vector<Rgb> palette(256);
    palette[0] = Rgb{170, 170, 170};
    for (int hue = 0; hue < 8; ++hue) {
        for (int shade = 0; shade < ShadeCount; ++shade) {
            // Runs from 0.25 at shade 0 to 1.25 at shade 30, so the brightest shades overshoot: a
            // channel of 230 becomes 287 and is clamped to 255.
            const double light = 0.25 + 1.0 * shade / (ShadeCount - 1);
            auto channel = [&](int shift) {
                return std::uint8_t(std::clamp(int(((Hues[hue] >> shift) & 0xFF) * light), 0, 255));
            };
            palette[std::size_t(1 + hue * ShadeCount + shade)] = Rgb{channel(16), channel(8), channel(0)};
        }
    }
    palette[255] = Rgb{16, 16, 16};  // outline
    return palette;
}

// One part of the figure: an ellipse that swings to and fro.
struct Shape {
    double CenterX, CenterY;  // its centre at rest, in pixels
    double RadiusX, RadiusY;  // its half width and half height, in pixels
    double SwingX, SwingY;    // movement over the cycle, in pixels
    int Hue;                  // 0 to 7: which hue's shades it is drawn in
};

}  // namespace

std::vector<std::uint8_t> MakeSpriteGif(std::uint32_t seed, int width, int height, int frameCount) {
    Random random(seed);
    GifPlan plan;
    plan.ScreenWidth = width;
    plan.ScreenHeight = height;
    plan.GlobalTable = SpritePalette();

    // A figure: a body, a head and four limbs, each an ellipse that swings.
    std::vector<Shape> shapes;
    const double w = width, h = height;
    // Shapes are painted in this order, later ones over earlier ones, so the limbs cover the body
    // and head where they overlap.
    shapes.push_back({w * 0.5, h * 0.5, w * 0.16, h * 0.22, w * 0.02, h * 0.02, random.Between(0, 7)});
    shapes.push_back({w * 0.5, h * 0.22, w * 0.10, h * 0.09, w * 0.03, h * 0.02, random.Between(0, 7)});
    for (int limb = 0; limb < 4; ++limb) {
        // Even limbs go left and odd ones right; the first two sit low, the other two higher. The
        // side also signs SwingX, so the limbs of a pair move in mirror image.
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
        // Starts at rest; with a cycle of 8, frame 2 is at +1 and frame 6 at -1.
        const double phase = std::sin(6.283185307 * f / cycle);
        for (const Shape& shape : shapes) {
            const double cx = shape.CenterX + shape.SwingX * phase;
            const double cy = shape.CenterY + shape.SwingY * phase;
            // The box around the ellipse, one pixel wider for rounding and cut to the frame, which
            // keeps the index below inside Indices.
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
                    // Gives 0 to 3 by position. At level 12.6 the fraction times 4 is 2.4, which
                    // exceeds 0, 1 and 2: three pixels in four get shade 13, the rest 12.
                    const int threshold = ((x & 1) * 2 + (y & 1)) ^ ((x >> 1 & 1) * 2);
                    int shade = int(level) + ((level - int(level)) * 4 > threshold ? 1 : 0);
                    shade = std::min(shade, ShadeCount - 1);
                    // At most 1 + 7 * 31 + 30 = 248, clear of the outline's 255.
                    pixel = std::uint8_t(1 + shape.Hue * ShadeCount + shade);
                }
            }
        }
        plan.Frames.push_back(std::move(frame));
    }
    return test::EncodeGif(plan);
}

std::vector<std::vector<std::uint8_t>> MakeSpriteSet(int count, int side, std::uint32_t variant) {
    Random random(2026);
    std::vector<std::vector<std::uint8_t>> files;
    for (int i = 0; i < count; ++i) {
        // Drawn even when side replaces them, so that the frame counts and seeds that follow stay
        // the same.
        const int width = random.Between(100, 300);
        const int height = random.Between(100, 300);
        const int frames = random.Between(64, 128);
        // The variant is mixed in after the draw and leaves the generator's sequence alone.
        const std::uint32_t seed = random.Next() ^ variant;
        files.push_back(side > 0 ? MakeSpriteGif(seed, side, side, frames) : MakeSpriteGif(seed, width, height, frames));
    }
    return files;
}

}  // namespace lumaris::bench
