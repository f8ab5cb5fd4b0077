/*
 * Checks a bar of three overlaid fills and a text by running updates on a simulated clock. An
 * update changes the bar's value at once, but the text counts towards it on timers tracked by the
 * scene, so a test must advance the clock before it reads the screen. The moves bar starts full
 * and runs down, while the score bar climbs towards a target. Both are read through the text, the
 * fills' alpha and their xScale.
 */
#include "play/colorBar.h"

#include <gtest/gtest.h>

#include "widgetEnv.h"

namespace {

enum class Colour { Red, Yellow, Green, None };

// The colour the bar reads: the topmost fill that shows (red lies on top).
Colour colourOf(const ColorBar& bar) {
    // The order of these checks matters: a lower fill may still have alpha above 0 while red or
    // yellow covers it, so the first visible one from the top decides.
    if (bar.red->alpha > 0) return Colour::Red;
    if (bar.yellow->alpha > 0) return Colour::Yellow;
    if (bar.green->alpha > 0) return Colour::Green;
    return Colour::None;
}

class ColorBarTest : public ::testing::Test {
protected:
    widgetenv::Env env;
    GameScene* scene() { return env.probe(); }
    // Starts with value and total both 0, so a test calls InitSteps to fill it before counting
    // down.
    ColorBarPtr movesBar() {
        return colorBar::New(nullptr, nullptr, 0, 0, true, 0.8f, 1, 0, 0, 0, 0, std::nullopt, "2", false);
    }
    ColorBarPtr scoreBar(double target) {
        return colorBar::New(&scene()->view(), scene(), 0, target, true, 1, 1, 0, -4, 0, 0, std::nullopt, "2", true);
    }
};

TEST_F(ColorBarTest, MovesBarChangesColourOnlyPastEachThresholdAndItsTolerance) {
    auto bar = movesBar();
    colorBar::InitSteps(bar, 20);
    env.rt->advance(50);
    EXPECT_EQ(bar->scoreText->text(), "20/20");
    EXPECT_EQ(colourOf(*bar), Colour::Green);

    struct Step {
        double delta;
        // When set, it replaces the total before the delta is applied: 6/20 plus 5 moves with a
        // total of 25 reads 11/25, a ratio of 0.44, which is yellow again.
        std::optional<double> newTotal;
        const char* text;
        Colour colour;
    };
    const Step steps[] = {
        {-5, {}, "15/20", Colour::Green},   // exactly 0.75 keeps green
        {-1, {}, "14/20", Colour::Yellow},
        {-7, {}, "7/20", Colour::Yellow},   // exactly 0.35 keeps yellow
        {-1, {}, "6/20", Colour::Red},
        {5, 25, "11/25", Colour::Yellow},   // bought moves
    };
    for (const auto& s : steps) {
        if (s.newTotal) colorBar::SetTotal(bar, *s.newTotal);
        colorBar::update(bar, s.delta, false, scene());
        // Three seconds outlast the count and the fill animation, so the checks see the settled
        // state.
        env.rt->advance(3000);
        EXPECT_EQ(bar->scoreText->text(), s.text);
        EXPECT_EQ(colourOf(*bar), s.colour) << s.text;
    }
    EXPECT_NEAR(bar->green->xScale, 11.0 / 25, 1e-4);
    EXPECT_NEAR(bar->yellow->xScale, 11.0 / 25, 1e-4);
    // Green and yellow follow the ratio of 0.44, but red stops growing at its own threshold of
    // 0.35.
    EXPECT_NEAR(bar->red->xScale, 0.35, 1e-4);
}

TEST_F(ColorBarTest, ScoreBarTurnsYellowThenGreenAndRaisesItsTotalWhenPassed) {
    auto bar = scoreBar(100);
    // The deltas add up on one bar. The last one takes 80 to 130, past the target of 100, so the
    // total rises to 130 and the fill stays at full width.
    const struct {
        double delta;
        const char* text;
        Colour colour;
    } steps[] = {{30, "30/100", Colour::Red}, {10, "40/100", Colour::Yellow}, {40, "80/100", Colour::Green},
                 {50, "130/130", Colour::Green}};
    for (const auto& s : steps) {
        colorBar::update(bar, s.delta, false, scene());
        env.rt->advance(3000);
        EXPECT_EQ(bar->scoreText->text(), s.text);
        EXPECT_EQ(colourOf(*bar), s.colour) << s.text;
    }
    EXPECT_EQ(bar->total, 130);
    EXPECT_FLOAT_EQ(bar->green->xScale, 1);
}

TEST_F(ColorBarTest, EmptyBarShowsTheSmallestFillInRed) {
    auto bar = colorBar::New(nullptr, nullptr, 0, 0, false, 1, 1, 100, 50, 10, 5, std::nullopt, "", false);
    env.rt->advance(50);
    // With a total of 0 there is no ratio to show, and the fills rest at a width of 0.01 instead
    // of 0.
    for (const auto& fill : {bar->red, bar->yellow, bar->green}) EXPECT_FLOAT_EQ(fill->xScale, 0.01f);
    EXPECT_EQ(colourOf(*bar), Colour::Red);
    EXPECT_EQ(bar->scoreText->text(), "0");
    // The position is the sum of two argument pairs: 100 + 10 across and 50 + 5 down.
    EXPECT_FLOAT_EQ(bar->x, 110);
    EXPECT_FLOAT_EQ(bar->y, 55);
}

TEST_F(ColorBarTest, GainCountsInAtMostFourStepsOneHundredFiftyMsApart) {
    // The number of steps is the gain, capped at four: 3 counts in three steps of 1, and 8 in four
    // steps of 2. A gain of 10 passes through 2.5, 5, 7.5 and 10.
    const struct {
        double gain;
        std::vector<const char*> shown;  // after each 150 ms
    } cases[] = {
        {8, {"2/100", "4/100", "6/100", "8/100"}},
        {3, {"1/100", "2/100", "3/100"}},
        {10, {"3/100", "5/100", "8/100", "10/100"}},  // 2.5 a step, shown rounded half up
    };
    for (const auto& c : cases) {
        auto bar = scoreBar(100);
        colorBar::update(bar, c.gain, false, scene());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            env.rt->advance(150);
            EXPECT_EQ(bar->scoreText->text(), c.shown[i]) << "gain " << c.gain << " firing " << i + 1;
        }
        EXPECT_TRUE(scene()->timers.empty()) << "the count is over and untracked";
        bar->removeSelf();
    }
}

