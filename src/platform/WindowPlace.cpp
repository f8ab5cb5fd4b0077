/*
 * Stores the window's last place as JSON and decides at the next start how much of it still fits
 * the displays. fromJson turns down a whole record over one bad value, whereas usablePlace can
 * drop the position alone or the size with it, and keeps the fullscreen wish either way.
 */
#include "platform/WindowPlace.h"

#include <algorithm>

namespace pf {

Json WindowPlace::toJson() const {
    return Json{{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}, {"fullscreen", fullscreen}};
}

std::optional<WindowPlace> WindowPlace::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    auto whole = [&](const char* key, int& out) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        const auto v = it->get<long long>();
        // This range also keeps sums such as x + w well inside an int.
        if (v < -100000 || v > 100000) return false;
        out = int(v);
        return true;
    };
    WindowPlace p;
    if (!whole("x", p.rect.x) || !whole("y", p.rect.y) || !whole("w", p.rect.w) || !whole("h", p.rect.h))
        return std::nullopt;
    if (p.rect.w <= 0 || p.rect.h <= 0) return std::nullopt;
    // Optional, unlike the four numbers: absent means windowed, but a value of another type spoils
    // the record.
    if (const auto it = j.find("fullscreen"); it != j.end()) {
        if (!it->is_boolean()) return std::nullopt;
        p.fullscreen = it->get<bool>();
    }
    return p;
}

WindowStart usablePlace(const WindowPlace& stored, const std::vector<DesktopRect>& displays) {
    WindowStart out;
    out.fullscreen = stored.fullscreen;
    const DesktopRect& r = stored.rect;
    if (r.w < kMinWindowSide || r.h < kMinWindowSide) return out;
    const bool fits = std::any_of(displays.begin(), displays.end(),
                                  [&](const DesktopRect& d) { return r.w <= d.w && r.h <= d.h; });
    if (!fits) return out;
    out.size = r;
    // The strip the title bar sits in must be on a display, wide enough to grab.
    const int grab = std::min(r.w, 100), strip = 40;
    // On a display 1920 wide, an 800-wide window at x 1850 shows 70 units, short of the 100
    // wanted, and loses its place; at 1800 it shows 120 and may keep it.
    const bool reachable = std::any_of(displays.begin(), displays.end(), [&](const DesktopRect& d) {
        const int left = std::max(r.x, d.x), right = std::min(r.x + r.w, d.x + d.w);
        return right - left >= grab && r.y >= d.y && r.y + strip <= d.y + d.h;
    });
    if (reachable) out.at = r;
    return out;
}

}  // namespace pf
