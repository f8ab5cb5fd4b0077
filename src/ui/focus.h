#pragma once
// Keys for pages and popups. One router per runtime hears every key the platform dialogs leave:
// while a modal layer (a message box, a popup) is open the keys stay with it; otherwise the
// scene on top may take them first (GameScene::onKeyboard), then the modal boxes' own keys run.
#include "platform/Display.h"
#include "platform/Touch.h"

namespace ui {

// Puts the router on the current runtime, once per runtime; harmless to call again.
void installKeyRouter();

// Keeps the keyboard inside `layer` while it is alive: the scene beneath hears no keys.
void holdFocus(const pf::DisplayPtr& layer);
// True while some layer holds the keyboard.
bool focusHeld();

// The router's decision for one key; the runtime's listener calls it.
bool routeKey(const pf::KeyEvent& e);

}  // namespace ui
