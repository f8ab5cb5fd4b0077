#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pf {

// A PNG file read one row at a time, top to bottom, so that a large picture can be filtered into
// a smaller or larger copy without ever being held whole. Only the layouts the decoder gives
// byte for byte as SDL_image does are taken (8-bit RGB or RGBA, not interlaced); any other file
// is refused at open() and left to SDL_image.
class PngRows {
public:
    PngRows() = default;
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;
    ~PngRows();

    // False when the file is missing, not a PNG, or of a layout not taken.
    bool open(const std::string& path);
    int width() const { return m_w; }
    int height() const { return m_h; }
    // Whether the file has no alpha at all (RGB): every pixel it gives is opaque.
    bool opaque() const { return m_opaque; }
    // The next row, four bytes a pixel in R, G, B, A order (RGB files read opaque); null past the
    // last row or once the file turned out broken, after which every call answers null.
    const uint8_t* next();

private:
    void close();
    std::FILE* m_file = nullptr;
    void* m_png = nullptr;   // png_structp
    void* m_info = nullptr;  // png_infop
    int m_w = 0, m_h = 0, m_row = 0;
    bool m_failed = false;
    bool m_opaque = false;
    std::vector<uint8_t> m_buffer;
};

}  // namespace pf
