#include "PixelPaths.h"

#include <initializer_list>

#include "VectorBuilds.h"

namespace lumaris {

bool PixelPathAvailable(PixelPath path) {
    switch (path) {
    case PixelPath::Narrow:
        return true;
    case PixelPath::Wide: {
#ifdef LUMARIS_AVX2
        // Asked once; the processor's answer includes whether the system saves
        // the AVX registers.
        static const bool wide = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
        }();
        return wide;
#else
        return false;
#endif
    }
    case PixelPath::Widest: {
#ifdef LUMARIS_AVX512
        // The same for the 512-bit registers and the mask registers, and for
        // the wide path's, which the loops with no widest build of their own run.
        static const bool widest = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                   PixelPathAvailable(PixelPath::Wide);
        }();
        return widest;
#else
        return false;
#endif
    }
    }
    return false;
}

PixelPath FastestPixelPath() {
    static const PixelPath fastest = [] {
        for (PixelPath path : {PixelPath::Widest, PixelPath::Wide}) {
            if (PixelPathAvailable(path)) return path;
        }
        return PixelPath::Narrow;
    }();
    return fastest;
}

}  // namespace lumaris
