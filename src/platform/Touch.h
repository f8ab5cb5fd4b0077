#pragma once
#include <cstdint>
#include <string>

namespace pf {

class DisplayObject;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One touch (or the mouse, as touch id 0) in content coordinates.
struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    float x = 0, y = 0;            // current point
    float xStart = 0, yStart = 0;  // where the touch began
    int64_t id = 0;                // stable for the touch's life
    double time = 0;               // ms of runtime clock
    DisplayObject* target = nullptr;  // the object receiving the event
};

// A turn of the mouse wheel over a content point (the mouse's position).
struct WheelEvent {
    float x = 0, y = 0;  // content units
    float dy = 0;        // notches, positive away from the user
    double time = 0;     // ms of runtime clock
};

// The mouse moving over the window with no button held, in content units; `inside` is false
// once it has left the window.
struct PointerEvent {
    float x = 0, y = 0;
    bool inside = true;
    double time = 0;  // ms of runtime clock
};

// The shapes of the mouse pointer.
enum class Cursor { Arrow, Hand };

enum class KeyPhase { Down, Up };

struct KeyEvent {
    // "back" (Escape or the system back key), "enter", "space", "tab", "f1".."f12", letters
    // "a".."z", digits (the keypad's too), "up", "down", "left", "right", "question" ("?",
    // Shift+/ on most layouts); other keys by their lower-case name without spaces ("pageup").
    std::string keyName;
    KeyPhase phase = KeyPhase::Down;
    bool alt = false, ctrl = false, shift = false;
};

// Operating-system lifecycle events. On a desktop, Suspend and Resume are the window being
// minimised or hidden and shown again; FocusLost and FocusGained are another window taking the
// keyboard (Alt+Tab) and giving it back: a pause, not a new session.
enum class SystemEvent { Start, Suspend, Resume, Exit, FocusLost, FocusGained };

}  // namespace pf
