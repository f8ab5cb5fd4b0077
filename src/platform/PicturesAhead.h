#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace pf {

// PNG files the first frame draws, read on a thread of their own while the event thread waits
// for the window system to open the window; each is handed over once. They are read by PngRows,
// so their pixels are byte for byte those a frame reading the file itself would get.
class PicturesAhead {
public:
    struct Picture {
        int w = 0, h = 0;
        // Rows top to bottom, four bytes a pixel: R, G, B, A. Mapped apart from the heap: a
        // block this large freed by malloc would raise glibc's size for mapping blocks, and the
        // heap would then hold the later ones of that size (a start peaking 0.4 MB higher).
        std::shared_ptr<uint8_t> rgba;
    };

    // Starts reading; files PngRows does not take (or a thread that cannot start) read nothing.
    explicit PicturesAhead(std::vector<std::string> paths);
    // Waits for the thread; what was not taken goes with it.
    ~PicturesAhead();
    PicturesAhead(const PicturesAhead&) = delete;
    PicturesAhead& operator=(const PicturesAhead&) = delete;

    // The picture read from `path` into `out`, once the thread is done; false when it was not
    // asked for, could not be read or was taken already.
    bool take(const std::string& path, Picture& out);

private:
    void finish();
    std::vector<std::string> m_paths;
    std::vector<Picture> m_read;  // by m_paths' index, written by the thread alone; w = 0: none
    std::thread m_thread;
};

}  // namespace pf
