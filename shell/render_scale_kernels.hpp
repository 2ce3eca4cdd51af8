#pragma once
// The packed-pixel arithmetic the kit's blends share with the print treatments: the
// blend of one ARGB8888 pixel, and where the processor has SSE2 the same blend of one
// ink over four pixels at a time. Inline, as they sit in the innermost loops of passes
// that touch every device pixel of the window (four million at scale 2). SSE2 is there
// on every x86-64 processor; the scalar blend gives the same results everywhere and
// finishes each run.
#include <SDL.h>

#include <array>
#include <cstddef>

#if defined(__SSE2__) && SDL_BYTEORDER == SDL_LIL_ENDIAN
#include <emmintrin.h>
#define NTK_SSE2_KERNELS 1
#endif

namespace ntk::render {

// Source over destination at alpha a, every channel rounded once: (s·a + d·(255 − a) +
// 127) / 255, with the source's alpha taken as full so the destination's alpha grows as
// an SDL blend grows it. A source equal to its destination leaves it exactly as it was.
inline Uint32 pixel_over(Uint32 source, Uint32 dest, Uint32 alpha) {
    // x / 255 rounded down, for 0 <= x < 65535, in both 16-bit lanes of a 0x00FF00FF pair.
    const auto div255_lanes = [](Uint32 x) {
        return ((x + 0x00010001U + ((x >> 8) & 0x00FF00FFU)) >> 8) & 0x00FF00FFU;
    };
    const Uint32 s = source | 0xFF000000U;
    const Uint32 keep = 255 - alpha;
    const Uint32 rb = (s & 0x00FF00FFU) * alpha + (dest & 0x00FF00FFU) * keep + 0x007F007FU;
    const Uint32 ag =
        ((s >> 8) & 0x00FF00FFU) * alpha + ((dest >> 8) & 0x00FF00FFU) * keep + 0x007F007FU;
    return div255_lanes(rb) | (div255_lanes(ag) << 8);
}

#ifdef NTK_SSE2_KERNELS
// x / 255 rounded down in each 16-bit lane, for x below 65535 - 256.
inline __m128i div255_lanes(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)),
                          8);
}

// One ink's part of pixel_over's sum in each 16-bit lane of two pixels, the ink counted
// opaque, and the destination's weight: a blended lane is d·keep + share, / 255. What a
// run of one ink at one alpha costs per pixel when the ink is worked out once.
struct ConstantInk {
    __m128i share;
    __m128i keep;
};

inline ConstantInk constant_ink(Uint32 ink, Uint32 alpha) {
    std::array<short, 8> share{};
    for (std::size_t lane = 0; lane < share.size(); ++lane) {
        const Uint32 channel = lane % 4 == 3 ? 255 : (ink >> (8 * (lane % 4))) & 0xFF;
        // Up to 65152: the bits of an unsigned lane, as the additions wrap.
        share[lane] = static_cast<short>(channel * alpha + 127);
    }
    return ConstantInk{_mm_loadu_si128(reinterpret_cast<const __m128i*>(share.data())),
                       _mm_set1_epi16(static_cast<short>(255 - alpha))};
}

// The ink over four packed pixels: pixel_over of each at the ink's alpha.
inline __m128i constant_blended(__m128i dest, const ConstantInk& ink) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(dest, zero);
    const __m128i high = _mm_unpackhi_epi8(dest, zero);
    return _mm_packus_epi16(
        div255_lanes(_mm_add_epi16(_mm_mullo_epi16(low, ink.keep), ink.share)),
        div255_lanes(_mm_add_epi16(_mm_mullo_epi16(high, ink.keep), ink.share)));
}
#endif

}  // namespace ntk::render
