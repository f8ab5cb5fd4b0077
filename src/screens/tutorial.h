#pragma once
// The overlay "tutorial", shown over the game scene before the very first play: a title, then
// two lessons on a 3 x 3 board of its own, the swap by swipe and the placement of the next
// queue candy, each shown by a hand (a mouse pointer on the desktop) and a line of text. It
// closes when the second lesson is solved or "skip" is pressed; the game scene starts play
// when the overlay has gone. It never becomes the current scene: the back key still reaches
// the game scene, which ends the level and leaves the tutorial unseen.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "levels/lineDrawer.h"
#include "platform/BitmapText.h"
#include "platform/Runtime.h"
#include "play/boardKeys.h"
#include "play/boardModel.h"
#include "play/keyCursor.h"
#include "ui/ui.h"

// A cell of a lesson: a candy (`Point`) or a playable cell that starts empty (`Route`).
struct TutorialCell {
    int id = 0;    // candy kind (ignored for a Route cell)
    int type = 1;  // consts.cellType.Point or .Route
    int col = 1, row = 1;
    std::optional<int> taintId;
};

// A move to show: the text key and the start and end cells (the same cell for a tap).
struct TutorialAction {
    std::string text;
    CellPos from, to;
};

struct TutorialLesson {
    std::vector<std::vector<TutorialCell>> lines;
    std::vector<int> cmp;  // refill kinds, taken from the end
    int cols = 3, rows = 3;
    // Queue slots; each also makes a board cell at its col, row, of the kind taken off the
    // end of cmp.
    std::vector<TutorialCell> queue;
    std::vector<TutorialAction> actions;
};

// The two lessons, in order.
const std::vector<TutorialLesson>& tutorialLessons();

class Tutorial : public BoardScene {
public:
    // Durations, ms.
    static constexpr double kTitleHoldMs = 3000;
    static constexpr double kFadeMs = 500;
    static constexpr double kHandMoveMs = 800;
    static constexpr double kHandRestMs = 500;
    static constexpr double kCloseMs = 500;
    static constexpr double kStepRemovalDelay = 300;
    static constexpr double kRemovalGap = 150;
    static constexpr double kFlyTime = 300;
    static constexpr double kSwapTime = 100;
    static constexpr double kShakeTime = 150;

    // Scene events.
    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    void exit() override;
    void destroy() override;
    std::optional<pf::Json> dumpState() const override;

    // The title has gone: the skip button, the queue panel and lesson 1.
    void startLessons();
    void buildLesson();
    void showAction();
    // "skip", or the last lesson solved; a second call does nothing.
    void closeTutorial();

    bool onCellTouch(CellView& cell, const pf::TouchEvent& e);
    // The lessons by keyboard, with the board's keys (tutorialKeyboard.cpp); Tab leads to Skip.
    bool onKeyboard(const pf::KeyEvent& e) override;
    BoardCursor cursor;
    KeyCursor keyCursor;

    // The lesson (from 1; 0 while the title shows) and the action shown in it (from 1).
    int currTutLevel = 0;
    std::vector<TutorialAction> actions;
    int currActionIndex = 0;
    std::shared_ptr<pf::Image> hand;
    pf::TweenId handTween{};
    pf::TimerId handTimer{};
    std::shared_ptr<pf::BitmapText> levelText;
    pf::GroupPtr title;
    bool skipped = false;
    bool levelEnded = false;
    bool actionRunning = false, actionTriggered = false;
    // The pointer and its wording are the mouse's (the desktop) rather than a finger's.
    bool mouseHints = false;

    std::unique_ptr<BoardModel> model;
    std::vector<pf::GroupPtr> layers;
    pf::Group& layer(const std::string& name) const;
    ButtonPtr skipButton;
    std::shared_ptr<pf::Text> queueNumText;
    float qx = 0, hudBaseY = 0, hudX = 0, baseX = 0, baseY = 0, maxCellWidth = 0;

    // The content point where the hand shows the current action's start and end.
    pf::Vec2 cellCentre(CellPos p) const;

private:
    void makeLayers();
    void makeQueuePanel();
    void runHand();
    void hideHand();
    bool trySwap(CellView& a, float x, float y, bool& shook);
    // What a tap on the cell does; false when it did nothing.
    bool tapCell(CellView& cell);
    bool shakePoint(const PointViewPtr& point);
    void swapPoints(CellView& a, CellView& b);
    bool placeFromQueue(CellView& c);
    void closeMove();
    void removePoints(const std::vector<CellPos>& cells);
    void advance();
    void clearLesson();

    bool m_shookThisTouch = false;
    bool m_advancePending = false;  // a solved move's lesson change is on its way
};

// Registers "tutorial" with the scene manager.
void registerTutorial(pf::Runtime& rt);
