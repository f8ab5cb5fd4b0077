#pragma once
// The level details page "LevelDetailsPage": the level's number and goals, the header made
// ready for it, the lives box and the rank bar (crediting a pending boost bonus). Touching the
// goals panel plays the level when a life is left, else offers a life refill. The refill popup,
// its purchase and the review request are shared with the level end page.
#include <functional>
#include <memory>
#include <optional>

#include "levels/LevelBuilder.h"
#include "platform/BitmapText.h"
#include "platform/Runtime.h"
#include "play/scoreBar.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

// The product that fills the lives to the cap.
inline constexpr const char* kLifeRefillProduct = "puzfilllife";

namespace levelFlow {

// The life refill popup ("Out of Lives!"). OK and Cancel both close it and call `answered`;
// OK then buys the refill and calls `filled` once the lives are full. Logs "Purchase Load".
pf::GroupPtr offerLifeRefill(std::function<void()> answered, std::function<void()> filled);
// Buys the refill through gameStore.purchase, which fills the lives; `done` learns whether
// they were filled.
void purchaseLifeRefill(std::function<void(bool filled)> done);

// The store review alert ("Like this game?"): the answer (1 Agree, 2 Delay, 3 Decline) goes
// into AppState.askReviewResponse and is logged; Agree opens the rating page (with
// `markExternal`, as an outside action). `closed` runs after any answer, also a dismissal.
void showReviewRequest(bool markExternal, std::function<void()> closed = {});
// Whether the stored answer still allows asking (None or Delay).
bool reviewAnswerOpen();

// The back and play exits of the level pages: lives box out, rank bar to its hidden place.
void hideLivesAndRankBar(const ScoreBarPtr& bar, GameScene& scene);
// Clears AppState.activitiesPlayedInSession once it has reached 7.
void settleActivities();

}  // namespace levelFlow

class LevelDetailsPage : public GameScene {
public:
    static constexpr double kRankBarDelayMs = 250;
    static constexpr double kPanelTouchDelayMs = 700;
    static constexpr double kReviewDelayMs = 100;

    // The review request of this page: play count above 1 and a multiple of
    // consts.askReviewAfterPlayNum, and no final answer stored.
    static bool reviewDue(int playCount, int storedAnswer);

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    bool hasBackButtonClick() const override { return true; }
    // The back key comes here directly; the back button after its loading text.
    void onBackButtonClick() override;
    std::optional<pf::Json> dumpState() const override;

    std::optional<LevelRecord> level;
    bool leaving = false;       // play or back has started
    bool popupShowing = false;  // the life refill popup is up
    bool panelActive = false;   // the goals panel takes touches (700 ms after building)
    ScoreBarPtr sBar;
    std::shared_ptr<pf::BitmapText> title;
    pf::GroupPtr panel;
    std::shared_ptr<pf::Image> panelBG;
    int goalRows = 0;
    ButtonPtr backButton;

    // A touch on the goals panel.
    void requestPlay();
    void onBackButton();

private:
    void buildGoals();
    void addGoalRow(const std::string& text);
    void leaveForPlay();
    void backOut();
};

// Registers "LevelDetailsPage" with the scene manager.
void registerLevelDetailsPage(pf::Runtime& rt);
