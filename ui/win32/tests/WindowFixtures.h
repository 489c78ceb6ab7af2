// The GIF files the window tests pick, made with the engine tests' GIF writer.
#pragma once

#include <cstdint>
#include <vector>

#include "GifWriter.h"

namespace lumaris::test {

// Sixteen frames of 5 x 4 pixels on the background grey, two to each of the
// eight blocks. Frame i has a pixel of its own colour at (i % 5, i % 4), so
// every frame crops differently, and the even frames a near-black pixel at
// (4, 3) that the option pass turns into (8, 8, 8).
inline std::vector<std::uint8_t> SixteenFrameGif() {
    std::vector<FramePixels> frames;
    for (int i = 0; i < 16; ++i) {
        FramePixels frame{5, 4, std::vector<Rgb>(20, Rgb{170, 170, 170})};
        frame.Pixels[std::size_t((i % 4) * 5 + i % 5)] =
            Rgb{std::uint8_t(16 * i), std::uint8_t(255 - 16 * i), std::uint8_t(40 + 8 * i)};
        if (i % 2 == 0) frame.Pixels[19] = Rgb{3, 3, 3};
        frames.push_back(frame);
    }
    return SimpleAnimation(frames);
}

// frameCount frames of size x size pixels in two colours, for a run that
// lasts long enough to be acted on while it is under way.
inline std::vector<std::uint8_t> LongGif(int frameCount, int size) {
    std::vector<FramePixels> frames;
    for (int i = 0; i < frameCount; ++i) {
        FramePixels frame{size, size, std::vector<Rgb>(std::size_t(size * size), Rgb{170, 170, 170})};
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if ((x + y + i) % 3 != 0) frame.Pixels[std::size_t(y * size + x)] = Rgb{200, std::uint8_t(i % 256), 30};
            }
        }
        frames.push_back(frame);
    }
    return SimpleAnimation(frames);
}

}  // namespace lumaris::test
