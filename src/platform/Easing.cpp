/*
 * Shapes linear progress into eased progress and turns curve names into enum values.
 * easingFromName resolves a string to an Easing, and ease evaluates that curve for one t. Neither
 * keeps state between calls beyond a constant name table.
 */
#include "platform/Easing.h"

#include <cmath>
#include <cstring>

namespace pf {

namespace {
constexpr float kPi = 3.14159265358979f;

// Four parabolas that meet at height 1. Since n equals d squared, the first arc reaches n / (d *
// d) = 1 at t = 1 / d, and the second gives 0.25 + 0.75 = 1 at t = 2 / d.
float outBounce(float t) {
    const float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
    if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}
}  // namespace

float ease(Easing e, float t) {
    // The ends are pinned because some formulas miss them: InExpo alone would give about 0.001 at
    // t = 0.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    constexpr float back = 1.70158f;
    switch (e) {
    case Easing::Linear: return t;
    case Easing::InQuad: return t * t;
    case Easing::OutQuad: return t * (2 - t);
    case Easing::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Easing::InCubic: return t * t * t;
    case Easing::OutCubic: { const float u = t - 1; return u * u * u + 1; }
    case Easing::InOutCubic: {
        if (t < 0.5f) return 4 * t * t * t;
        const float u = 2 * t - 2;
        return 0.5f * u * u * u + 1;
    }
    case Easing::InExpo: return std::pow(2.f, 10 * (t - 1));
    case Easing::OutExpo: return 1 - std::pow(2.f, -10 * t);
    case Easing::InOutExpo:
        return t < 0.5f ? 0.5f * std::pow(2.f, 20 * t - 10) : 1 - 0.5f * std::pow(2.f, -20 * t + 10);
    // Dips below 0 before it rises: t = 0.5 gives about -0.088, so callers must accept results
    // outside 0..1.
    case Easing::InBack: return t * t * ((back + 1) * t - back);
    case Easing::OutBack: { const float u = t - 1; return u * u * ((back + 1) * u + back) + 1; }
    case Easing::OutElastic:
        return std::pow(2.f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    case Easing::OutBounce: return outBounce(t);
    }
    return t;
}

Easing easingFromName(const char* name) {
    static const struct { const char* name; Easing e; } table[] = {
        {"linear", Easing::Linear},       {"inQuad", Easing::InQuad},
        {"outQuad", Easing::OutQuad},     {"inOutQuad", Easing::InOutQuad},
        {"inCubic", Easing::InCubic},     {"outCubic", Easing::OutCubic},
        {"inOutCubic", Easing::InOutCubic}, {"inExpo", Easing::InExpo},
        {"outExpo", Easing::OutExpo},     {"inOutExpo", Easing::InOutExpo},
        {"inBack", Easing::InBack},       {"outBack", Easing::OutBack},
        {"outElastic", Easing::OutElastic}, {"outBounce", Easing::OutBounce},
    };
    // strcmp must not be given null, so this check comes before the search.
    if (!name) return Easing::Linear;
    for (const auto& row : table)
        if (std::strcmp(row.name, name) == 0) return row.e;
    return Easing::Linear;
}

}  // namespace pf
