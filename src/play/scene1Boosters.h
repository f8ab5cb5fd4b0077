#pragma once
// The pieces of the game scene's boosters and limit offers that need no scene: the four
// purchase offers and the choice of candies of the add-candy popup. The actions themselves are
// Scene1 members (scene1Boosters.cpp).
#include <functional>
#include <vector>

#include "platform/Display.h"
#include "platform/Random.h"

namespace scene1Boosters {

enum class Offer { RemoveCandy, AddCandy, MoreTime, MoreMoves };

// Size of the add-candy popup's picture, content units.
constexpr float kPopupWidth = 640;
constexpr float kPopupHeight = 256;
// The popup's candies sit this far below its centre, at this scale.
constexpr float kCandyY = 24;
constexpr float kCandyScale = 0.8f;
// At most this many kinds are offered.
constexpr int kMaxKinds = 4;

// The purchase popup of an offer on the content centre, with its Buy and No Thanks buttons;
// logs "Purchase Load". Each callback runs after the popup has closed.
pf::GroupPtr openOffer(Offer offer, std::function<void()> onOk, std::function<void()> onCancel);

// min(4, kinds) different kinds from 1 to `kinds`, in the random order they are shown.
std::vector<int> pickPopupKinds(pf::Random& rng, int kinds);
// x of the i-th of k candies (from 1), relative to the popup's centre.
float popupCandyX(int i, int k);

}  // namespace scene1Boosters
