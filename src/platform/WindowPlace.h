#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Storage.h"

namespace pf {

// A rectangle of the desktop, in window coordinates (a HiDPI screen has more pixels than these).
struct DesktopRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the window was when the game last ended, so that the next start opens it there: the
// windowed size and place (kept while fullscreen, for leaving fullscreen) and whether it was
// fullscreen.
struct WindowPlace {
    DesktopRect rect;
    bool fullscreen = false;

    Json toJson() const;
    // Nothing when the record is missing a member or holds a senseless size.
    static std::optional<WindowPlace> fromJson(const Json& j);
};

// The smallest and largest window side the game opens with, asked for or remembered.
constexpr int kMinWindowSide = 64, kMaxWindowSide = 16384;

// What of a stored place can be used on these displays (their usable areas): a size that no
// longer fits any of them is dropped, and so is a position whose title bar would lie off every
// one of them (a screen unplugged since), which leaves the window centred.
struct WindowStart {
    std::optional<DesktopRect> size;  // only w and h
    std::optional<DesktopRect> at;    // x and y as well
    bool fullscreen = false;
};
WindowStart usablePlace(const WindowPlace& stored, const std::vector<DesktopRect>& displays);

}  // namespace pf
