// The runtime's input: window events turned into touches and keys, touch capture, and the
// dispatch of touches down the display tree, then to the global touch listeners.
#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "platform/Guard.h"
#include "platform/Links.h"
#include "platform/Renderer.h"
#include "platform/Runtime.h"

namespace pf {

namespace {

// Fixed names come first, then the keypad digits, then "question". The rest take SDL's own key
// name with its blanks dropped and lower-cased, so "Left Shift" becomes "leftshift". A key SDL has
// no name for gives an empty string.
std::string keyNameOf(SDL_Scancode sc, SDL_Keycode key, bool shift) {
    switch (sc) {
    // Escape and the system back key share one name, and injectKey quits on its release when no
    // listener handles it.
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: return "back";
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return "enter";
    case SDL_SCANCODE_SPACE: return "space";
    case SDL_SCANCODE_TAB: return "tab";
    case SDL_SCANCODE_UP: return "up";
    case SDL_SCANCODE_DOWN: return "down";
    case SDL_SCANCODE_LEFT: return "left";
    case SDL_SCANCODE_RIGHT: return "right";
    default: break;
    }
    // The keypad's digits are the same numbers to the game as the row above the letters.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return std::string(1, char('1' + (sc - SDL_SCANCODE_KP_1)));
    // SDL numbers keypad 0 after keypad 9, so the range that starts at keypad 1 does not cover it.
    if (sc == SDL_SCANCODE_KP_0) return "0";
    // "?" is Shift+/ on most layouts; layouts with a key of its own send that key code.
    if (key == SDLK_QUESTION || (key == SDLK_SLASH && shift)) return "question";
    std::string name;
    for (const char* c = SDL_GetKeyName(key); *c; ++c)
        if (*c != ' ') name += char(std::tolower(static_cast<unsigned char>(*c)));
    return name;
}

// Objects under a point, topmost first.
void collectHits(const Group& g, Vec2 p, std::vector<DisplayPtr>& out) {
    const auto& kids = g.children();
    // Later children lie above earlier ones, so walking backwards puts the topmost hit first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        const DisplayPtr& c = *it;
        if (!c->isAlive()) continue;
        // Skipping a hidden or fully transparent group skips everything inside it too, unless its
        // isHitTestable is set.
        if ((!c->isVisible || c->alpha <= 0) && !c->isHitTestable) continue;
        if (auto* sub = dynamic_cast<const Group*>(c.get())) {
            // The clip is in the group's own coordinates, so the point is converted before the
            // test. A point outside it rules out the whole subtree, even children that reach
            // beyond the clip.
            if (sub->hasClip() && !sub->clip().contains(sub->contentToLocal(p).x, sub->contentToLocal(p).y)) continue;
            // A group is not added as a hit itself; callers reach it by climbing the parents of
            // the objects found inside it.
            collectHits(*sub, p, out);
        } else if (c->hitTest(p)) {
            out.push_back(c);
        }
    }
}

}  // namespace

void Runtime::pumpEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handleSdlEvent(ev);
}

void Runtime::handleSdlEvent(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_QUIT: quit(m_status); break;
    case SDL_WINDOWEVENT: handleWindowEvent(ev.window.event); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: handleMouseEvent(ev); break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: handleFingerEvent(ev); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: handleKeyEvent(ev); break;
    default: break;
    }
}

// Without a renderer there is no letterbox to undo, and window coordinates pass through unchanged.
Vec2 Runtime::windowToContent(float wx, float wy) const {
    return m_renderer ? m_renderer->windowToContent(wx, wy) : Vec2{wx, wy};
}

void Runtime::handleWindowEvent(int event) {
    switch (event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // injectSystem updates m_focused, so a repeated notice from the window system does not
        // reach the listeners twice.
        if (m_focused) injectSystem(SystemEvent::FocusLost);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!m_focused) injectSystem(SystemEvent::FocusGained);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        // Minimizing and hiding both lead here; the flag lets one Suspend through until a Resume
        // clears it.
        if (!m_suspended) injectSystem(SystemEvent::Suspend);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        if (m_suspended) injectSystem(SystemEvent::Resume);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // The last known position is sent with inside false. That also clears m_pointer, so a
        // second leave in a row sends nothing.
        if (m_pointer) injectPointer(m_pointer->x, m_pointer->y, false);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // What another window left on this one is painted over in full. Frozen frames are
        // not stepped, so that happens here.
        if (m_renderer) m_renderer->invalidate();
        m_frameRequested = true;
        if (isFrozen()) repaint();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // A new size or a fullscreen switch moves the letterbox: the old frame, drawn for the
        // old size, must not stay up until something in the game changes.
        noteWindowPlace();
        if (m_renderer) {
            m_renderer->setView(m_metrics);
            // The choice between plain and @2x pictures reads the renderer's letterbox scale, so
            // it follows setView.
            matchSheetsToScale();
        }
        repaint();
        break;
    case SDL_WINDOWEVENT_MOVED: noteWindowPlace(); break;
    default: break;
    }
}

