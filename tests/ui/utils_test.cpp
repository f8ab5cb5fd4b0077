/*
 * Checks the helpers for angles, line wrapping, tracked timers and transitions, resource files and
 * store links. The geometry, wrapping and link tests call plain functions, while the UtilsScene
 * tests need a runtime, a scene to track entries on and a group to animate. Time moves only
 * through advance, so each animation can be read exactly at the end of a leg.
 */
#include "ui/utils.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ui/testEnv.h"

namespace {

TEST(UtilsGeometry, PointAngleCountsCounterClockwiseFromTheRightUpTo360) {
    // Screen y grows downwards, so (0, -10) is straight up and gives 90, and (-10, 10) is lower
    // left and gives 225. Straight right gives 360, not 0.
    const struct {
        double x, y, angle;
    } cases[] = {{10, 0, 360}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}, {10, -10, 45}, {-10, 10, 225}};
    for (const auto& c : cases) EXPECT_NEAR(utils::pointAngle(0, 0, c.x, c.y), c.angle, 1e-9) << c.x << "," << c.y;
}

TEST(UtilsGeometry, ForcesByAngleFollowsTheScreenDirection) {
    const pf::Vec2 up = utils::forcesByAngle(10, 90);
    // Compared with a tolerance because the cosine of 90 degrees is not exactly zero in floating
    // point.
    EXPECT_NEAR(up.x, 0, 1e-5);
    EXPECT_NEAR(up.y, -10, 1e-5);
    const pf::Vec2 right = utils::forcesByAngle(3, 360);
    EXPECT_NEAR(right.x, 3, 1e-5);
    EXPECT_NEAR(right.y, 0, 1e-5);
    EXPECT_DOUBLE_EQ(utils::pointDistance(1, 1, 4, 5), 5);
}

