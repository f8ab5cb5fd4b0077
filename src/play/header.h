#pragma once
// The in-game header: back button, level panel with the level text, the clock of a timed level
// and the moves bar of a level with a move limit. A stage-level group (above every scene) that
// lives for the whole run; its one-second clock timer is in no scene's lists.
//
// Reached through AppState.hud (see play/hud.h); the pieces:
//   AppState.hud->header.SetLevelText("12"); .SetLevelDataPos(x); .Show(true);
//   .InitTimerDuration(60); .ActivateTimer(); .GetTime();
//   .levelStepsView is the moves bar (a ColorBar), .timer the clock.
#include <memory>
#include <optional>
#include <string>

#include "platform/BitmapText.h"
#include "platform/Display.h"
#include "platform/Timers.h"
#include "play/clock.h"
#include "play/colorBar.h"
#include "ui/ui.h"

class Header {
public:
    // Builds the header hidden above the top edge.
    void Init();

    pf::GroupPtr display;
    ButtonPtr backButton;
    pf::GroupPtr levelComp;
    std::shared_ptr<pf::Image> bg;
    std::shared_ptr<pf::BitmapText> levelText;
    ClockPtr timer;
    ColorBarPtr levelStepsView;
    pf::TimerId timerId;
    float y0 = 0, yHide = 0;
    float stepsRestY = 0;  // the moves bar's place below a visible clock

    // true: slide down into view; false: slide up out of view (only when shown).
    void Show(bool flag);
    void SetLevelText(const std::string& text);
    void SetLevelDataPos(std::optional<float> x);

    void InitTimerDuration(int seconds);
    void UpdateTimerDuration(int seconds);
    void ActivateTimer();
    void DeactivateTimer();
    void Pause();
    void Resume();
    int GetTime() const { return timer ? timer->duration : 0; }
    bool timerRunning() const;

    void InitLevelSteps(int limit);
    void SetLevelSteps(double delta, std::optional<double> newLimit = std::nullopt, bool immediate = false);
    void ClearLevelAssets();

    ~Header();

private:
    void onBack();
    void placeLevelItems();
};
