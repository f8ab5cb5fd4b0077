#include "platform/OutsidePicture.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace pf {

namespace {

uint32_t bigEndian(std::string_view b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// Whether the chunks after the signature run whole up to the closing IEND. SDL_image's PNG reader
// ignores a read that comes back short, and libpng then goes on reading its last bytes over and
// over: a file cut inside a chunk would hang the game, so every chunk must end inside the file.
bool chunksComplete(std::string_view b) {
    size_t at = 8;
    while (at + 12 <= b.size()) {
        const size_t length = bigEndian(b, at, 4);
        if (length > b.size() - at - 12) return false;
        if (b.substr(at + 4, 4) == "IEND") return true;
        at += 12 + length;
    }
    return false;
}

// The IHDR chunk comes first in every PNG file, at a fixed place.
std::optional<OutsidePicture> png(std::string_view b) {
    static constexpr std::string_view kStart("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    if (b.size() < 24 || b.substr(0, 16) != kStart || !chunksComplete(b)) return std::nullopt;
    const uint32_t w = bigEndian(b, 16, 4), h = bigEndian(b, 20, 4);
    if (w > uint32_t(kMaxOutsidePictureSide) || h > uint32_t(kMaxOutsidePictureSide)) return std::nullopt;
    return OutsidePicture{".png", int(w), int(h)};
}

// A JPEG's size is in its first start-of-frame segment, after any number of others.
std::optional<OutsidePicture> jpeg(std::string_view b) {
    if (b.size() < 3 || uint8_t(b[0]) != 0xff || uint8_t(b[1]) != 0xd8 || uint8_t(b[2]) != 0xff) return std::nullopt;
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (uint8_t(b[at]) != 0xff) return std::nullopt;
        const uint8_t marker = uint8_t(b[at + 1]);
        if (marker == 0xff) {  // a fill byte before the marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // markers with no length
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // the end or the pixels, and no frame yet
        const size_t length = bigEndian(b, at + 2, 2);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 7 || at + 9 > b.size()) return std::nullopt;
            const uint32_t h = bigEndian(b, at + 5, 2), w = bigEndian(b, at + 7, 2);
            if (w > uint32_t(kMaxOutsidePictureSide) || h > uint32_t(kMaxOutsidePictureSide)) return std::nullopt;
            return OutsidePicture{".jpg", int(w), int(h)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<OutsidePicture> outsidePicture(std::string_view bytes) {
    std::optional<OutsidePicture> p = png(bytes);
    if (!p) p = jpeg(bytes);
    if (p && (p->w == 0 || p->h == 0)) return std::nullopt;
    return p;
}

SDL_Surface* decodePictureFile(const std::string& path) {
    auto endsWith = [&path](std::string_view end) {
        if (path.size() < end.size()) return false;
        for (size_t i = 0; i < end.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - end.size() + i])) != end[i]) return false;
        return true;
    };
    const bool png = endsWith(".png"), jpeg = endsWith(".jpg") || endsWith(".jpeg");
    if (!png && !jpeg) return IMG_Load(path.c_str());
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return nullptr;
    SDL_Surface* s = png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    SDL_RWclose(rw);
    return s;
}

}  // namespace pf
