// Which builds of the pixel loops this compiler makes, one for each
// PixelPath, and how a function is marked for one. Only the engine's loop
// units include it; the rest of the program stays within the narrow path's
// instructions, and a wider build runs only where PixelPathAvailable says so.
#pragma once

// The narrow path: SSE2, which every x86-64 processor has.
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LUMARIS_SSE2 1
#endif

// The wide (AVX2) and widest (AVX-512 foundation, byte and word) paths exist
// where GCC or Clang build for x86: they compile a function for instructions
// beyond the rest of the program's with the target attribute.
// - LUMARIS_AVX2_TARGET, LUMARIS_AVX512_TARGET: a helper built for them, to be
//   inlined into a path's own functions.
// - LUMARIS_WIDE, LUMARIS_WIDEST: a path's own function; flatten inlines what
//   it calls, so that shared templates are built for its instructions too.
// Their vectors stay in registers: MinGW-w64 does not align the stack for 32-
// and 64-byte vectors, so one kept there could be moved misaligned.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define LUMARIS_AVX2 1
#define LUMARIS_AVX512 1
#define LUMARIS_AVX2_TARGET __attribute__((target("avx2")))
#define LUMARIS_AVX512_TARGET __attribute__((target("avx512f,avx512bw")))
#define LUMARIS_WIDE __attribute__((target("avx2"), flatten))
#define LUMARIS_WIDEST __attribute__((target("avx512f,avx512bw"), flatten))
#endif

// Inlined even where the compiler would not, so that a loop's state stays in
// registers across the steps it is written in.
#if defined(__GNUC__)
#define LUMARIS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define LUMARIS_ALWAYS_INLINE inline
#endif
