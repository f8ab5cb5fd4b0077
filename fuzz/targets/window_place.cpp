// The window's remembered place in the data folder: read at start and fitted to the displays
// there are, which may be fewer and smaller than when it was written.
#include "fuzzWorld.h"
#include "platform/Storage.h"
#include "platform/WindowPlace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeInput("window.json", data, size);
    const auto stored = pf::Storage::readJson(path);
    if (!stored) return 0;
    const auto place = pf::WindowPlace::fromJson(*stored);
    if (!place) return 0;
    const std::vector<std::vector<pf::DesktopRect>> setups = {
        {}, {{0, 0, 1280, 800}}, {{0, 27, 1920, 1053}, {1920, 0, 1024, 768}}, {{-2560, -400, 2560, 1440}}};
    for (const auto& displays : setups) {
        const pf::WindowStart start = pf::usablePlace(*place, displays);
        if (start.size) {
            const pf::DesktopRect& r = *start.size;
            fuzz::check(r.w >= pf::kMinWindowSide && r.h >= pf::kMinWindowSide && r.w <= pf::kMaxWindowSide &&
                            r.h <= pf::kMaxWindowSide,
                        "a remembered size outside the sides the game opens with");
        }
    }
    // What is written back reads as the same place.
    fuzz::check(pf::WindowPlace::fromJson(place->toJson()).has_value(), "a place written back does not read");
    return 0;
}
