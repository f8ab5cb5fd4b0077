#pragma once
// The mm:ss countdown of a timed level, inside the header. Gold while more than 10 s are left,
// red from 10 s. The header owns the one-second timer (Header::ActivateTimer); the clock only
// counts and draws.
//
//   auto c = Clock::New(panel, 0, 36);
//   c->SetDuration(60);   // 01:00
//   c->updateTime();      // 00:59; "timer" sounds from 10 s; at 0 the current scene's timerEnd()
#include <memory>
#include <string>

#include "platform/BitmapText.h"
#include "platform/Display.h"

class Clock {
public:
    // A clock of `seconds` in `parent`, its three texts `spacing` units apart.
    static std::shared_ptr<Clock> New(pf::Group* parent, int seconds, float spacing = 36);

    int duration = 0;  // whole seconds left
    pf::GroupPtr object;  // centred on its position; holds the three texts
    std::shared_ptr<pf::BitmapText> minuteField, sep2, secondField;

    void SetDuration(int seconds);
    void updateDuration(int seconds) { SetDuration(duration + seconds); }
    // One second off: sounds "timer" at 10 s or less, and calls the current scene's timerEnd()
    // when it reaches exactly 0.
    void updateTime();

    // The font the display rule picks: "FONT4" above 10 s, "FONT3" at 10 or less.
    static std::string fontFor(int seconds);
    // "%02i:%02i" of whole minutes and seconds.
    static std::string format(int seconds);
    const std::string& font() const { return m_font; }
    std::string shownText() const;

private:
    void redraw();
    void rebuildTexts();
    void layout();
    float m_spacing = 36;
    std::string m_font;
};
using ClockPtr = std::shared_ptr<Clock>;
