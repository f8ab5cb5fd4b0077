// Windows of shapes no device screen has (square, tall, very wide), opened at launch: the
// content area fits them with margins, and every page shows its backdrop there, never the black
// of an empty window. The screenshots go to <build>/screenshots/window_shapes to look at.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/launchedGame.h"
#include "core/consts.h"
#include "platform/Renderer.h"
#include "platform/Runtime.h"
#include "screens/LevelDetailsPage.h"
#include "support/builtGame.h"
#include "support/headlessWorld.h"

namespace {

namespace fs = std::filesystem;

struct Shape {
    int w, h;
};

// Runs once per window shape. HeadlessWorld supplies the runtime and the save file, and launched
// puts the game on top of them, so the game has to be ended before close takes the world down.
class WindowShapes : public ::testing::TestWithParam<Shape>, protected support::HeadlessWorld {
protected:
    fs::path shots;

    void SetUp() override {
        if (!support::resourcesBuilt({"res/levels/L1.json"})) GTEST_SKIP() << "the resource folder is not built";
        shots = fs::path(GD_TEST_RESOURCE_DIR).parent_path() / "screenshots" / "window_shapes";
        fs::create_directories(shots);
        open("gd_window_shapes_");
        pf::RuntimeDef def = runtimeDef();
        def.resourceDir = GD_TEST_RESOURCE_DIR;
        def.softwareRenderer = true;
        def.windowW = GetParam().w;
        def.windowH = GetParam().h;
        start(def);
        launched::startGame(*rt, saveFile());
    }
    void TearDown() override {
        // Null when SetUp skipped before start; there is no game to end then.
        if (!rt) return;
        launched::endGame(*rt);
        close();
    }

    std::string scene() const { return rt->scenes().currentSceneName(); }
    bool waitFor(const std::string& name, double ms) {
        for (double t = 0; t < ms && scene() != name; t += 50) rt->advance(50);
        return scene() == name;
    }

    // The page as shown, also kept as a screenshot.
    struct Frame {
        int w = 0, h = 0;
        std::vector<Uint32> px;  // ARGB
        // Pixels lie row after row from the top left. There is no range check, so x and y must be
        // inside w and h and the frame must not be empty.
        Uint32 at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    };
    // A missing renderer or a failed read gives a frame without pixels, which blackEdges reports
    // as "no frame", so the page fails instead of passing unseen.
    Frame shoot(const std::string& page) {
        const std::string name = std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h) + "_" + page;
        EXPECT_TRUE(rt->screenshot((shots / (name + ".png")).string()));
        Frame f;
        pf::Renderer* r = rt->renderer();
        if (!r) return f;
        // The buffer is sized by the renderer's output and not by the requested window, as the
        // read fills exactly that many pixels at 4 bytes each.
        r->outputSize(f.w, f.h);
        f.px.resize(size_t(f.w) * size_t(f.h));
        if (SDL_RenderReadPixels(r->sdl(), nullptr, SDL_PIXELFORMAT_ARGB8888, f.px.data(), f.w * 4) != 0) f = {};
        return f;
    }
    // Black pixels along the window's edges (where the margins are), as "x,y" names.
    std::vector<std::string> blackEdges(const Frame& f) {
        if (f.px.empty()) return {"no frame"};
        const int w = f.w, h = f.h;
        std::vector<std::string> black;
        auto probe = [&](int x, int y) {
            // The mask drops the three lowest bits of each colour channel and the whole alpha, so
            // nearly black counts as black: 0x070707 does, 0x080000 does not.
            if ((f.at(x, y) & 0xf8f8f8u) == 0) black.push_back(std::to_string(x) + "," + std::to_string(y));
        };
        // Seven inner points on the top, left and right edges. In a window 800 wide the top ones
        // are at x = 100, 200 and so on to 700.
        for (int i = 1; i < 8; ++i) {
            probe(w * i / 8, 0);
            probe(0, h * i / 8);
            probe(w - 1, h * i / 8);
        }
        return black;
    }
    Frame expectFilled(const std::string& page) {
        EXPECT_EQ(scene(), page);
        Frame f = shoot(page);
        std::string where;
        for (const auto& b : blackEdges(f)) where += " " + b;
        EXPECT_TRUE(where.empty()) << page << " is black at" << where;
        return f;
    }
};

// Shifts of 16, 8 and 0 pick red, green and blue.
int channel(Uint32 argb, int shift) { return int((argb >> shift) & 0xff); }

TEST_P(WindowShapes, EveryPageFillsTheWindow) {
    ASSERT_TRUE(waitFor(consts.MenuScreenName, 8000));
    rt->advance(1500);
    const Frame menu = expectFilled(consts.MenuScreenName);
    // An empty frame has already failed in expectFilled; reading a pixel from it would run past
    // the vector.
    if (!menu.px.empty()) {
        // The dark strip under the menu's buttons runs from edge to edge too.
        const pf::ScreenMetrics& m = rt->metrics();
        // Turns a content position, 60 units above the bottom of the content, into a window pixel.
        // With maxContentY 480, sceneY -20 and scale 2 it is (480 - 60 + 20) * 2 = 880.
        const int y = int((m.maxContentY - 60 - m.sceneY) * m.scale);
        for (int x : {2, menu.w - 3}) {
            const Uint32 p = menu.at(x, y);
            // Dark means that the three channels average below 80, a sum under 240.
            EXPECT_LT(channel(p, 16) + channel(p, 8) + channel(p, 0), 3 * 80) << "the strip at " << x << "," << y;
        }
    }
    // Pages are opened directly instead of through their buttons. LevelDetailsPage has to stay
    // last, because the game is started from it after the loop.
    for (const std::string& page :
         {consts.sizeSelectScreenName, consts.LevelSelectScreenName, consts.SettingsScreenName, consts.aboutName,
          consts.FeedbackScreenName, consts.MoreGamesScreenName, consts.roomPageScreenName, consts.LevelDetailsPage}) {
        SCOPED_TRACE(page);
        rt->scenes().gotoScene(page);
        rt->advance(2500);
        expectFilled(page);
    }
    auto* details = AppState.currentScene.as<LevelDetailsPage>();
    ASSERT_TRUE(details);
    details->requestPlay();
    ASSERT_TRUE(waitFor(consts.GameScreenName, 5000));
    rt->advance(3000);
    expectFilled(consts.GameScreenName);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WindowShapes, ::testing::Values(Shape{800, 800}, Shape{600, 1000}, Shape{2400, 800}),
                         [](const ::testing::TestParamInfo<Shape>& i) {
                             // Names each case by its size, such as "800x800", where gtest would
                             // otherwise number them.
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
