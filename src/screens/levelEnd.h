#pragma once
// The level end page "levelEnd", shown after every level: the outcome, a life taken for a
// failure, the result recorded and its coins credited on the rank bar, the new-record panel,
// and the ways on: Next (won), the Facebook share (won), Again (failed or left), back.
#include <functional>
#include <memory>
#include <optional>

#include "platform/BitmapText.h"
#include "platform/Runtime.h"
#include "play/scoreBar.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

// What the page learns of the level just played. It is read from the game scene, which is
// still the current scene while this page is built; entering the page with a LevelOutcome as
// the scene parameter gives it directly.
struct LevelOutcome {
    bool won = false;
    int64_t score = 0;
    bool moved = false;                // at least one move was made
    std::optional<int> steps;          // moves left, with a move limit
    std::optional<int> stepsLimit;     // raised by bought moves
    std::optional<int> maxTimeLimit;   // seconds
    int timeBought = 0;                // seconds added by purchases during play
    int queueNum = 0;                  // candies left in the queue
};

// The share flow of the page, installed by the Facebook module: it posts about `score` and
// credits its bonus on `bar` through the page; `posted` runs on a confirmed post.
using LevelEndShare = std::function<void(GameScene& page, const ScoreBarPtr& bar, int64_t score,
                                         std::function<void()> posted)>;
LevelEndShare& levelEndShare();

class LevelEnd : public GameScene {
public:
    // Delays before the buttons come, ms.
    static constexpr double kButtonsDelayMs = 2000;
    static constexpr double kButtonsDelayRecordMs = 3500;
    static constexpr double kButtonsDelayFailMs = 800;
    static constexpr double kCreditDelayMs = 500;
    static constexpr double kGameEndMessageMs = 4000;
    static constexpr int kSparkles = 30;

    // The review request of this page: play count at least consts.askReviewAfterPlayNum, the
    // levels started this session one past a multiple of it, and no final answer stored.
    static bool reviewDue(int playCount, int activities, int storedAnswer);
    // The outcome as the current game scene tells it; nothing when no game scene is current.
    static std::optional<LevelOutcome> readGameScene();

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    void exit() override;
    bool hasBackButtonClick() const override { return true; }
    void onBackButtonClick() override;
    bool hasUpdateScoreComplete() const override { return true; }
    void OnUpdateScoreComplete() override {}
    std::optional<pf::Json> dumpState() const override;

    LevelOutcome outcome;
    std::string titleKey;
    bool leaving = false;
    bool shared = false;
    bool lifeTaken = false;
    bool newRecord = false;
    int64_t gain = 0;
    double buttonsDelay = kButtonsDelayMs;
    // Set while the refill popup or the end-of-game message is up; kept across visits.
    static bool popupShowing;

    ScoreBarPtr sBar;
    pf::GroupPtr titlePanel, recordPanel, buttons, sparkles;
    ButtonPtr nextButton, shareButton, againButton;
    std::shared_ptr<pf::BitmapText> bonusText;
    pf::GroupPtr gameEndBox;

    void onNext();
    void onAgain();
    void onShare();

private:
    void addSparkles();
    void showRecordPanel();
    void showButtons();
    void advance();
    void showGameEnd();
    void hideAll();
    void retry();
    bool m_nextRequested = false;
};

// Registers "levelEnd" with the scene manager.
void registerLevelEnd(pf::Runtime& rt);
