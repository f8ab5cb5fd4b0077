/*
 * Draws the sandbox's pictures pixel by pixel and saves them as PNG files. The candy sheet comes
 * from one routine run at two scales, so both files have the same layout and differ only in
 * detail. The first failure ends the chain, and later pictures are then not written.
 */
#include "Pictures.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace sandbox {

namespace {
// Glossy round candies, one colour per frame, drawn at `scale` pixels per unit.
bool writeSheet(const std::string& path, int scale) {
    // Four frames sit two by two, so scale 1 gives a 128 x 128 sheet and scale 2 gives 256 x 256.
    const int frame = 64 * scale;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, frame * 2, frame * 2, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    const float colours[4][3] = {{0.93f, 0.27f, 0.32f}, {0.99f, 0.75f, 0.2f}, {0.3f, 0.75f, 0.4f}, {0.35f, 0.5f, 0.95f}};
    SDL_LockSurface(s);
    for (int f = 0; f < 4; ++f) {
        const int ox = (f % 2) * frame, oy = (f / 2) * frame;
        for (int y = 0; y < frame; ++y) {
            auto* row = static_cast<Uint8*>(s->pixels) + (oy + y) * s->pitch;
            for (int x = 0; x < frame; ++x) {
                const float dx = (float(x) + 0.5f) / float(frame) * 2 - 1, dy = (float(y) + 0.5f) / float(frame) * 2 - 1;
                const float d = std::sqrt(dx * dx + dy * dy);
                // One pixel is 2 / frame wide in these units, so the edge fades over one pixel at
                // either scale.
                const float a = std::clamp((0.92f - d) * float(frame) / 2, 0.f, 1.f);
                // The highlight is centred up and left at (-0.35, -0.4) and is gone about 0.45
                // away, where 2.2 times the distance reaches 1.
                const float hx = dx + 0.35f, hy = dy + 0.4f;
                const float gloss = std::max(0.f, 1 - std::sqrt(hx * hx + hy * hy) * 2.2f);
                const float shade = 0.75f + 0.25f * (1 - d);
                Uint8* p = row + (ox + x) * 4;
                for (int c = 0; c < 3; ++c)
                    p[c] = Uint8(std::clamp((colours[f][c] * shade + gloss * 0.8f) * 255.f, 0.f, 255.f));
                p[3] = Uint8(a * 255);
            }
        }
    }
    SDL_UnlockSurface(s);
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// White inside a soft-edged diamond, black outside.
bool writeMask(const std::string& path) {
    const int n = 64;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    SDL_LockSurface(s);
    for (int y = 0; y < n; ++y) {
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < n; ++x) {
            const float d = std::fabs(float(x) - n / 2.f) + std::fabs(float(y) - n / 2.f);
            // The edge ramps over about 8 pixels: 4 inside gives 128, 8 or more gives 255.
            const Uint8 v = Uint8(std::clamp((n / 2.f - d) * 32.f, 0.f, 255.f));
            Uint8* p = row + x * 4;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    SDL_UnlockSurface(s);
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}
}  // namespace

bool writePictures(const std::string& dir) {
    return writeSheet(dir + "/candies.png", 1) && writeSheet(dir + "/candies@2x.png", 2) &&
           writeMask(dir + "/diamond-mask.png");
}

}  // namespace sandbox
