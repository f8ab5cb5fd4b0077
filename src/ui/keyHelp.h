#pragma once
// The key help: a panel over every page listing the keys of the board and of the pages, opened
// and closed with F1 or "?". While it is up it keeps every key and touch to itself (any other
// key, or a click, closes it) and play stands still.
//
//   if (keyHelp::onKey(e)) return true;  // first of the game's key handlers
#include <memory>

#include "platform/Display.h"
#include "platform/Touch.h"

namespace keyHelp {

// True when the key was the help's: F1 or "?" open or close it, and while it is up it takes
// every key, closing on Escape, Enter or Space.
bool onKey(const pf::KeyEvent& e);

void show();
void hide();
bool isOpen();
// The panel while it is up (for tests and dumps).
std::shared_ptr<pf::Group> panel();

}  // namespace keyHelp
