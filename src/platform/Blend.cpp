/*
 * Mixes a row of straight-alpha pixels over an output row in integer arithmetic, and can test the
 * result against the SDL in use. blendOver takes four pixels per step where SSE2 is compiled in
 * and leaves the rest, or the whole row elsewhere, to blendPixel, so both paths must yield
 * identical bytes. blendsAsSdl draws one test picture through a software renderer and through
 * blendOver, then compares the memory.
 */
#include "platform/Blend.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf {

namespace {
constexpr Uint32 kAlpha = 0xFF000000u;

// With a source alpha of 128, a colour of 200 over 100 gives (200 * 128 >> 8) + (100 * 127 >> 8) =
// 100 + 49 = 149. Over an opaque output the fourth byte becomes 127 + 126 = 253, not 255.
Uint32 blendPixel(Uint32 s, Uint32 d) {
    const Uint32 a = s >> 24;
    // Both ends need their own exit because the formula would darken them: 200 * 255 >> 8 is 199.
    if (a == 0) return d;
    if (a == 255) return s;
    Uint32 out = 0;
    for (int k = 0; k < 32; k += 8) {
        // SDL multiplies the alpha channel by 255 where the colours take alpha.
        const Uint32 m = k == 24 ? 255 : a;
        const Uint32 c = (((s >> k) & 255) * m >> 8) + (((d >> k) & 255) * (255 - a) >> 8);
        out |= (c > 255 ? 255 : c) << k;
    }
    return out;
}
}  // namespace

void blendOver(const Uint32* src, Uint32* dst, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(int(kAlpha));
    // ORed over the alpha in each pixel's top lane, this makes the source factor 255 there, as m
    // does in blendPixel.
    const __m128i alphaLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i full = _mm_set1_epi16(255);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i a = _mm_and_si128(s, alpha);
        const __m128i clear = _mm_cmpeq_epi32(a, zero);
        const int clearBits = _mm_movemask_epi8(clear);
        // Most of a copy's pieces are clear or opaque: those need neither the output nor a multiply.
        if (clearBits == 0xFFFF) continue;
        const __m128i opaque = _mm_cmpeq_epi32(a, alpha);
        const int opaqueBits = _mm_movemask_epi8(opaque);
        auto* at = reinterpret_cast<__m128i*>(dst + i);
        const __m128i d = _mm_loadu_si128(at);
        if (opaqueBits == 0xFFFF) {
            _mm_storeu_si128(at, s);
            continue;
        }
        auto mix = [&](__m128i s16, __m128i d16) {
            // Spreads each pixel's alpha over its four lanes; the XOR with 255 below then gives
            // 255 - a. Products reach at most 255 * 255 = 65025, which fits 16 unsigned bits, so
            // the shifts must be logical ones.
            const __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
            const __m128i sm = _mm_mullo_epi16(s16, _mm_or_si128(a16, alphaLanes));
            const __m128i dm = _mm_mullo_epi16(d16, _mm_xor_si128(a16, full));
            return _mm_add_epi16(_mm_srli_epi16(sm, 8), _mm_srli_epi16(dm, 8));
        };
        const __m128i mixed = _mm_packus_epi16(mix(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                                               mix(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
        // The formula ran on all four pixels, so the masks put back the exact source where it is
        // opaque and the exact output where it is clear.
        __m128i out = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, mixed));
        out = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, out));
        _mm_storeu_si128(at, out);
    }
#endif
    for (; i < n; ++i) dst[i] = blendPixel(src[i], dst[i]);
}

bool blendsAsSdl(Uint32 dstFormat) {
    if (SDL_BYTESPERPIXEL(dstFormat) != 4) return false;
    Uint32 rmask = 0, gmask = 0, bmask = 0, amask = 0;
    int bpp = 0;
    // The fourth byte's mask is not tested, so formats with and without alpha there both go on to
    // the trial.
    if (!SDL_PixelFormatEnumToMasks(dstFormat, &bpp, &rmask, &gmask, &bmask, &amask) || rmask != 0x00FF0000u ||
        gmask != 0x0000FF00u || bmask != 0x000000FFu)
        return false;
    // Every alpha against colours and outputs spread over their whole range, a row each.
    constexpr int kW = 256, kH = 16;
    std::vector<Uint32> src(size_t(kW) * kH), under(src.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // 37 and 11 are odd, so each row takes c and e through all 256 values while x serves
            // as the alpha.
            const Uint32 c = Uint32((x * 37 + y * 101) & 255), e = Uint32((x * 11 + y * 53 + 7) & 255);
            src[size_t(y * kW + x)] = Uint32(x) << 24 | c << 16 | (255 - c) << 8 | ((c * 3 + Uint32(y)) & 255);
            under[size_t(y * kW + x)] = (255 - e) << 24 | e << 16 | ((e * 7) & 255) << 8 | (255 - e);
        }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, dstFormat);
    SDL_Renderer* r = out ? SDL_CreateSoftwareRenderer(out) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH) : nullptr;
    bool same = false;
    if (t && SDL_UpdateTexture(t, nullptr, src.data(), kW * 4) == 0 && SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND) == 0) {
        for (int y = 0; y < kH; ++y)
            std::memcpy(static_cast<Uint8*>(out->pixels) + y * out->pitch, &under[size_t(y * kW)], kW * 4);
        // The flush carries out the queued copy before the surface's pixels are read.
        if (SDL_RenderCopy(r, t, nullptr, nullptr) == 0 && SDL_RenderFlush(r) == 0) {
            std::vector<Uint32> mine = under;
            same = true;
            for (int y = 0; y < kH && same; ++y) {
                // In two calls of odd lengths, so that the pixels left over past fours are tried too.
                const int split = 1 + 2 * y;
                blendOver(&src[size_t(y * kW)], &mine[size_t(y * kW)], split);
                blendOver(&src[size_t(y * kW + split)], &mine[size_t(y * kW + split)], kW - split);
                same = std::memcmp(static_cast<const Uint8*>(out->pixels) + y * out->pitch, &mine[size_t(y * kW)], kW * 4) == 0;
            }
        }
    }
    // The texture belongs to the renderer, which draws into the surface, hence this order. A
    // failed SDL step above leaves the answer false.
    if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (out) SDL_FreeSurface(out);
    return same;
}

}  // namespace pf
