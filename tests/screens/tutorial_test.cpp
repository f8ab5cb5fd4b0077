// The tutorial overlay over a real game scene on the virtual clock: the title, the two lessons
// solved by touch, wrong moves, skip, the game's clock starting only when the overlay has gone,
// the flag saved, and the back key during the tutorial.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/assetLoader.h"
#include "core/i10l.h"
#include "play/hud.h"
#include "play/scene1_env.h"
#include "screens/levelEnd.h"
#include "screens/tutorial.h"

namespace {

using scene1env::Env;

LevelRecord timedLevel() {
    // No line of three to start with, so the game scene's first removal changes nothing.
    LevelRecord l = scene1env::makeLevel({"1231", "2312", "3123", "1231"});
    l.maxTimeLimit = 60;
    return l;
}

class TutorialTest : public ::testing::Test {
protected:
    std::unique_ptr<Env> env;
    Scene1* game = nullptr;

    void launch(const std::string& device = "desktop") {
        env = std::make_unique<Env>(false, 1024, 742, device);
        DBManager.loadGame();
        AppState.puzzleTutorialViewed = false;
        registerTutorial(*env->rt);
        registerLevelEnd(*env->rt);
        AppState.hud = Hud::Init();
        AppState.hud->InitTimerDuration(60);
        game = env->play(timedLevel());
        ASSERT_NE(game, nullptr);
    }
    void SetUp() override { launch(); }
    void TearDown() override {
        LevelEnd::popupShowing = false;
        env.reset();
    }

    Tutorial* tut() const { return dynamic_cast<Tutorial*>(env->rt->scenes().overlay()); }
    // Runs the clock until lesson n is built (or 10 s have passed).
    Tutorial* until(int lesson) {
        for (int i = 0; i < 200 && !(tut() && tut()->currTutLevel == lesson && tut()->model); ++i) env->rt->advance(50);
        return tut();
    }
    pf::Vec2 at(int col, int row) const { return tut()->cellCentre({col, row}); }
    std::string board() const { return tut()->dumpState()->at("board").dump(); }
    void tapCentre(const pf::DisplayObject& o) {
        const pf::Bounds b = o.contentBounds();
        env->tap(pf::Vec2{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2});
    }
    bool savedFlag() const {
        auto j = pf::Storage::readJson(env->saveFile());
        return j && j->value("puzzleTutorialViewed", false);
    }
};

TEST_F(TutorialTest, TitleThenLessonOneWithTheHandOnTheSwap) {
    ASSERT_NE(tut(), nullptr);
    EXPECT_TRUE(game->overlayShowing);
    EXPECT_TRUE(tut()->title);
    EXPECT_FALSE(tut()->skipButton) << "skip comes with the first lesson";
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->title) << "the title has gone";
    ASSERT_TRUE(t->skipButton);
    // The lesson's board: three kind-1 candies around the stained kind 2, the rest empty.
    EXPECT_EQ(t->model->kindAt({2, 1}), 1);
    EXPECT_EQ(t->model->kindAt({1, 2}), 1);
    EXPECT_EQ(t->model->kindAt({2, 3}), 1);
    EXPECT_EQ(t->model->kindAt({2, 2}), 2);
    EXPECT_EQ(t->model->taintAt({2, 2}), 0);
    for (CellPos empty : {CellPos{1, 1}, CellPos{3, 1}, CellPos{3, 2}, CellPos{1, 3}, CellPos{3, 3}}) {
        EXPECT_EQ(t->model->kindAt(empty), 0);
        EXPECT_NE(t->gridCell(empty.col, empty.row), nullptr) << "every listed cell is a board cell";
    }
    // The board is centred across, its top one cell above the centre line.
    EXPECT_NEAR(at(2, 1).y, 742 / 2.0f - t->maxCellWidth / 2, 1e-3);
    EXPECT_NEAR(at(2, 2).x, 512, 1e-3);
    // The hand starts at the candy to move, half its width to the left, then moves to the target.
    env->rt->advance(600);
    ASSERT_TRUE(t->hand);
    EXPECT_GT(t->hand->alpha, 0.9f);
    const float half = t->hand->width() / 2;
    env->rt->advance(850);
    EXPECT_NEAR(t->hand->x, at(2, 2).x - half, 1.0f);
    EXPECT_NEAR(t->hand->y, at(2, 2).y, 1.0f);
    EXPECT_TRUE(AppState.pause) << "no play while the tutorial is up";
}

