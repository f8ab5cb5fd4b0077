/*
 * Gives the fuzz targets a temporary folder, input files inside it and one long-lived runtime.
 * Both writeInput and runtime go through scratch(), so the folder exists before either builds a
 * path on it. A folder or input that cannot be made ends in fault, which aborts the process.
 */
#include "fuzzWorld.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/Storage.h"

namespace fuzz {

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        std::string base = std::filesystem::temp_directory_path().string() + "/gd-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so `base` then holds the real name. On failure `path`
        // stays empty, which scratch() turns into a fault.
        if (::mkdtemp(base.data())) path = base;
    }
    ~Scratch() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& scratch() {
    static Scratch s;
    if (s.path.empty()) fault("no scratch folder");
    return s.path;
}

std::string writeInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratch() + "/" + name;
    // The name may contain folders, as "platform/leaderboards.json" does.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!pf::Storage::writeFile(path, std::string(reinterpret_cast<const char*>(data), size)))
        fault("cannot write the input");
    return path;
}

pf::Runtime& runtime() {
    // Never destroyed: the engine's caches are statics made after it, gone before it at exit.
    static pf::Runtime* rt = [] {
        // Never a window or a sound card, whatever the shell running the fuzzer has.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        pf::RuntimeDef d;
        d.headless = true;
        d.seedFixed = true;
        d.resourceDir = scratch() + "/res";
        d.documentsDir = scratch() + "/docs";
        d.tempDir = scratch() + "/tmp";
        std::filesystem::create_directories(d.resourceDir);
        auto* made = new pf::Runtime(d);
        made->step(0);
        return made;
    }();
    return *rt;
}

void frames(int n) {
    pf::Runtime& rt = runtime();
    for (int i = 0; i < n; ++i) rt.advance(rt.frameMs());
}

void fault(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzz
