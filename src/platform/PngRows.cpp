#include "platform/PngRows.h"

#include <png.h>

#include <csetjmp>

namespace pf {

namespace {

void quietWarning(png_structp, png_const_charp) {}
// A broken file is an answer (the picture draws nothing), not a message.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng reports a broken file by a long jump back here; these keep no C++ object alive
// across it.
bool readHeader(png_structp png, png_infop info, std::FILE* file, int& w, int& h, bool& opaque) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 pw = 0, ph = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &pw, &ph, &depth, &colour, &interlace, nullptr, nullptr);
    // What SDL_image would hand over in other layouts (palettes, colour keys, grey, 16 bits) is
    // converted on its side; only these two are exactly the file's bytes.
    if (depth != 8 || interlace != PNG_INTERLACE_NONE || png_get_valid(png, info, PNG_INFO_tRNS)) return false;
    if (colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGB_ALPHA) return false;
    if (pw == 0 || ph == 0 || pw > 1u << 14 || ph > 1u << 14) return false;
    if (colour == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(pw) * 4) return false;
    w = int(pw);
    h = int(ph);
    opaque = colour == PNG_COLOR_TYPE_RGB;
    return true;
}

bool readRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

}  // namespace

PngRows::~PngRows() { close(); }

void PngRows::close() {
    if (m_png) {
        auto png = static_cast<png_structp>(m_png);
        auto info = static_cast<png_infop>(m_info);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    m_png = m_info = nullptr;
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

bool PngRows::open(const std::string& path) {
    close();
    m_w = m_h = m_row = 0;
    m_failed = true;
    m_opaque = false;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file) return false;
    png_byte sig[8];
    if (std::fread(sig, 1, sizeof sig, m_file) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) {
        close();
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    m_png = png;
    m_info = info;
    if (!info) {
        close();
        return false;
    }
    png_set_sig_bytes(png, sizeof sig);
    int w = 0, h = 0;
    bool opaque = false;
    if (!readHeader(png, info, m_file, w, h, opaque)) {
        close();
        return false;
    }
    m_w = w;
    m_h = h;
    m_opaque = opaque;
    m_buffer.assign(size_t(w) * 4, 0);
    m_failed = false;
    return true;
}

const uint8_t* PngRows::next() {
    if (m_failed || m_row >= m_h) return nullptr;
    if (!readRow(static_cast<png_structp>(m_png), m_buffer.data())) {
        m_failed = true;
        close();
        return nullptr;
    }
    ++m_row;
    return m_buffer.data();
}

}  // namespace pf