TEST_F(ColorBarTest, LossShowsTheFinalTextAtTheFirstFiring) {
    auto bar = movesBar();
    colorBar::InitSteps(bar, 20);
    env.rt->advance(50);
    colorBar::update(bar, -1, false, scene());
    // At 100 ms the timer has not fired, so the old text still stands. The firing at 150 ms writes
    // the final number and ends the count.
    env.rt->advance(100);
    EXPECT_EQ(bar->scoreText->text(), "20/20");
    env.rt->advance(50);
    EXPECT_EQ(bar->scoreText->text(), "19/20");
    EXPECT_TRUE(scene()->timers.empty());
}

TEST_F(ColorBarTest, OverlappingUpdatesEndOnTheRightNumberAndFill) {
    auto bar = scoreBar(100);
    // Counts how many completion callbacks ran; an overlapped update must still run its own. The
    // gains 12, 3 and 20 start at 0, 150 and 250 ms. The second takes three steps and ends at 600
    // ms on 15, while the third runs until 850 ms.
    int done = 0;
    // Removals credited 150 ms apart, each while the counts before it still run.
    colorBar::update(bar, 12, false, scene(), [&] { ++done; });
    env.rt->advance(150);
    colorBar::update(bar, 3, false, scene(), [&] { ++done; });
    env.rt->advance(100);
    colorBar::update(bar, 20, false, scene(), [&] { ++done; });
    env.rt->advance(20);
    // The second update's count (started from 12) must not leave its own end on screen.
    env.rt->advance(3000);
    EXPECT_EQ(bar->scoreText->text(), "35/100");
    EXPECT_NEAR(bar->green->xScale, 0.35, 1e-4);
    EXPECT_NEAR(bar->yellow->xScale, 0.35, 1e-4);
    EXPECT_NEAR(bar->red->xScale, 0.35, 1e-4);
    EXPECT_EQ(done, 3);
    EXPECT_FLOAT_EQ(bar->textGrp->xScale, 1);
    EXPECT_TRUE(scene()->timers.empty());
    EXPECT_TRUE(scene()->transitions.empty());
}

TEST_F(ColorBarTest, LeavingTheSceneStopsItsCountsWithoutTouchingTheBar) {
    // The bar has no parent, so it is not part of the scene's view and stays usable after the
    // scene is left.
    auto bar = colorBar::New(nullptr, nullptr, 0, 100, true, 1, 1, 0, 0, 0, 0, std::nullopt, "2", false);
    colorBar::update(bar, 40, false, scene());
    env.rt->advance(150);
    EXPECT_FALSE(scene()->timers.empty());
    env.enter("plain");
    env.rt->advance(3000);
    // The gain of 40 counts in steps of 10, and only the first had fired. The text stays there
    // although the value is already 40.
    EXPECT_EQ(bar->scoreText->text(), "10/100");
    EXPECT_EQ(bar->value, 40);
    // The next update writes the right number again.
    colorBar::update(bar, 1, true, nullptr);
    // With the third argument true and no scene, the text is written at once, without advancing
    // the clock. It builds on the stored value of 40, not on the 10 last shown.
    EXPECT_EQ(bar->scoreText->text(), "41/100");
}

}  // namespace