// The left button is the mouse's touch; touch screens' emulated mouse events are left to the
// finger events they copy.
void Runtime::handleMouseEvent(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN: {
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        m_mouseDown = true;
        const Vec2 p = windowToContent(float(ev.button.x), float(ev.button.y));
        injectTouch(TouchPhase::Began, p.x, p.y, 0);
        break;
    }
    case SDL_MOUSEMOTION: {
        if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
        const Vec2 p = windowToContent(float(ev.motion.x), float(ev.motion.y));
        // While the button is held, motion belongs to the touch and the pointer listeners hear
        // nothing; hovering resumes at the release.
        if (m_mouseDown)
            injectTouch(TouchPhase::Moved, p.x, p.y, 0);
        else
            injectPointer(p.x, p.y);
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        // A release whose press was not taken here is dropped, so no touch ends that never began.
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !m_mouseDown) break;
        m_mouseDown = false;
        const Vec2 p = windowToContent(float(ev.button.x), float(ev.button.y));
        injectTouch(TouchPhase::Ended, p.x, p.y, 0);
        // The pointer rests where the button came up: what lies there is hovered now.
        injectPointer(p.x, p.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
        int mx = 0, my = 0;
        // The position is asked of SDL's mouse state rather than taken from the wheel event.
        SDL_GetMouseState(&mx, &my);
        const Vec2 p = windowToContent(float(mx), float(my));
        // A flipped wheel reports the opposite sign; negating it gives listeners the same meaning
        // for either setting.
        const float dy = float(ev.wheel.y) * (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f);
        // A purely sideways scroll has no vertical part and is dropped.
        if (dy != 0) injectWheel(p.x, p.y, dy);
        break;
    }
    default: break;
    }
}

void Runtime::handleFingerEvent(const SDL_Event& ev) {
    int ww = m_def.windowW, wh = m_def.windowH;
    // SDL gives finger positions as fractions of the window, so they are scaled by its current
    // size first: 0.5 across an 800 wide window is 400. The size from the definition stands in
    // when there is no window.
    if (m_renderer && m_renderer->window()) SDL_GetWindowSize(m_renderer->window(), &ww, &wh);
    const Vec2 p = windowToContent(ev.tfinger.x * float(ww), ev.tfinger.y * float(wh));
    const TouchPhase ph = ev.type == SDL_FINGERDOWN   ? TouchPhase::Began
                          : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                    : TouchPhase::Moved;
    // Finger ids start above the mouse's 0.
    injectTouch(ph, p.x, p.y, int64_t(ev.tfinger.fingerId) + 1);
}

void Runtime::handleKeyEvent(const SDL_Event& ev) {
    const bool down = ev.type == SDL_KEYDOWN;
    const bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
    const bool shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
    const std::string name = keyNameOf(ev.key.keysym.scancode, ev.key.keysym.sym, shift);
    // The window's own keys (F11, Alt+Enter) toggle fullscreen and go no further: Alt+Enter
    // must not also press a dialog's default button, on its release either.
    if (down && (name == "f11" || (alt && name == "enter"))) {
        // Holding the key repeats the press; the repeats are swallowed but toggle nothing.
        if (!ev.key.repeat) toggleFullscreen();
        // The scancode is remembered rather than the name and modifiers, so the release is still
        // recognised when Alt is let go before Enter.
        m_windowKeys.insert(int(ev.key.keysym.scancode));
        return;
    }
    // Ctrl+Q ends the game as a desktop game ends, the same way as closing its window.
    if (down && name == "q" && (ev.key.keysym.mod & KMOD_CTRL) && !alt && !shift) {
        if (!ev.key.repeat) quit(m_status);
        m_windowKeys.insert(int(ev.key.keysym.scancode));
        return;
    }
    // Erasing while testing consumes exactly one release, so the key's next ordinary press and
    // release reach the game.
    if (!down && m_windowKeys.erase(int(ev.key.keysym.scancode))) return;
    if (down && ev.key.repeat) return;
    KeyEvent e;
    e.keyName = name;
    e.phase = down ? KeyPhase::Down : KeyPhase::Up;
    e.alt = alt;
    e.shift = shift;
    e.ctrl = (ev.key.keysym.mod & KMOD_CTRL) != 0;
    injectKey(e);
}

