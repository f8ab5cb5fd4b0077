#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Display.h"
#include "platform/Services.h"

namespace pf {

using AlertId = uint64_t;

// A native alert: a title, a message and up to three buttons.
struct AlertDef {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;        // left to right; none gives one "OK"; past 3 are dropped
    std::function<void(int index)> onComplete;  // button number from 1, or 0 when dismissed
};

// Alerts of the system, above everything the game draws and modal.
class Alerts {
public:
    virtual ~Alerts() = default;
    // Shows an alert; its answer comes once, later, through onComplete.
    virtual AlertId show(AlertDef def) = 0;
    // Closes an alert as dismissed (answer 0). Unknown or closed ids are ignored.
    virtual void cancel(AlertId id) = 0;
    // Whether any alert is up.
    virtual bool isShowing() const = 0;
};

// The shape of every platform dialog drawn in-game (alerts, store sheet, sign-in, sharing,
// leaderboards): a panel in the runtime's system layer over a dimmed screen that swallows every
// touch beneath. Enter presses `enterButton`, Escape dismisses (answer 0); Tab, Shift+Tab and the
// arrows put a ring on a button of the player's choice, which Enter and Space then press.
struct DialogDef {
    std::string title;
    std::string message;
    std::string caption;                                    // small line under the title
    std::vector<std::pair<std::string, std::string>> rows;  // a two-column table (left, right)
    std::vector<std::string> buttons;                       // left to right, at most 3
    int enterButton = 1;                                    // 0: Enter does nothing
    int primaryButton = 0;                                  // drawn highlighted (0: enterButton)
    float width = 560;                                      // content units
    std::function<void(int index)> onAnswer;                // 1-based button, 0 dismissed
};

class Dialog : public std::enable_shared_from_this<Dialog> {
public:
    // Builds the dialog on top of the runtime's system layer; the newest dialog takes the keys.
    static std::shared_ptr<Dialog> open(Runtime& rt, DialogDef def);
    ~Dialog();
    // Closes the dialog and answers once, at the start of the next frame. Later calls are ignored.
    void answer(int index);
    bool isOpen() const { return !m_answered; }
    // The whole dialog (blocker and panel), owned by the system layer; null once closed.
    GroupPtr view() const { return m_view.lock(); }
    // Content point at the middle of button `index` (from 1); for scripted touches.
    Vec2 buttonCenter(int index) const;
    const DialogDef& def() const { return m_def; }

    // Puts the dialogs' key listener on the runtime (once). Key listeners run oldest first, so
    // this must come before the game's own; the services hub does it when it binds a runtime.
    static void installKeys(Runtime& rt);
    // Handles the keys of the topmost open dialog of this runtime; true when taken.
    static bool handleKey(const KeyEvent& e);
    // The button the keys have chosen (from 1); 0 until Tab or an arrow was pressed.
    int keyFocus() const { return m_keyFocus; }
    // The topmost open dialog, or null.
    static std::shared_ptr<Dialog> top();

private:
    Dialog() = default;
    void build(Runtime& rt);
    void addButtons(Group* panel, float inner, float y);
    void touchButton(Shape& btn, int index, Color base, const TouchEvent& e);
    void hoverAt(const PointerEvent& e);
    void moveKeyFocus(int step);
    DialogDef m_def;
    RuntimeLink m_rt;
    // The display tree owns the drawing; the dialog only looks at it, so it never outlives
    // the runtime's tree.
    std::weak_ptr<Group> m_view;
    std::vector<std::weak_ptr<Shape>> m_buttons;
    std::vector<Color> m_buttonColors;
    int m_hovered = 0;  // the button under the pointer, from 1; 0 for none
    int m_pressed = 0;
    int m_keyFocus = 0;
    uint64_t m_pointerListener = 0;  // the runtime's id of the hover listener
    bool m_answered = false;
};

// Alerts drawn in-game as dialogs.
class InGameAlerts : public Alerts {
public:
    explicit InGameAlerts(Runtime& rt) : m_rt(rt) {}
    AlertId show(AlertDef def) override;
    void cancel(AlertId id) override;
    bool isShowing() const override;
    // The dialog of an open alert, or null.
    std::shared_ptr<Dialog> dialog(AlertId id) const;

private:
    using OpenMap = std::map<AlertId, std::weak_ptr<Dialog>>;
    RuntimeLink m_rt;
    // Shared with the pending answers, which may run after this object is gone.
    std::shared_ptr<OpenMap> m_open = std::make_shared<OpenMap>();
    AlertId m_next = 1;
};

// Records alerts; the test answers them.
class FakeAlerts : public Alerts {
public:
    AlertId show(AlertDef def) override;
    void cancel(AlertId id) override { answer(0, id); }
    bool isShowing() const override { return !m_open.empty(); }
    // Answers an open alert (the newest when id is 0); false when none is open.
    bool answer(int index, AlertId id = 0);
    std::vector<AlertDef> shown;  // every alert shown, in order

private:
    std::map<AlertId, std::function<void(int)>> m_open;
    AlertId m_next = 1;
};

}  // namespace pf
