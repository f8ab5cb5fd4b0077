/*
 * Checks how a window's size and place carry over from one run to the next. A stored record goes
 * through WindowPlace::fromJson, which refuses malformed ones, and usablePlace then judges size
 * and position against the displays separately, so a size can be kept without its position. The
 * fixture's tests do the same with real windows and a window.json in a folder of their own,
 * reading the record only after the run that wrote it has ended.
 */
#include "platform/WindowPlace.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Harness.h"
#include "platform/Renderer.h"
#include "platform/Runtime.h"
#include "support/tempFolder.h"

namespace pf {
namespace {

TEST(WindowPlaceTest, ABrokenRecordIsNoPlace) {
    // Every text here is valid JSON, so the refusal has to come from fromJson: an array, a missing
    // height, a string or a fraction as width, a size of zero or less, an x too large for a 32-bit
    // int, and a flag that is no boolean.
    const char* broken[] = {
        R"([1, 2])",
        R"({"x": 1, "y": 2, "w": 800})",
        R"({"x": 1, "y": 2, "w": "800", "h": 600})",
        R"({"x": 1, "y": 2, "w": 800.5, "h": 600})",
        R"({"x": 1, "y": 2, "w": 0, "h": 600})",
        R"({"x": 1, "y": 2, "w": 800, "h": -600})",
        R"({"x": 1e12, "y": 2, "w": 800, "h": 600})",
        R"({"x": 1, "y": 2, "w": 800, "h": 600, "fullscreen": "yes"})",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        const auto j = Storage::parseJson(text);
        ASSERT_TRUE(j);
        EXPECT_FALSE(WindowPlace::fromJson(*j));
    }
    WindowPlace p;
    // Unlike a negative height, a negative x is legal and must survive the round trip, since a
    // window may hang off the left edge.
    p.rect = {-30, 40, 900, 700};
    p.fullscreen = true;
    const auto back = WindowPlace::fromJson(p.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rect.x, -30);
    EXPECT_EQ(back->rect.h, 700);
    EXPECT_TRUE(back->fullscreen);
}

TEST(WindowPlaceTest, OnlyWhatStillFitsTheDisplaysIsUsed) {
    // A laptop screen and a second one to its right, each less its panel.
    const std::vector<DesktopRect> displays{{0, 0, 1366, 740}, {1366, 0, 1920, 1050}};
    struct Case {
        const char* what;
        DesktopRect stored;
        // Whether a size, and whether a position, should be offered for the stored rectangle.
        bool size, at;
    };
    // The screens end at x = 1366 + 1920 = 3286. A window at 3236 shows only 50 pixels, so its
    // position is dropped and its size kept, while one at -600 and 800 wide still shows 200 and
    // stays. At x = 100 the title bar lies over the first screen, which ends at y = 740, so y =
    // 1030 is below it although the second screen reaches 1050.
    const Case cases[] = {
        {"on the first screen", {100, 50, 1024, 700}, true, true},
        {"on the second screen", {1500, 100, 1600, 900}, true, true},
        {"too big for the first, fits the second", {0, 0, 1800, 1000}, true, true},
        {"bigger than every screen", {0, 0, 2000, 1000}, false, false},
        {"below the smallest window", {10, 10, 40, 600}, false, false},
        {"past the right edge of every screen", {3400, 100, 800, 600}, true, false},
        {"only a sliver on screen", {3236, 100, 800, 600}, true, false},
        {"title bar above the screen", {100, -20, 800, 600}, true, false},
        {"title bar below the screen", {100, 1030, 800, 600}, true, false},
        {"hanging off the left, grabbable", {-600, 100, 800, 600}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowPlace p;
        p.rect = c.stored;
        // Fullscreen is set in every case to show that it is kept even when both size and position
        // are refused.
        p.fullscreen = true;
        const WindowStart s = usablePlace(p, displays);
        EXPECT_TRUE(s.fullscreen);
        EXPECT_EQ(bool(s.size), c.size);
        EXPECT_EQ(bool(s.at), c.at);
        // An accepted value comes back as stored, not clamped to a display.
        if (s.size) {
            EXPECT_EQ(s.size->w, c.stored.w);
        }
        if (s.at) {
            EXPECT_EQ(s.at->y, c.stored.y);
        }
    }
    EXPECT_FALSE(usablePlace(WindowPlace{{0, 0, 800, 600}, false}, {}).size) << "no display known";
}

// Real windows on SDL's dummy driver, one run after another on the same data folder.
class WindowMemoryTest : public ::testing::Test {
protected:
    // Each test a folder of its own: ctest runs them side by side, and two runs may overlap.
    support::TempFolder scratch{"gd_window_memory_"};
    // Turns the headless definition into one that opens a window and remembers it. The 600 by 400
    // asked for here is what a run must fall back to when its record is refused.
    RuntimeDef def() const {
        RuntimeDef d = test::headlessDef();
        d.headless = false;
        d.rememberWindow = true;
        d.documentsDir = dir;
        d.windowW = 600;
        d.windowH = 400;
        return d;
    }
    std::string file() const { return dir + "/window.json"; }
    // Members are initialised in the order they are declared, so this has to stay below scratch,
    // whose path it reads.
    const std::string dir = scratch.path().string();
};

TEST_F(WindowMemoryTest, TheNextRunOpensWithTheSizeAndPlaceTheLastOneEndedWith) {
    {
        Runtime first{def()};
        if (!first.renderer()) GTEST_SKIP() << "no window on this video driver";
        SDL_Window* w = first.renderer()->window();
        // Larger than it opened: the window has a least size, which a smaller one would meet.
        SDL_SetWindowSize(w, 700, 450);
        SDL_SetWindowPosition(w, 40, 30);
        // Gives the runtime a frame with the new size and position before the scope ends it.
        first.step(16);
    }
    const auto saved = Storage::readJson(file());
    ASSERT_TRUE(saved);
    const auto place = WindowPlace::fromJson(*saved);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->rect.w, 700);
    EXPECT_EQ(place->rect.h, 450);
    EXPECT_FALSE(place->fullscreen);

    Runtime second{def()};
    ASSERT_TRUE(second.renderer());
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(second.renderer()->window(), &w, &h);
    SDL_GetWindowPosition(second.renderer()->window(), &x, &y);
    EXPECT_EQ(w, 700);
    EXPECT_EQ(h, 450);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    // 700 / 450 is about 1.556 and the asked 600 / 400 is 1.5, so the tolerance tells the two
    // layouts apart.
    EXPECT_NEAR(second.metrics().screenW / second.metrics().screenH, 700.f / 450.f, 1e-3) << "laid out for it";
}

TEST_F(WindowMemoryTest, ABrokenOrUnwantedRecordLeavesTheAskedSize) {
    struct Case {
        const char* what;
        std::string text;
        bool chosen;
    };
    // The first text cannot be parsed and the second parses but fits no display. The third is well
    // formed, yet windowChosen makes the asked size win over it.
    const Case cases[] = {
        {"not JSON", "{\"x\": 4, \"w\"", false},
        {"bigger than the screen", R"({"x": 0, "y": 0, "w": 9000, "h": 9000})", false},
        {"size asked for on the command line", R"({"x": 0, "y": 0, "w": 500, "h": 300})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Storage::writeFile(file(), c.text));
        RuntimeDef d = def();
        d.windowChosen = c.chosen;
        Runtime run{d};
        if (!run.renderer()) GTEST_SKIP() << "no window on this video driver";
        int w = 0, h = 0;
        SDL_GetWindowSize(run.renderer()->window(), &w, &h);
        EXPECT_EQ(w, 600);
        EXPECT_EQ(h, 400);
    }
}

// The layout of the launch window stays; the window's new shape only moves the bars.
TEST_F(WindowMemoryTest, AResizedWindowLetterboxesTheLaunchLayoutAtOnce) {
    RuntimeDef d = def();
    // With remembering off, the launch size can come only from the two lines below.
    d.rememberWindow = false;
    d.windowW = 512;
    d.windowH = 371;
    Runtime run{d};
    if (!run.renderer()) GTEST_SKIP() << "no window on this video driver";
    const ScreenMetrics launch = run.metrics();
    newRect(512, 371, 4000, 4000)->setFillColor(1, 1, 1);
    run.step(16);
    SDL_SetWindowSize(run.renderer()->window(), 800, 800);
    run.step(16);
    const Letterbox& b = run.renderer()->letterbox();
    // The layout is scaled to the full width: 800 / 512 = 1.5625, and 371 * 1.5625 = 579.7,
    // rounded to 580. The remaining 220 pixels are split into two bars of 110.
    EXPECT_EQ(b.y, 110);
    EXPECT_EQ(b.h, 580);
    EXPECT_EQ(run.metrics().screenH, launch.screenH);
    // Touches still land on the content where the player sees it.
    const Vec2 top = run.renderer()->windowToContent(400, 110);
    // Half the window's width maps to 512 and the first row under the top bar to 0; the tolerance
    // takes up the rounding of the letterbox.
    EXPECT_NEAR(top.x, 512, 1);
    EXPECT_NEAR(top.y, 0, 1);
}

}  // namespace
}  // namespace pf
