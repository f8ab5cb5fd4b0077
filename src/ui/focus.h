#pragma once
// Keys and the pointer for pages and popups.
//
// One router per runtime hears every key the platform dialogs leave: while a modal layer (a
// message box, a popup) is open the keys stay with it; otherwise the scene on top may take
// them first (GameScene::onKeyboard); then the focus ring moves (Tab, Shift+Tab, arrows) and
// presses (Enter, Space); then the modal boxes' own keys run.
//
// The ring stops on whatever a tap would reach: buttons and check boxes (registered by their
// constructors) and the objects pages make focusable. It is drawn only once the keyboard is
// used and goes away at the next touch. The pointer lifts the button under it, puts a soft glow
// around any other focusable object, turns into a hand over anything focusable and, after a moment, shows the tooltip of an icon button.
#include <vector>

#include "platform/Display.h"
#include "platform/Touch.h"

namespace ui {

// Puts the router, the ring and the hover tracking on the current runtime, once per runtime.
void installKeyRouter();

// Keeps the keyboard inside `layer` while it is alive: the scene beneath hears no keys and the
// ring stays on the layer's own buttons.
void holdFocus(const pf::DisplayPtr& layer);
// True while some layer holds the keyboard.
bool focusHeld();

// The router's decision for one key; the runtime's listener calls it.
bool routeKey(const pf::KeyEvent& e);

// Lets the ring stop on `target` and the pointer show a hand over it. Enter and Space tap its
// centre, so it needs nothing more than the touch listener it has.
void makeFocusable(const pf::DisplayPtr& target);

// What the keys can reach now, in reading order: top to bottom, then left to right, of the
// focusable objects that are shown, enabled, on screen and that a tap at their centre reaches.
std::vector<pf::DisplayPtr> focusOrder();
// The object the ring is on; null while the ring is hidden.
pf::DisplayPtr focused();
// When the ring is on `from`, puts it on `to` (made focusable): an object giving way to another
// that takes its taps now, as a room toy does to its edit cross. Otherwise nothing.
void passFocus(const pf::DisplayPtr& from, const pf::DisplayPtr& to);
// The ring's drawing (on the stage above every scene and popup); null before first use.
pf::GroupPtr focusRing();
// The focusable object under the pointer, null when none.
pf::DisplayPtr hovered();
// The glow under the pointer on a focusable object that is not a button; null when none shows.
pf::GroupPtr hoverGlow();
// The tooltip on screen, null when none.
pf::GroupPtr tooltip();

// How long the pointer rests on an icon button (or the ring on it) before its tooltip shows.
constexpr double kTooltipDelayMs = 600;
// The touch id of presses made by Enter and Space; no finger or mouse uses it.
constexpr int64_t kKeyboardTouchId = -2;

}  // namespace ui