TEST_F(TutorialTest, WrongSwipeInLessonOneShakesFreesTheInputAndChangesNothing) {
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    env->rt->advance(1500);
    const std::string before = board();
    const PointViewPtr candy = t->gridCell(2, 1)->point;
    ASSERT_TRUE(candy);
    env->swipe(at(2, 1), at(3, 1));
    EXPECT_FALSE(t->actionRunning) << "the input is free before the shake has ended";
    env->rt->advance(40);
    EXPECT_NE(candy->x, candy->x0) << "the candy shakes";
    env->rt->advance(400);
    EXPECT_FLOAT_EQ(candy->x, candy->x0);
    EXPECT_EQ(board(), before);
    EXPECT_EQ(t->currTutLevel, 1);
    EXPECT_EQ(t->currActionIndex, 1);
    ASSERT_TRUE(t->hand);
    EXPECT_GT(t->hand->alpha, 0) << "the hand goes on showing the move";
    // A tap on a candy shakes it too; the right swipe still solves the lesson.
    env->tap(at(2, 3));
    EXPECT_FALSE(t->actionRunning);
    env->rt->advance(400);
    EXPECT_EQ(board(), before);
    env->swipe(at(1, 2), at(2, 2));
    EXPECT_FALSE(t->hand) << "the hand goes with the move";
    EXPECT_EQ(until(2), t);
    EXPECT_EQ(t->model->kindAt({2, 3}), 0) << "lesson 2's board";
    EXPECT_EQ(t->model->queueNum(), 1);
}

TEST_F(TutorialTest, TheStainOfASolvedLessonClearsAsInPlay) {
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->taints.size(), 1u);
    const std::weak_ptr<TaintView> stain = t->taints.front();
    env->swipe(at(1, 2), at(2, 2));
    // The column of three leaves 300 ms after the swap, clearing the plain stain under it.
    env->fine(320);
    EXPECT_TRUE(t->taints.empty());
    EXPECT_EQ(t->gridCell(2, 2)->taint, nullptr);
    EXPECT_FALSE(t->gridCell(2, 2)->data.taintId.has_value());
    bool flash = false;
    for (const auto& c : t->layer("backgroundObjs").children())
        if (auto img = std::dynamic_pointer_cast<pf::Image>(c)) flash = flash || img->sheet() == assetLoader.GetImageSheet("taintoff");
    EXPECT_TRUE(flash) << "a \"taintoff\" flash where the stain was";
    env->fine(300);
    EXPECT_TRUE(stain.expired()) << "the stain has faded out and gone";
}

TEST_F(TutorialTest, SolvingLessonTwoClosesTheOverlayAndOnlyThenStartsTheClock) {
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    env->swipe(at(1, 2), at(2, 2));
    ASSERT_EQ(until(2), t);
    ASSERT_TRUE(t->hand);
    EXPECT_EQ(t->queueNumText->text(), "1");
    env->tap(at(2, 3));
    // The candy flies in 300 ms, the group leaves 300 ms later, the tutorial closes 451 ms
    // after that and its overlay has gone 500 ms later.
    env->fine(1545);
    EXPECT_EQ(tut(), t);
    EXPECT_TRUE(t->skipped);
    EXPECT_TRUE(AppState.puzzleTutorialViewed);
    EXPECT_TRUE(AppState.pause);
    EXPECT_EQ(AppState.hud->GetTime(), 60);
    EXPECT_EQ(AppState.activitiesPlayedInSession, 0);
    env->fine(15);
    EXPECT_EQ(tut(), nullptr);
    EXPECT_FALSE(game->overlayShowing);
    EXPECT_FALSE(AppState.pause) << "play starts when the overlay has gone";
    EXPECT_EQ(AppState.activitiesPlayedInSession, 1);
    EXPECT_TRUE(savedFlag()) << "the level start's save keeps the flag";
    const int started = AppState.hud->GetTime();
    EXPECT_LT(started, 60) << "the clock has started";
    env->rt->advance(1000);
    EXPECT_EQ(AppState.hud->GetTime(), started - 1);
    EXPECT_FALSE(game->lastStepType()) << "the lessons are no moves of the level";
}