// Captures one touch for an object, so dispatchTouch sends it there wherever the point moves. The
// weak pointer does not keep the object alive, a second call for the same touch replaces the
// first, and null lets go.
void Runtime::setFocus(DisplayObject* obj, int64_t touchId) {
    if (!obj) {
        m_focus.erase(touchId);
        return;
    }
    m_focus[touchId] = obj->weak_from_this();
}

// A dead object reads as no focus, but its entry stays until dispatchTouch, releaseFocus or the
// end of the touch removes it.
DisplayObject* Runtime::focus(int64_t touchId) const {
    auto it = m_focus.find(touchId);
    if (it == m_focus.end()) return nullptr;
    auto p = it->second.lock();
    return p && p->isAlive() ? p.get() : nullptr;
}

// One object may hold several touches, so every entry is checked; entries whose object is already
// gone are cleared on the way.
void Runtime::releaseFocus(const DisplayObject* obj) {
    std::erase_if(m_focus, [&](const auto& kv) {
        auto p = kv.second.lock();
        return !p || p.get() == obj;
    });
}

ListenerId Runtime::addPointerListener(std::function<void(const PointerEvent&)> fn) {
    m_pointerListeners.items.emplace_back(m_nextListener, std::move(fn));
    // Touch watchers draw on the same counter, so an id given out here is not repeated in their
    // list.
    return m_nextListener++;
}
void Runtime::removePointerListener(ListenerId id) { m_pointerListeners.remove(id); }

