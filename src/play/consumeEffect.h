#pragma once
// The burst where candies leave the board: a few sparks behind each candy and, when the
// removal scored, its points floating up from the first candy.
#include <memory>
#include <optional>
#include <vector>

#include "platform/Display.h"
#include "ui/GameScene.h"

namespace consumeEffect {

// Sparks made for one candy: a whole number from kMinSparks to kMaxSparks.
constexpr int kMinSparks = 3;
constexpr int kMaxSparks = 5;

// points: the removed candies (each with a position, a width and a parent group); value: the
// removal's points, when it scored. The animations are the scene's (none without a scene: the
// burst shows on the scene it belongs to). Gives the floating text, when there is one.
std::shared_ptr<pf::BitmapText> New(const std::vector<pf::DisplayPtr>& points, std::optional<int> value,
                                    GameScene* scene);

}  // namespace consumeEffect