TEST_F(TutorialTest, BothLessonsSolvedByKeysWhileTheBoardBeneathHearsNone) {
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    auto key = [&](const char* name) {
        env->rt->injectKey(name, pf::KeyPhase::Down);
        env->rt->injectKey(name, pf::KeyPhase::Up);
        env->rt->step(0);
    };
    // Shown on the middle cell, then to the kind-1 candy of (1, 2), held, and swapped right.
    for (const char* k : {"space", "left", "space"}) key(k);
    EXPECT_TRUE(t->keyCursor.isShown());
    EXPECT_TRUE(t->keyCursor.isPicked());
    key("right");
    EXPECT_EQ(t->model->kindAt({2, 2}), 1) << "swapped, the line of three is made";
    EXPECT_EQ(t->model->kindAt({1, 2}), 2);
    ASSERT_EQ(until(2), t);
    EXPECT_FALSE(game->cursor.shown) << "the game's board beneath heard none of it";
    // The cursor went with the candy to (2, 2); the lesson's empty cell is below it.
    key("down");
    key("enter");
    env->fine(1560);
    EXPECT_EQ(tut(), nullptr);
    EXPECT_TRUE(AppState.puzzleTutorialViewed);
    EXPECT_FALSE(AppState.pause);
}

TEST_F(TutorialTest, SkipPressedTwiceClosesOnce) {
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->skipButton);
    const ButtonPtr skip = t->skipButton;
    tapCentre(*skip);
    env->rt->advance(100);
    tapCentre(*skip);
    // A second close would cut the closing effect short.
    env->rt->advance(300);
    EXPECT_EQ(tut(), t);
    env->rt->advance(150);
    EXPECT_EQ(tut(), nullptr);
    EXPECT_TRUE(AppState.puzzleTutorialViewed);
    EXPECT_EQ(AppState.activitiesPlayedInSession, 1) << "play started once";
    EXPECT_TRUE(savedFlag());
}

TEST_F(TutorialTest, BackDuringTheTutorialEndsTheLevelWithoutAMoveAndLeavesItUnseen) {
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    const int lives = character.lives;
    const std::string levelNumber = std::to_string(game->data.levelIndex);
    game->onBackButtonClick();  // what the back key reaches: the game scene is still current
    EXPECT_EQ(tut(), nullptr) << "the tutorial goes at once";
    EXPECT_TRUE(game->levelEnded());
    env->rt->advance(1000);
    ASSERT_EQ(env->rt->scenes().currentSceneName(), consts.levelEndScreenName);
    auto* end = dynamic_cast<LevelEnd*>(env->rt->scenes().currentScene());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->titleKey, "levelEndQuit");
    EXPECT_FALSE(end->lifeTaken);
    EXPECT_EQ(character.lives, lives);
    // The level end shows the header, which play never came to set.
    ASSERT_TRUE(AppState.hud->header.levelText);
    EXPECT_EQ(AppState.hud->header.levelText->text(), levelNumber)
        << "the header names the level left, never its placeholder";
    EXPECT_FALSE(AppState.puzzleTutorialViewed);
    EXPECT_EQ(AppState.activitiesPlayedInSession, 0) << "no play was started";
    DBManager.saveGame();
    EXPECT_FALSE(savedFlag());
    // The next play shows it again.
    game = env->play(timedLevel());
    EXPECT_NE(tut(), nullptr);
}

struct HintCase {
    const char* device;
    const char* text1;
    const char* text2;
    const char* picture;
};

class TutorialHints : public TutorialTest, public ::testing::WithParamInterface<HintCase> {
protected:
    void SetUp() override { launch(GetParam().device); }
};

TEST_P(TutorialHints, PointerAndWordingFollowTheDevice) {
    const HintCase& c = GetParam();
    Tutorial* t = until(1);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->levelText);
    EXPECT_EQ(t->levelText->text(), i10l.getString(c.text1));
    EXPECT_NE(t->levelText->text(), c.text1) << "the key is in the string table";
    ASSERT_TRUE(t->hand);
    ASSERT_TRUE(t->hand->sheet());
    EXPECT_NE(t->hand->sheet()->file.find(c.picture), std::string::npos) << t->hand->sheet()->file;
    env->swipe(at(1, 2), at(2, 2));
    ASSERT_EQ(until(2), t);
    EXPECT_EQ(t->levelText->text(), i10l.getString(c.text2));
}

INSTANTIATE_TEST_SUITE_P(Devices, TutorialHints,
                         ::testing::Values(HintCase{"desktop", "tutText1Desktop", "tutText2Desktop", "mousePointer"},
                                           HintCase{"iphone", "tutText1", "tutText2", "hand"},
                                           HintCase{"android", "tutText1", "tutText2", "hand"}));

}  // namespace
