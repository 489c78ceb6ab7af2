// How memory that serves one item after another grows: the read buffer of
// the GIF files and the frames' pixels.
#pragma once

#include <cstddef>

namespace lumaris {

// The elements to take when memory that serves one file after another must
// grow to hold needed: twice that, so that a somewhat larger file after it
// fits without new memory, but not past limit (the most the engine accepts),
// nor less than needed. The systems give the pages of memory taken only when
// they are first written, so what a file does not use takes no memory.
constexpr std::size_t GrownCapacity(std::size_t needed, std::size_t limit) {
    if (needed >= limit) return needed;
    return needed > limit / 2 ? limit : 2 * needed;
}

}  // namespace lumaris
