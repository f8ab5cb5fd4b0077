#pragma once
// The façade over the header, its clock and moves bar, and the lives box. Created once by the
// level details page and kept in AppState.hud for the rest of the run:
//
//   if (!AppState.hud) AppState.hud = Hud::Init(); else AppState.hud->ClearLevelAssets();
//   AppState.hud->InitTimerDuration(60); ->InitLevelSteps(20);  // details page
//   ->SetLevelText("12"); ->SetLevelDataPos(x); ->ActivateTimer(); ->OnEnterScene();  // play
//   ->SetLevelSteps(-1);                                        // after each move
//   ->SetLevelSteps(5, newLimit); ->UpdateTimerDuration(30);    // bought moves, time
//   ->DeactivateTimer(); ->OnExitScene();                       // level over
//   ->StartLivesTimer(); ->ShowLivesView(true);
// The clock calls AppState.currentScene's timerEnd() at 0; Pause()/Resume() follow the game.
#include <memory>
#include <optional>
#include <string>

#include "play/header.h"
#include "play/heartBox.h"

class Hud {
public:
    // Builds the header and the lives box (at maxContentX - 24, sceneY + 12).
    static std::shared_ptr<Hud> Init();

    Header header;
    HeartBoxPtr heartBox;

    void Show(bool flag) { header.Show(flag); }
    void OnEnterScene() { Show(true); }
    void OnExitScene() { Show(false); }
    void Pause() { header.Pause(); }
    void Resume() { header.Resume(); }
    void InitTimerDuration(int seconds) { header.InitTimerDuration(seconds); }
    void UpdateTimerDuration(int seconds) { header.UpdateTimerDuration(seconds); }
    void ActivateTimer() { header.ActivateTimer(); }
    void DeactivateTimer() { header.DeactivateTimer(); }
    int GetTime() const { return header.GetTime(); }
    void SetLevelText(const std::string& text) { header.SetLevelText(text); }
    void SetLevelDataPos(std::optional<float> x) { header.SetLevelDataPos(x); }
    void InitLevelSteps(int limit) { header.InitLevelSteps(limit); }
    void SetLevelSteps(double delta, std::optional<double> newLimit = std::nullopt, bool immediate = false) {
        header.SetLevelSteps(delta, newLimit, immediate);
    }
    void ClearLevelAssets() { header.ClearLevelAssets(); }
    void ShowLivesView(bool flag);
    void StartLivesTimer();
};
