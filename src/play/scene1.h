#pragma once
// The game scene "scene1": one level played on the board. Entered with the completed
// LevelRecord as the scene parameter (a LevelRecord, or a shared_ptr to one). The rules live in
// BoardModel; this scene asks it for every decision and animates what each step reports.
//
//   registerScene1(rt);
//   rt.scenes().gotoScene("scene1", {.params = level});
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "levels/LevelBuilder.h"
#include "levels/lineDrawer.h"
#include "platform/BitmapText.h"
#include "platform/Runtime.h"
#include "play/boardKeys.h"
#include "play/boardModel.h"
#include "play/colorBar.h"
#include "play/keyCursor.h"
#include "ui/ui.h"

// The board and queue geometry of a level on a screen, in content units.
struct BoardGeometry {
    double gridMaxWidth = 0, gridMaxHeight = 0, maxCellWidth = 0;
    double offX = 0, offY = 0, pointSize = 0;
    double gridWidth = 0, gridHeight = 0;
    double qx = 0, hudBaseY = 0, hudX = 0, baseX = 0, baseY = 0;
    // The centre of cell (c, r), counted from 1.
    pf::Vec2 cellCentre(int col, int row) const;
};
// From the visible area (screenW, screenH, sceneX, maxContentX) and the board size.
BoardGeometry computeBoardGeometry(double screenW, double screenH, double sceneX, double maxContentX, int cols,
                                   int rows);

class Scene1 : public BoardScene {
public:
    // Delays of the moves, ms.
    static constexpr double kFirstRemovalDelay = 1000;
    static constexpr double kStepRemovalDelay = 300;
    static constexpr double kRemovalGap = 150;
    static constexpr double kScoreDelay = 300;
    static constexpr double kFlyTime = 300;
    static constexpr double kSwapTime = 100;
    static constexpr double kEndLevelDelay = 900;

    enum class Booster { RemoveCandy, AddCandy, MoreTime, MoreMoves };

    LevelRecord data;
    std::unique_ptr<BoardModel> model;

    std::vector<std::string> layerNames;
    std::vector<pf::GroupPtr> layers;
    std::map<std::string, pf::GroupPtr> layersById;
    pf::Group& layer(const std::string& name) const { return *layersById.at(name); }

    int scoreTopForScoreBar = 0;
    BoardGeometry geo;
    float qx = 0, hudBaseY = 0, hudX = 0, baseX = 0, baseY = 0, maxCellWidth = 0;

    int queueSize = 0;
    ColorBarPtr sBar;
    pf::GroupPtr buttons;
    float buttonsX0 = 0, buttonsY0 = 0;
    std::map<Booster, ButtonPtr> boosterButtons;
    ButtonPtr removeBallsNumText, addBallsNumText;
    std::shared_ptr<pf::BitmapText> queueNumText;
    bool popupLive = false;
    // The open move or time offer, closed unanswered when the level is decided.
    std::weak_ptr<pf::Group> limitOffer;
    // The clock ran out during a move: its offer comes when the move has settled.
    bool timeOfferWaiting = false;
    int timeBought = 0;  // seconds bought during play, on top of data.maxTimeLimit
    bool removeBallAction = false;
    pf::GroupPtr addBallPopupGrp;
    bool actionRunning = false, actionTriggered = false;

    // What the rules say now (the model's state, under the names the other screens read).
    std::optional<int> steps() const { return model->steps(); }
    int score() const { return model->score(); }
    int scoreMult() const { return model->scoreMult(); }
    std::optional<StepType> lastStepType() const { return model->lastStepType(); }
    bool levelEnded() const { return model->levelEnded(); }
    bool levelCleared() const { return model->levelCleared(); }
    int queueNum() const { return model->queueNum(); }
    int useQueueIndex() const { return model->useQueueIndex(); }

    // Scene events.
    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    void exit() override;
    void destroy() override;
    void overlayBegan(const std::string& overlayName) override;
    void overlayEnded(const std::string& overlayName) override;

    bool hasBackButtonClick() const override { return true; }
    void onBackButtonClick() override;
    bool hasPause() const override { return true; }
    void Pause() override;
    void Resume() override;
    bool hasTimerEnd() const override { return true; }
    void timerEnd() override;
    std::optional<pf::Json> dumpState() const override;

    void startLevel();

    // Moves (scene1Moves.cpp).
    bool onCellTouch(CellView& cell, const pf::TouchEvent& e);
    // A move may begin: the level runs, no move is under way and moves are left.
    bool canStartAction() const;
    // What a tap on the cell does once the finger is lifted; false when it did nothing.
    bool tapCell(CellView& cell);
    bool trySwap(CellView& a, float x, float y);
    void swapPoints(CellView& a, CellView& b);
    bool placeFromQueue(CellView& c);
    void refillFromBuffer();
    void finishStep(StepType type);
    void endAction();
    int removeGroups();
    void removePoints(const std::vector<CellPos>& cells, std::function<void()> onDone = {});
    void scoreGroup(int value);
    void clearLevel();
    void finishLevel();
    bool shakePoint(const PointViewPtr& point);

    // Keyboard play (scene1Keyboard.cpp): arrows or W A S D move the cursor, Space or Enter
    // pick a candy (an arrow then swipes it) or tap an empty cell, 1 to 4 press the boosters.
    bool onKeyboard(const pf::KeyEvent& e) override;
    BoardCursor cursor;
    KeyCursor keyCursor;
    // The number on each enabled booster, shown with the cursor.
    std::vector<pf::GroupPtr> boosterKeyBadges;
    // Hides the cursor and its numbers: a touch on the board takes over.
    void hideKeyCursor();

    // Boosters and limits (scene1Boosters.cpp).
    void onBoosterButton(Booster which);
    bool removeCandyAction(CellView& cell);
    void offerMoreMoves();
    void offerMoreTime();
    void setPopupLive(bool flag);
    void closeLimitOffer();
    void armRemoveCandy();
    void showAddCandyPopup();
    void closeAddCandyPopup();
    // The candy of `kind` chosen in the add-candy popup joins the queue; `refillKind` the buffer.
    void addChosenCandy(int kind, int refillKind);

private:
    // Building (scene1Layout.cpp).
    void build();
    void makeLayers();
    void makeCells();
    void makeQueue();
    void makeQueuePanel();
    void makeScoreBar();
    void makeBoosterButtons();
    void makeKeyboardCursor();
    CursorBoard cursorBoard() const;
    void keySwap(const CursorStep& s);
    void keyTap(const CursorStep& s);
    void pressBoosterKey(int n);
    bool addCandyPopupKey(const pf::KeyEvent& e);
    void showKeyHints();
    int m_popupChoice = 0;  // the add-candy popup's candy under the keyboard, from 1
    KeyCursor m_popupCursor;

    bool m_finishing = false;
    bool m_started = false;
};

// Registers "scene1" with the scene manager.
void registerScene1(pf::Runtime& rt);
