#pragma once

namespace pf {

// Easing curves as pure functions of progress t in [0, 1]; each gives 0 at 0 and 1 at 1.
enum class Easing {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    OutElastic,
    OutBounce,
};

float ease(Easing e, float t);

// Name as used in data ("linear", "inQuad", "outQuad", "inOutQuad", ...); Linear when unknown.
Easing easingFromName(const char* name);

}  // namespace pf
