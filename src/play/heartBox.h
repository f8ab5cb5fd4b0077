#pragma once
// The lives box at the top right: the lives on a heart and either "FULL" or the time to the
// next life. A stage-level group that lives for the whole run; its one-second regrowth timer
// runs through every scene and is in no scene's lists. It takes no touches.
//
//   auto box = HeartBox::New(AppState.maxContentX - 24, AppState.sceneY + 12);
//   box->startTimer();   // ticks at once, then every second until the lives reach the cap
//   box->show(true);
#include <memory>

#include "platform/BitmapText.h"
#include "platform/Display.h"
#include "platform/Timers.h"

class HeartBox : public pf::Group {
public:
    // A box whose right edge is at `right` and top at `top`; inserted into the stage.
    static std::shared_ptr<HeartBox> New(float right, float top);

    std::shared_ptr<pf::Image> timerBG, lifeBG, lifebrokenBG;
    std::shared_ptr<pf::BitmapText> livesText, minuteField, sep, secondField, fullText;
    pf::TimerId timerId;
    float x0 = 0, y0 = 0;  // shown position (the box's centre)

    // One second of regrowth, then the view for the new lives.
    void tick();
    // Starts the countdown unless it runs, and shows the countdown view.
    void startTimer();
    void stopTimer();
    bool timerRunning() const;
    // Slides in from the right (true) or out to the right (false, only when shown).
    void show(bool flag);

    // Full view when lives are at the cap, else the countdown view.
    void applyViewRule();
    void showFullView(bool full);
    bool isFullView() const;
    ~HeartBox() override;

private:
    void writeCountdown();
    void layoutCountdown();
};
using HeartBoxPtr = std::shared_ptr<HeartBox>;