ListenerId Runtime::addTouchWatcher(std::function<void(const TouchEvent&)> fn) {
    m_touchWatchers.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeTouchWatcher(ListenerId id) { m_touchWatchers.remove(id); }

// Finds the nearest object with a touch listener without calling it. Captured touches are not
// considered, and a listener found here may still decline the real touch and let it go further.
DisplayPtr Runtime::touchTargetAt(Vec2 p) const {
    std::vector<DisplayPtr> hits;
    collectHits(*m_root, p, hits);
    // The same walk as a touch: each hit, then the groups holding it.
    for (const auto& h : hits) {
        for (DisplayObject* o = h.get(); o; o = o->parent()) {
            if (!o->isAlive()) break;
            if (o->hasTouchListener()) return o->shared_from_this();
        }
    }
    return nullptr;
}

void Runtime::setCursor(Cursor c) {
    if (c == m_cursor) return;
    // The choice is recorded even when there is no window to show it on.
    m_cursor = c;
    if (m_def.headless || !m_renderer || !m_renderer->window()) return;
    if (c == Cursor::Hand) {
        // The hand cursor is made once and kept for later switches; if SDL cannot make it, the
        // present cursor stays.
        if (!m_handCursor) m_handCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
        if (m_handCursor) SDL_SetCursor(m_handCursor);
    } else {
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
}

void Runtime::injectPointer(float x, float y, bool inside) {
    if (inside) m_pointer = Vec2{x, y};
    else m_pointer.reset();
    PointerEvent e;
    e.x = x;
    e.y = y;
    e.inside = inside;
    e.time = m_now;
    // A listener may remove another while the loop runs; checking the id before each call keeps a
    // removed one from being called.
    for (auto& [id, fn] : m_pointerListeners.snapshot())
        if (m_pointerListeners.has(id)) runGuarded([&e, &listener = fn] { listener(e); });
}

void Runtime::injectTouch(TouchPhase phase, float x, float y, int64_t id) {
    m_frameRequested = true;
    // With multitouch off, the first touch keeps out the others until it ends. If the mouse (id 0)
    // is down, a finger with id 1 is turned away here and gets no start entry.
    if (!m_multitouch && phase == TouchPhase::Began) {
        for (const auto& [other, start] : m_touchStart)
            if (other != id) return;
    }
    // A touch turned away at its start has no entry, so its moves and its end are dropped as well.
    if (!m_multitouch && phase != TouchPhase::Began && !m_touchStart.count(id)) return;
    if (phase == TouchPhase::Began) m_touchStart[id] = {x, y};
    TouchEvent e;
    e.phase = phase;
    e.x = x;
    e.y = y;
    e.id = id;
    e.time = m_now;
    auto it = m_touchStart.find(id);
    // A touch with no recorded start reports its present position as the start, which makes its
    // travel zero.
    e.xStart = it != m_touchStart.end() ? it->second.first : x;
    e.yStart = it != m_touchStart.end() ? it->second.second : y;
    // Watchers run before the dispatch and return nothing, so they see touches that an object
    // later handles but cannot stop them.
    for (auto& [wid, fn] : m_touchWatchers.snapshot())
        if (m_touchWatchers.has(wid)) runGuarded([&e, &watcher = fn] { watcher(e); });
    dispatchTouch(e);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // Start and capture are forgotten after the dispatch, because the final event still needs
        // both.
        m_touchStart.erase(id);
        m_focus.erase(id);
    }
}

void Runtime::dispatchTouch(const TouchEvent& e) {
    TouchEvent ev = e;
    // A captured touch skips the hit test, and its holder's answer is ignored: nothing else gets
    // the event, not even the global listeners.
    if (auto it = m_focus.find(e.id); it != m_focus.end()) {
        auto obj = it->second.lock();
        if (obj && obj->isAlive()) {
            ev.target = obj.get();
            runGuarded([&] { obj->dispatchTouch(ev); });
            return;
        }
        // The holder is gone, so the touch falls back to whatever lies under the point.
        m_focus.erase(it);
    }
    std::vector<DisplayPtr> hits;
    collectHits(*m_root, {e.x, e.y}, hits);
    // Each hit object, then the groups holding it, bottom-most last; every object once.
    std::vector<DisplayPtr> candidates;
    // With A above B in group G, the order is A, G, the groups around G, then B. A listener on G
    // is therefore asked before B.
    for (const auto& h : hits) {
        for (DisplayObject* o = h.get(); o; o = o->parent()) {
            auto sp = o->weak_from_this().lock();
            if (!sp) break;
            // The groups above an object already listed were added along with it, so the climb can
            // stop.
            if (std::find(candidates.begin(), candidates.end(), sp) != candidates.end()) break;
            candidates.push_back(sp);
        }
    }
    for (const auto& c : candidates) {
        // Checked at its turn, since a handler called earlier in this loop may have removed the
        // object or its listener.
        if (!c->isAlive() || !c->hasTouchListener()) continue;
        ev.target = c.get();
        // Starting from true means a listener that fails before giving an answer still stops the
        // touch from passing to objects beneath.
        bool handled = true;
        runGuarded([&] { handled = c->dispatchTouch(ev); });
        if (handled) return;
    }
    ev.target = nullptr;
    for (auto& [id, fn] : m_globalTouch.snapshot()) {
        if (!m_globalTouch.has(id)) continue;
        bool handled = true;
        runGuarded([&, &f = fn] { handled = f(ev); });
        if (handled) return;
    }
}

void Runtime::injectKey(const std::string& keyName, KeyPhase phase, bool alt) {
    m_frameRequested = true;
    KeyEvent e;
    e.keyName = keyName;
    e.phase = phase;
    e.alt = alt;
    injectKey(e);
}

void Runtime::injectKey(const KeyEvent& e) {
    // Keys start from the opposite default to touches: a listener that gives no answer leaves the
    // key to the next one.
    bool handled = false;
    for (auto& [id, fn] : m_keys.snapshot()) {
        if (!m_keys.has(id)) continue;
        runGuarded([&, &f = fn] { handled = f(e); });
        // Leaves only the loop, as the back check below still has to see the result.
        if (handled) break;
    }
    // The system's own back action ends the app, as on a phone.
    if (!handled && e.keyName == "back" && e.phase == KeyPhase::Up) quit(m_status);
}

void Runtime::injectWheel(float x, float y, float dy) {
    m_frameRequested = true;
    WheelEvent e;
    e.x = x;
    e.y = y;
    e.dy = dy;
    e.time = m_now;
    for (auto& [id, fn] : m_wheel.snapshot()) {
        if (!m_wheel.has(id)) continue;
        bool handled = false;
        runGuarded([&, &f = fn] { handled = f(e); });
        if (handled) return;
    }
}

void Runtime::injectSystem(SystemEvent e) {
    m_frameRequested = true;
    // The flags change before the listeners run, so a listener that asks the runtime sees the new
    // state. Suspension and focus are kept apart: resuming without focus still does not count as
    // being in front.
    if (e == SystemEvent::Suspend) m_suspended = true;
    if (e == SystemEvent::Resume) m_suspended = false;
    if (e == SystemEvent::FocusLost) m_focused = false;
    if (e == SystemEvent::FocusGained) m_focused = true;
    // A game in the background must not keep the player's screen from sleeping.
    screenInFront(m_focused && !m_suspended);
    for (auto& [id, fn] : m_system_l.snapshot())
        if (m_system_l.has(id)) runGuarded([&, &f = fn] { f(e); });
}

}  // namespace pf
