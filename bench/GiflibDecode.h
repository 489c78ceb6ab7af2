// giflib as the reference decoder: the whole file slurped, then each frame's
// indices expanded to ARGB through its colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumaris::bench {

// Decodes a GIF held in memory; argb is reused between calls. Returns the
// bytes of ARGB produced (4 a pixel over every frame), 0 when giflib refuses the file.
std::size_t DecodeWithGiflib(const std::vector<std::uint8_t>& file, std::vector<std::uint32_t>& argb);

}  // namespace lumaris::bench
