/*
 * Reads a list of PNG files into memory on one background thread and hands each over on request.
 * The constructor starts the thread, and take() and the destructor both join it first, so m_read
 * needs no lock. A width of 0 marks an entry with nothing to give.
 */
#include "platform/PicturesAhead.h"

#include <sys/mman.h>

#include <cstring>
#include <system_error>

#include "platform/PngRows.h"

namespace pf {

namespace {
void readWhole(const std::string& path, PicturesAhead::Picture& p) {
    PngRows rows;
    if (!rows.open(path)) return;
    const size_t pitch = size_t(rows.width()) * 4, bytes = pitch * size_t(rows.height());
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    std::shared_ptr<uint8_t> pixels(static_cast<uint8_t*>(block), [bytes](uint8_t* at) { munmap(at, bytes); });
    for (int y = 0; y < rows.height(); ++y) {
        const uint8_t* row = rows.next();
        if (!row) return;
        std::memcpy(pixels.get() + size_t(y) * pitch, row, pitch);
    }
    // Set only after the last row arrived, so a file that breaks off halfway stays at width 0 and
    // its mapping is released.
    p.rgba = std::move(pixels);
    p.w = rows.width();
    p.h = rows.height();
}
}  // namespace

PicturesAhead::PicturesAhead(std::vector<std::string> paths) : m_paths(std::move(paths)), m_read(m_paths.size()) {
    try {
        m_thread = std::thread([this] {
            for (size_t i = 0; i < m_paths.size(); ++i) readWhole(m_paths[i], m_read[i]);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the frames read their files as they would have without this.
    }
}

PicturesAhead::~PicturesAhead() { finish(); }

void PicturesAhead::finish() {
    if (m_thread.joinable()) m_thread.join();
}

bool PicturesAhead::take(const std::string& path, Picture& out) {
    finish();
    for (size_t i = 0; i < m_paths.size(); ++i) {
        if (m_paths[i] != path || m_read[i].w <= 0) continue;
        out = std::move(m_read[i]);
        // Moving empties the pixel pointer but leaves w and h as they were; without this reset a
        // second take() would succeed with no pixels.
        m_read[i] = {};
        return true;
    }
    return false;
}

}  // namespace pf
