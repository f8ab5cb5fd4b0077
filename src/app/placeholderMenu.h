#pragma once
#include "platform/Runtime.h"

// Until the real main menu is registered, "menu" is a plain stand-in (the page background and
// the game's name) that still completes start-up with initData on its first visit.
void registerPlaceholderMenu(pf::Runtime& rt);