TEST(UtilsText, WrapLinesTable) {
    using Lines = std::vector<std::string>;
    // Each result starts with an empty line, so even empty text gives two. A word longer than the
    // limit stays whole (11 characters at limit 5), a newline forces a break, and double spaces
    // survive.
    const struct {
        const char* text;
        int length;
        Lines lines;
    } cases[] = {
        {"abc def ghi", 7, {"", "abc def", "ghi"}},
        {"abc\ndef ghi", 7, {"", "abc", "def ghi"}},
        {"abcdefghijk xy", 5, {"", "abcdefghijk", "xy"}},
        {"a  b", 10, {"", "a  b"}},
        {"aaaaaa bbbbbb c", 13, {"", "aaaaaa bbbbbb", "c"}},
        {"", 5, {"", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(utils::wrapLines(c.text, c.length), c.lines) << c.text;
}

class UtilsScene : public ::testing::Test {
protected:
    // Declared first, so the runtime exists before the scene and the group and is destroyed after
    // them.
    testenv::Env env;
    GameScene scene;
    std::shared_ptr<pf::Group> obj = pf::newGroup();
};

TEST_F(UtilsScene, WrappedTextPlacesLinesAtWholeMultiplesOfTheLineHeight) {
    auto g = utils::wrappedText("abc def ghi", 7, 24);
    ASSERT_EQ(g->numChildren(), 3);
    for (int k = 0; k < 3; ++k) {
        auto t = std::dynamic_pointer_cast<pf::Text>(g->child(k + 1));
        ASSERT_TRUE(t);
        EXPECT_FLOAT_EQ(t->y, std::floor(1.3 * 24 * k));
        EXPECT_FLOAT_EQ(t->anchorX, 0);
    }
}

TEST_F(UtilsScene, TrackingKeepsOneCurrentEntryPerObjectButStopCancelsAll) {
    int fired = 0;
    auto t1 = env.rt->timers().performWithDelay(100, [&] { ++fired; });
    auto t2 = env.rt->timers().performWithDelay(100, [&] { ++fired; });
    utils::trackTimer(&scene, obj.get(), t1);
    // The second timer becomes the object's current entry, while the first stays in the scene's
    // list and can still be stopped from there.
    utils::trackTimer(&scene, obj.get(), t2);
    EXPECT_EQ(scene.timers.size(), 2u);
    utils::timerCompleted(&scene, obj.get());
    EXPECT_EQ(scene.timers.size(), 1u) << "only the current entry leaves the list";
    // The object has no current entry any more, so this call must leave t1 in the list.
    utils::timerCompleted(&scene, obj.get());
    EXPECT_EQ(scene.timers.size(), 1u);
    utils::stopTransitionsAndTimers(&scene);
    EXPECT_TRUE(scene.timers.empty());
    env.rt->advance(200);
    EXPECT_EQ(fired, 1) << "t1 was stopped; t2 had left the list and ran";
}

TEST_F(UtilsScene, ScaleTransitionBouncesInThreeEqualLegs) {
    obj->xScale = obj->yScale = 0.5f;
    bool done = false;
    // Target 1 with a swing of 0.2 gives 1.2, then 0.8, then 1.
    utils::scaleTransition(obj, {}, 1, 0.2f, &scene, [&](pf::DisplayObject*) { done = true; });
    env.rt->advance(150);
    EXPECT_NEAR(obj->xScale, 1.2f, 1e-3);
    env.rt->advance(150);
    EXPECT_NEAR(obj->yScale, 0.8f, 1e-3);
    env.rt->advance(160);
    EXPECT_NEAR(obj->xScale, 1.f, 1e-3);
    EXPECT_TRUE(done);
    // Finished legs must take themselves off the scene's list.
    EXPECT_TRUE(scene.transitions.empty());
}

TEST_F(UtilsScene, MoveTransitionWithNoTimeForItsFirstLegJumpsToTheSwingPoint) {
    obj->x = 100;
    utils::moveTransition(obj, {}, 100, 50, 12, 0, &scene, {}, "invalid", 150);
    // Checked before any time passes: a first leg of 0 puts x at 100 + 12 at once. The next legs
    // lead to 100 - 12 = 88 and back to 100.
    EXPECT_FLOAT_EQ(obj->x, 112);
    EXPECT_EQ(env.playing("invalid.mp3"), 1);
    env.rt->advance(150);
    EXPECT_NEAR(obj->x, 88, 1e-3);
    env.rt->advance(160);
    EXPECT_NEAR(obj->x, 100, 1e-3);
    EXPECT_NEAR(obj->y, 50, 1e-3);
}

TEST_F(UtilsScene, StoppingTheSceneEndsAScaleButtonLoop) {
    // The two axes take turns: x shrinks to 0.9 in the first 100, then returns to 1 while y
    // shrinks.
    utils::scaleButton(obj, &scene, 0.9f, 100);
    env.rt->advance(100);
    EXPECT_NEAR(obj->xScale, 0.9f, 1e-3);
    env.rt->advance(100);
    EXPECT_NEAR(obj->xScale, 1.f, 1e-3);
    EXPECT_NEAR(obj->yScale, 0.9f, 1e-3);
    utils::stopTransitionsAndTimers(&scene);
    const float x = obj->xScale, y = obj->yScale;
    env.rt->advance(500);
    EXPECT_FLOAT_EQ(obj->xScale, x);
    EXPECT_FLOAT_EQ(obj->yScale, y);
}

TEST_F(UtilsScene, ReadFileContentStaysInsideTheResourceFolder) {
    std::ofstream(env.dir / "res" / "data.json") << R"({"a": 1})";
    std::ofstream(env.dir / "res" / "bad.json") << "{";
    EXPECT_EQ((*utils::readFileContent("data.json", ""))["a"], 1);
    EXPECT_FALSE(utils::readFileContent("bad.json", ""));
    EXPECT_FALSE(utils::readFileContent("missing.json", "res/levels/"));
    // This path leads to a file that exists, so the refusal must come from the ".." in it and not
    // from a missing file.
    EXPECT_FALSE(utils::readFileContent("../res/data.json", "res/"));
}

TEST(UtilsLinks, StoreLinksPerPlatform) {
    consts.appleStoreHost = "apps.example";
    consts.amazonStoreHost = "amazon.example";
    // The first value goes into the Apple links, the second into the two Android ones.
    const utils::StoreRef ref{"123", "com.x.y"};
    consts.isApple = false;
    consts.isAmazon = false;
    EXPECT_EQ(utils::getStoreURL(ref), "market://details?id=com.x.y");
    consts.isAmazon = true;
    EXPECT_EQ(utils::getStoreURL(ref), "http://amazon.example/gp/mas/dl/android?p=com.x.y");
    consts.isAmazon = false;
    consts.isApple = true;
    consts.platformversion = "6.1";
    EXPECT_EQ(utils::getStoreURL(ref), "itms-apps://apps.example/WebObjects/MZStore.woa/wa/viewSoftware?id=123");
    // The version decides the form of the Apple link: 6.1 gets the long path, 7.0.4 the short one.
    consts.platformversion = "7.0.4";
    EXPECT_EQ(utils::getStoreURL(ref), "itms-apps://apps.example/app/id123");
}

}  // namespace
