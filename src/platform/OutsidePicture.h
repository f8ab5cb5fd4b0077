#pragma once
#include <optional>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace pf {

// A picture from outside the game (a download) is taken only as a PNG or JPEG of at most this
// many pixels a side: a promotion fits it to the window, and a file of a few bytes can declare a
// picture of gigabytes, which must be refused before anything decodes it.
constexpr int kMaxOutsidePictureSide = 4096;

struct OutsidePicture {
    const char* ext;  // ".png" or ".jpg", as the file is to be named
    int w = 0, h = 0; // as its header declares
};

// What the bytes' header declares, when they are a PNG (its chunks whole up to the last) or a JPEG
// within the sides above; nullopt for anything else (another format, a broken header or a cut
// PNG, a larger picture). Whether the pixels decode is not known until they are decoded.
std::optional<OutsidePicture> outsidePicture(std::string_view bytes);

// A picture file decoded by the format its name gives (.png, .jpg, .jpeg) and by that decoder
// alone; other names as SDL_image sees fit. Left to itself, SDL_image picks a decoder by the
// bytes, so a downloaded file named .jpg whose bytes fail its JPEG test could reach its SVG parser.
// Null when the file does not decode; the caller frees the surface.
SDL_Surface* decodePictureFile(const std::string& path);

}  // namespace pf
