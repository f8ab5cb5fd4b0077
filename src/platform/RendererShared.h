#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// What the renderer's files share: the pictures' pixel layout, serials and the hash of recorded
// drawing. Not for use outside the renderer.
namespace pf::detail {

// Alpha is the fourth byte on every machine, as resampleInto() expects, and on little-endian ones it
// is the window's own ARGB8888, which the software renderer copies fastest.
constexpr Uint32 kPictureFormat = SDL_PIXELFORMAT_BGRA32;

// Pictures and prepared copies share one count, so that no two are ever told equal.
uint64_t nextSerial();

inline long area(const SDL_Rect& r) { return long(r.w) * long(r.h); }

inline uint64_t mixWord(uint64_t h, uint64_t w) {
    h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ull;
}

inline uint64_t hashBytes(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = mixWord(h, w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    return mixWord(h, tail ^ n);
}

}  // namespace pf::detail
