/*
 * Exercises how a Runtime turns elapsed time, input and system events into frames. Headless tests
 * move a virtual clock with advance(ms) and feed input through the inject calls. Window tests set
 * headless to false, push events into SDL's queue and let step or runFor take them out, and they
 * skip when no renderer came up. Listeners append to a local vector or counter, which is then
 * compared with the expected order. SDL's queue, the wall clock override and the free random()
 * belong to the whole process, so a test that touches them has to leave them as it found them.
 */
#include "platform/Runtime.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "Harness.h"
#include "platform/Renderer.h"
#include "support/tempFolder.h"

namespace pf {
namespace {

// The scale is the smaller of the two window-to-content ratios, and the axis with room to spare
// gets equal margins. For 1280x800 the ratios are 1.25 and about 1.078, so the screen is about
// 1187.2 units wide and the scene starts at about -81.6. For 2048x1536 the scale is 2, the screen
// is 768 high and sceneY is (742 - 768) / 2 = -13.
TEST(ScreenMetricsTest, LetterboxesTheContentArea) {
    struct Case { int w, h; float screenW, screenH, sceneX, sceneY, scale; };
    const Case cases[] = {
        {1024, 742, 1024, 742, 0, 0, 1},
        // Wider than the content: margins left and right.
        {1280, 800, 1280 * 742 / 800.f, 742, (1024 - 1280 * 742 / 800.f) / 2, 0, 800 / 742.f},
        // Taller: margins at the top and bottom.
        {2048, 1536, 1024, 768, 0, -13, 2},
    };
    for (const Case& c : cases) {
        const ScreenMetrics m = ScreenMetrics::forWindow(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_NEAR(m.screenW, c.screenW, 0.01);
        EXPECT_NEAR(m.screenH, c.screenH, 0.01);
        EXPECT_NEAR(m.sceneX, c.sceneX, 0.01);
        EXPECT_NEAR(m.sceneY, c.sceneY, 0.01);
        // The far edge mirrors the near one: with sceneX at about -81.6 the visible area ends at
        // about 1105.6, as far beyond the content on the right as on the left.
        EXPECT_NEAR(m.maxContentX, kContentWidth - c.sceneX, 0.01);
        EXPECT_NEAR(m.maxContentY, kContentHeight - c.sceneY, 0.01);
        EXPECT_NEAR(m.scale, c.scale, 1e-4);
        // Margins show up as negative scene offsets, so a positive one would mean that part of the
        // content is cut off.
        EXPECT_LE(m.sceneX, 0);
        EXPECT_LE(m.sceneY, 0);
    }
}

// At 60 frames per second, 40 ms becomes steps of 16.67, 16.67 and 6.67 ms. The short last step
// makes the clock land on the requested time, so a second advance starts from exactly 40 and ends
// at 340.
TEST(RuntimeTest, AdvanceStepsWholeFramesAndAShorterLastOne) {
    Runtime runtime{test::headlessDef()};
    std::vector<double> dts;
    runtime.addFrameListener([&](double dt) { dts.push_back(dt); });
    runtime.advance(40);
    ASSERT_EQ(dts.size(), 3u);
    EXPECT_NEAR(dts[0], 1000.0 / 60, 1e-9);
    EXPECT_NEAR(dts[2], 40 - 2000.0 / 60, 1e-9);
    EXPECT_DOUBLE_EQ(runtime.now(), 40);
    runtime.advance(300);
    EXPECT_DOUBLE_EQ(runtime.now(), 340);
}

// The order inside a frame goes by kind of work, not by registration: the stepper is added before
// the frame listener and still runs after it.
TEST(RuntimeTest, FrameRunsPostedWorkTimersAnimationsListenersThenSteppers) {
    Runtime runtime{test::headlessDef()};
    std::vector<std::string> order;
    auto r = newRect(0, 0, 1, 1);
    TweenDef d;
    d.time = 10;
    d.x = 1;
    d.onComplete = [&] { order.push_back("transition"); };
    runtime.transitions().to(r, d);
    runtime.timers().performWithDelay(10, [&] { order.push_back("timer"); });
    runtime.addStepper([&](double) { order.push_back("stepper"); });
    runtime.addFrameListener([&](double) { order.push_back("frame"); });
    // Brings the 10 ms timer and the 10 ms tween halfway, so both come due in the next 5 ms frame
    // together. The clear drops what the listener and stepper recorded in this first frame.
    runtime.advance(5);
    order.clear();
    runtime.post([&] { order.push_back("posted"); });
    runtime.advance(5);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "timer", "transition", "frame", "stepper"}));
}

// A post from another thread only queues the work; the thread that advances the runtime runs it at
// its next frame.
TEST(RuntimeTest, WorkPostedFromAnotherThreadRunsOnTheEventThreadAtTheNextFrame) {
    Runtime runtime{test::headlessDef()};
    const auto eventThread = std::this_thread::get_id();
    std::thread::id ranOn;
    int runs = 0;
    std::thread worker([&] { runtime.post([&] { ranOn = std::this_thread::get_id(); ++runs; }); });
    // Joining first means the post has surely happened, so a count of 0 afterwards shows that the
    // work is waiting rather than late.
    worker.join();
    EXPECT_EQ(runs, 0);
    runtime.advance(runtime.frameMs());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, eventThread);
}

// The frame rate comes from the device profile given at construction, so a fresh runtime is built
// for each name.
TEST(RuntimeTest, FrameRateFollowsTheDevice) {
    struct Case { const char* device; int fps; };
    const Case cases[] = {{"desktop", 60}, {"iphone-old", 30}, {"iphone", 30}, {"iphone4", 60},
                          {"ipod-old", 30}, {"ipad", 60}, {"android", 60}, {"amazon", 60}};
    for (const Case& c : cases) {
        RuntimeDef d = test::headlessDef();
        ASSERT_TRUE(DeviceProfile::byName(c.device, d.device)) << c.device;
        Runtime runtime{d};
        EXPECT_EQ(runtime.fps(), c.fps) << c.device;
    }
    DeviceProfile p;
    // An unknown name is reported by the return value, and the profile passed in still reads as
    // desktop afterwards.
    EXPECT_FALSE(DeviceProfile::byName("toaster", p));
    EXPECT_EQ(p.profile, "desktop");
}

// On the desktop the window's scale decides: 1536 / 1024 = 1.5 still uses the plain pictures,
// while 2048 / 1024 = 2 takes the large ones. The android and ipad rows get the large ones at a
// scale of 1.
TEST(RuntimeTest, HighResolutionRuleDependsOnScaleAndPlatform) {
    struct Case { const char* device; int w, h; bool hi; };
    const Case cases[] = {{"desktop", 1024, 742, false}, {"desktop", 2048, 1484, true},
                          {"desktop", 1536, 1113, false}, {"android", 1024, 742, true},
                          {"ipad", 1024, 768, true}};
    for (const Case& c : cases) {
        RuntimeDef d = test::headlessDef();
        DeviceProfile::byName(c.device, d.device);
        d.windowW = c.w;
        d.windowH = c.h;
        Runtime runtime{d};
        EXPECT_EQ(runtime.useHighRes(), c.hi) << c.device << " " << c.w;
    }
}

// Listeners are asked in the order they were added, and the first to return true ends the round.
// The first one takes "back" and lets "a" through, so the second sees only "a". Since "back" was
// handled, the runtime doesn't fall back to quitting.
TEST(RuntimeTest, KeysGoToListenersUntilOneHandlesThem) {
    Runtime runtime{test::headlessDef()};
    std::vector<std::string> seen;
    runtime.addKeyListener([&](const KeyEvent& e) { seen.push_back("1 " + e.keyName); return e.keyName == "back"; });
    runtime.addKeyListener([&](const KeyEvent& e) { seen.push_back("2 " + e.keyName); return true; });
    runtime.injectKey("back", KeyPhase::Up);
    runtime.injectKey("a", KeyPhase::Down);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 back", "1 a", "2 a"}));
    EXPECT_FALSE(runtime.quitting());
}

// With no key listener to take it, the release of "back" makes the runtime quit, and system
// listeners hear Exit as the last event.
TEST(RuntimeTest, UnhandledBackKeyEndsTheAppWithAnExitEvent) {
    Runtime runtime{test::headlessDef()};
    std::vector<SystemEvent> events;
    runtime.addSystemListener([&](SystemEvent e) { events.push_back(e); });
    runtime.injectSystem(SystemEvent::Suspend);
    EXPECT_TRUE(runtime.isSuspended());
    runtime.injectSystem(SystemEvent::Resume);
    runtime.injectKey("back", KeyPhase::Up);
    EXPECT_EQ(events, (std::vector<SystemEvent>{SystemEvent::Suspend, SystemEvent::Resume, SystemEvent::Exit}));
    EXPECT_TRUE(runtime.quitting());
}

// Focus and suspension are two separate flags, and the loop is frozen while either is against it.
// Focus comes back here during the suspension, so only Resume thaws the loop; a single shared flag
// would thaw it too early.
TEST(RuntimeTest, FocusAndSuspendAreTrackedApartAndEitherFreezesTheLiveLoop) {
    Runtime runtime{test::headlessDef()};
    EXPECT_TRUE(runtime.hasFocus());
    EXPECT_FALSE(runtime.isFrozen());
    runtime.injectSystem(SystemEvent::FocusLost);
    EXPECT_FALSE(runtime.hasFocus());
    EXPECT_FALSE(runtime.isSuspended());
    EXPECT_TRUE(runtime.isFrozen());
    runtime.injectSystem(SystemEvent::Suspend);
    runtime.injectSystem(SystemEvent::FocusGained);
    EXPECT_TRUE(runtime.isFrozen()) << "still minimised";
    runtime.injectSystem(SystemEvent::Resume);
    EXPECT_FALSE(runtime.isFrozen());
}

// The first quit sends Exit. The back key and the second quit find the runtime already quitting
// and send nothing more, so listeners can do their closing work on Exit without guarding against a
// repeat.
TEST(RuntimeTest, QuitSendsTheExitEventOnceWhoeverCallsIt) {
    Runtime runtime{test::headlessDef()};
    int exits = 0;
    // The comparison yields 0 or 1, so the sum counts Exit events and passes over the others.
    runtime.addSystemListener([&](SystemEvent e) { exits += e == SystemEvent::Exit; });
    runtime.quit(3);
    runtime.injectKey("back", KeyPhase::Up);
    runtime.quit(4);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(runtime.quitting());
}

// requestQuit is static and only leaves a request behind. The Exit event goes out from the next
// frame, where listeners may run ordinary code that a signal handler must not.
TEST(RuntimeTest, AQuitRequestedFromASignalIsTakenInTheNextFrame) {
    Runtime runtime{test::headlessDef()};
    int exits = 0;
    runtime.addSystemListener([&](SystemEvent e) { exits += e == SystemEvent::Exit; });
    Runtime::requestQuit();
    EXPECT_FALSE(runtime.quitting());
    runtime.advance(20);
    EXPECT_TRUE(runtime.quitting());
    EXPECT_EQ(exits, 1);
}

TEST(RuntimeTest, AFixedSeedMakesEveryReseedReplayableWhateverTheClock) {
    // Makes one whole run under a given clock: three reseeds, as for three scenes, keeping the
    // first number drawn after each. The override is set before the runtime is built, so
    // construction and reseeding read the same time.
    auto draws = [](bool fixed, int64_t clock) {
        setWallClockOverride(clock);
        RuntimeDef d = test::headlessDef();
        d.seed = 42;
        d.seedFixed = fixed;
        Runtime runtime{d};
        std::vector<uint32_t> out;
        for (int scene = 0; scene < 3; ++scene) {
            runtime.reseedRandom();
            out.push_back(random().next());
        }
        // The override outlives the runtime, so it is lifted here; otherwise later tests would go
        // on reading the faked time.
        setWallClockOverride(std::nullopt);
        return out;
    };
    const auto a = draws(true, 1'700'000'000), b = draws(true, 1'800'000'000);
    EXPECT_EQ(a, b);
    EXPECT_NE(a[0], a[1]) << "each reseed of a run starts a new sequence";
    // The seed is still 42 in these runs, but with seedFixed off a reseed depends on the clock, so
    // the two runs differ.
    EXPECT_NE(draws(false, 1'700'000'000), draws(false, 1'800'000'000)) << "without a seed, the clock rules";
}

// A window on SDL's dummy driver, fed real SDL key events.
TEST(RuntimeWindow, TheWindowsOwnKeysNeverReachTheGame) {
    RuntimeDef d = test::headlessDef();
    d.headless = false;
    Runtime runtime{d};
    // Without a window there is no renderer, and the test is skipped rather than failed.
    if (!runtime.renderer()) GTEST_SKIP() << "no window on this video driver";
    std::vector<std::string> seen;
    runtime.addKeyListener([&](const KeyEvent& e) {
        seen.push_back(std::string(e.phase == KeyPhase::Down ? "down " : "up ") + e.keyName);
        return false;
    });
    // Queues a key event as SDL would deliver it. Nothing reaches the listeners until a step
    // empties the queue, so a whole series can be prepared first.
    auto key = [](Uint32 type, SDL_Scancode sc, Uint16 mod) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.keysym.scancode = sc;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        ev.key.keysym.mod = mod;
        SDL_PushEvent(&ev);
    };
    key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    // The release carries no Alt, so its modifiers alone look like a plain Enter. It has to be
    // recognised by the press before it, or the game would get an "up enter" without a "down".
    key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE);  // Alt let go first
    key(SDL_KEYDOWN, SDL_SCANCODE_F11, KMOD_NONE);
    key(SDL_KEYUP, SDL_SCANCODE_F11, KMOD_NONE);
    key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE);
    key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_NONE);
    runtime.step(16);
    EXPECT_EQ(seen, (std::vector<std::string>{"down enter", "up enter"})) << "only the plain Enter";
}

// Ctrl+Q ends the game the way closing its window does; Q alone, or with Alt, is the game's.
TEST(RuntimeWindow, CtrlQEndsTheGameAsClosingTheWindowDoes) {
    RuntimeDef d = test::headlessDef();
    d.headless = false;
    // Either Ctrl key counts, but Ctrl together with Alt does not.
    const struct {
        Uint16 mod;
        bool quits;
    } cases[] = {{KMOD_LCTRL, true}, {KMOD_RCTRL, true}, {KMOD_NONE, false}, {KMOD_LCTRL | KMOD_LALT, false}};
    for (const auto& c : cases) {
        // Quitting isn't undone, so every case starts with a new runtime.
        Runtime runtime{d};
        if (!runtime.renderer()) GTEST_SKIP() << "no window on this video driver";
        int exits = 0;
        runtime.addSystemListener([&](SystemEvent e) { exits += e == SystemEvent::Exit; });
        std::vector<std::string> seen;
        runtime.addKeyListener([&](const KeyEvent& e) {
            seen.push_back(e.keyName);
            // Leaves the key unhandled on purpose: a plain q that nobody takes must not end the
            // game, unlike an unhandled "back".
            return false;
        });
        // Press and release are both queued before the one step, so the release must neither reach
        // the game nor cause a second Exit.
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event ev{};
            ev.type = type;
            ev.key.keysym.scancode = SDL_SCANCODE_Q;
            ev.key.keysym.sym = SDLK_q;
            ev.key.keysym.mod = c.mod;
            SDL_PushEvent(&ev);
        }
        runtime.step(16);
        EXPECT_EQ(runtime.quitting(), c.quits) << c.mod;
        EXPECT_EQ(exits, c.quits ? 1 : 0) << c.mod;
        EXPECT_EQ(seen.empty(), c.quits) << "a key that quits goes no further; mod " << c.mod;
    }
}

// The names the game and the scripts know the keys by, with the modifiers held.
TEST(RuntimeWindow, KeysAreNamedAsTheScriptsNameThem) {
    RuntimeDef d = test::headlessDef();
    d.headless = false;
    Runtime runtime{d};
    if (!runtime.renderer()) GTEST_SKIP() << "no window on this video driver";
    std::vector<KeyEvent> seen;
    runtime.addKeyListener([&](const KeyEvent& e) {
        if (e.phase == KeyPhase::Down) seen.push_back(e);
        // Counts every key as handled, so that "back" from the Escape row doesn't go on to the
        // runtime's own quitting.
        return true;
    });
    struct Case {
        SDL_Scancode sc;
        Uint16 mod;
        const char* name;
        bool shift, ctrl;
    };
    // Shift is reported as a flag and leaves most names alone, as with Tab, but Shift with the
    // slash key becomes "question". Keypad digits share their names with the top row, and Escape
    // arrives as "back".
    const Case cases[] = {
        {SDL_SCANCODE_TAB, KMOD_NONE, "tab", false, false},
        {SDL_SCANCODE_TAB, KMOD_LSHIFT, "tab", true, false},
        {SDL_SCANCODE_F1, KMOD_NONE, "f1", false, false},
        {SDL_SCANCODE_SLASH, KMOD_RSHIFT, "question", true, false},
        {SDL_SCANCODE_SLASH, KMOD_NONE, "/", false, false},
        {SDL_SCANCODE_KP_7, KMOD_NONE, "7", false, false},
        {SDL_SCANCODE_KP_0, KMOD_NONE, "0", false, false},
        {SDL_SCANCODE_3, KMOD_NONE, "3", false, false},
        {SDL_SCANCODE_W, KMOD_LCTRL, "w", false, true},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, "pageup", false, false},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, "back", false, false},
    };
    for (const Case& c : cases) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.scancode = c.sc;
        ev.key.keysym.sym = SDL_GetKeyFromScancode(c.sc);
        ev.key.keysym.mod = c.mod;
        SDL_PushEvent(&ev);
    }
    runtime.step(16);
    // Stops the test on a lost or extra event, since the loop below pairs seen[i] with cases[i]
    // and would read past the end or compare the wrong rows.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(seen[i].keyName, cases[i].name);
        EXPECT_EQ(seen[i].shift, cases[i].shift);
        EXPECT_EQ(seen[i].ctrl, cases[i].ctrl);
    }
}

// A window made much larger than its launch size (fullscreen on a big screen) draws from the @2x
// pictures, and from the plain ones again once it is small.
TEST(RuntimeWindow, SheetsFollowTheWindowsScaleAcrossTheHighResolutionLine) {
    const support::TempFolder folder("gd_runtime_hires_");
    const std::string res = folder.path().string();
    ASSERT_FALSE(res.empty());
    // The two pictures differ in size, 8 and 16 pixels a side, so the width of the loaded texture
    // tells which file it came from.
    for (int side : {8, 16}) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_EQ(IMG_SavePNG(s, (res + (side == 8 ? "/pic.png" : "/pic@2x.png")).c_str()), 0);
        SDL_FreeSurface(s);
    }
    RuntimeDef d = test::headlessDef();
    d.headless = false;
    d.resourceDir = res;
    // 512x371 is half the content size, a scale of 0.5, so the runtime starts on the plain
    // pictures.
    d.windowW = 512;
    d.windowH = 371;
    Runtime runtime{d};
    if (!runtime.renderer()) GTEST_SKIP() << "no window on this video driver";
    SheetDef def;
    def.file = "pic.png";
    // The sheet is described in the plain picture's size, and that stays so when the @2x picture
    // with twice the pixels stands behind it.
    def.sheetWidth = def.sheetHeight = 8;
    // The same sheet is held through both resizes: its texture is exchanged inside it, so whoever
    // holds the sheet need not load it again.
    const SheetPtr sheet = runtime.loadSheet(def);
    ASSERT_TRUE(sheet->texture);
    EXPECT_EQ(sheet->texture->w, 8);
    // This gives a scale of 2. The step after it takes up the new size and swaps the texture.
    SDL_SetWindowSize(runtime.renderer()->window(), 2048, 1484);
    runtime.step(16);
    ASSERT_TRUE(sheet->texture);
    EXPECT_EQ(sheet->texture->w, 16);
    EXPECT_TRUE(runtime.useHighRes());
    // The scale is now the smaller of 1000 / 1024 and 700 / 742, about 0.94, which brings the
    // plain picture back.
    SDL_SetWindowSize(runtime.renderer()->window(), 1000, 700);
    runtime.step(16);
    EXPECT_EQ(sheet->texture->w, 8);
}

// The software window uploads to the display only what a frame painted: nothing for a frame like
// the last, the changed corner for a small change, and all of it once its pixels are new (a
// resize) or were covered (an exposure); a frame painted for a screenshot is shown next frame.
TEST(RuntimeWindow, TheSoftwareWindowUploadsOnlyWhatChanged) {
    RuntimeDef d = test::headlessDef();
    d.headless = false;
    d.windowRendering = WindowRendering::Software;
    d.windowW = 400;
    d.windowH = 300;
    Runtime runtime{d};
    if (!runtime.renderer()) GTEST_SKIP() << "no window on this video driver";
    Renderer& r = *runtime.renderer();
    ASSERT_TRUE(r.isSoftware());
    // Asks for the size at every call because the window is resized halfway through. The cast
    // comes before the multiplication, so the product is worked out in long long.
    auto whole = [&] {
        int w = 0, h = 0;
        r.outputSize(w, h);
        return (long long)w * h;
    };
    // The renderer keeps a running total, so the difference around the action is what that action
    // alone uploaded.
    auto uploadedBy = [&](const std::function<void()>& act) {
        const long long before = r.uploadedPixels();
        act();
        return r.uploadedPixels() - before;
    };
    auto dot = newRect(100, 100, 20, 20, &runtime.stage());
    // Gets the first full picture out of the way, so the next step really is a frame like the
    // last.
    runtime.step(16);
    EXPECT_EQ(uploadedBy([&] { runtime.step(16); }), 0) << "a frame like the last";
    const long long moved = uploadedBy([&] {
        dot->x = 130;
        runtime.step(16);
    });
    EXPECT_GT(moved, 0);
    // The window has 400 * 300 = 120000 pixels, so the limit is 15000. At a scale of about 0.39
    // the square is some 8 pixels a side and moves about 12, which leaves ample room.
    EXPECT_LT(moved, whole() / 8) << "only around the square's old and new place";

    SDL_SetWindowSize(r.window(), 500, 360);
    EXPECT_EQ(uploadedBy([&] { runtime.step(16); }), 500LL * 360) << "a resized window is uploaded whole";
    EXPECT_EQ(uploadedBy([&] { runtime.step(16); }), 0);

    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    // Names the window, as a real exposure would, so the event can be matched to this one.
    exposed.window.windowID = SDL_GetWindowID(r.window());
    SDL_PushEvent(&exposed);
    EXPECT_EQ(uploadedBy([&] { runtime.step(16); }), whole()) << "an uncovered window is uploaded whole";

    const support::TempFolder folder("gd_runtime_upload_");
    // The screenshot is the first to paint this move. If painting it also counted as showing it,
    // the following step would find nothing changed and the window would keep the old picture.
    dot->x = 160;
    ASSERT_TRUE(runtime.screenshot((folder.path() / "shot.png").string()));
    const long long shown = uploadedBy([&] { runtime.step(16); });
    EXPECT_GT(shown, 0) << "the screenshot's frame reaches the window";
    EXPECT_LT(shown, whole() / 8);
}

TEST(RuntimeWindow, TheMouseWithNoButtonHeldIsThePointer) {
    RuntimeDef d = test::headlessDef();
    d.headless = false;
    Runtime runtime{d};
    if (!runtime.renderer()) GTEST_SKIP() << "no window on this video driver";
    std::vector<std::string> seen;
    runtime.addPointerListener([&](const PointerEvent& e) { seen.push_back(e.inside ? "move" : "left"); });
    runtime.addTouchWatcher([&](const TouchEvent& e) {
        seen.push_back(e.phase == TouchPhase::Began ? "down" : e.phase == TouchPhase::Ended ? "up" : "drag");
    });
    // The event starts zeroed and the motion state stays 0 even during the drag, so the held
    // button is known only from the button event before it. The button events keep position 0, 0.
    auto push = [](Uint32 type) {
        SDL_Event ev{};
        ev.type = type;
        if (type == SDL_MOUSEMOTION) ev.motion.x = ev.motion.y = 100;
        else ev.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&ev);
    };
    // Four events give five entries, because the release ends the touch and then reports the
    // pointer at the place where the button came up.
    for (Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP}) push(type);
    runtime.step(16);
    EXPECT_EQ(seen, (std::vector<std::string>{"move", "down", "drag", "up", "move"}))
        << "a drag is a touch, not a hover; the pointer rests where the button came up";
    EXPECT_TRUE(runtime.pointer());
}

// Of the objects under the point, the topmost with a touch listener wins. The rectangle has none,
// so the search goes up to the group around it; where nothing listens the result is null.
TEST(RuntimeTest, TheTouchTargetIsTheTopmostListenerOrTheGroupAroundThePicture) {
    Runtime runtime{test::headlessDef()};
    auto button = newGroup(&runtime.stage());
    newRect(100, 100, 50, 50, button.get());
    button->setTouchListener([](const TouchEvent&) { return true; });
    EXPECT_EQ(runtime.touchTargetAt({100, 100}), button);
    EXPECT_EQ(runtime.touchTargetAt({300, 300}), nullptr);
    auto decoration = newRect(100, 100, 20, 20, &runtime.stage());
    EXPECT_EQ(runtime.touchTargetAt({100, 100}), button) << "a picture that takes no touch is passed through";
    // Added last, so it lies on top. It is invisible, yet isHitTestable lets it receive touches,
    // and it takes the point away from the button below.
    auto cover = newRect(100, 100, 200, 200, &runtime.stage());
    cover->isVisible = false;
    cover->isHitTestable = true;
    cover->setTouchListener([](const TouchEvent&) { return true; });
    EXPECT_EQ(runtime.touchTargetAt({100, 100}), cover);
}

// No frame is run here: the folders and the seeded generator must be ready once the constructor
// returns. The first number drawn has to match that of a separate Random(42).
TEST(RuntimeTest, FoldersAreMadeAndSeedIsApplied) {
    RuntimeDef d = test::headlessDef();
    d.seed = 42;
    Runtime runtime{d};
    EXPECT_TRUE(Storage::exists(runtime.storage().folder(Folder::Documents)));
    EXPECT_TRUE(Storage::exists(runtime.storage().folder(Folder::Temporary)));
    Random expected(42);
    EXPECT_EQ(runtime.random().next(), expected.next());
}

// A negative time means "not yet". A mark stores when it was called, and presentedMs stays
// negative until a frame has been drawn after that.
TEST(RuntimeMeasureTest, ReadyMarksKeepTheFirstCallAndWaitForTheNextDrawnFrame) {
    RuntimeDef d = test::headlessDef();
    d.softwareRenderer = true;
    Runtime runtime(d);
    runtime.advance(100);
    EXPECT_LT(runtime.firstFrameMs(), 0);  // headless frames are not drawn unless asked
    runtime.markReady("touchable");
    // Taken as a copy, so the values from the first call can still be compared after the second
    // one.
    const ReadyMark first = runtime.readyMarks().at("touchable");
    EXPECT_GE(first.calledMs, 0);
    EXPECT_LT(first.presentedMs, 0);
    runtime.markReady("touchable");
    EXPECT_EQ(runtime.readyMarks().at("touchable").calledMs, first.calledMs);
    runtime.setFrameRecording(true);
    runtime.setDrawEachFrame(true);
    runtime.advance(50);
    EXPECT_GE(runtime.readyMarks().at("touchable").presentedMs, first.calledMs);
    EXPECT_GE(runtime.firstFrameMs(), first.calledMs);
    ASSERT_EQ(runtime.frameSamples().size(), 3u);  // 16.7 + 16.7 + 16.6 ms
    // The first sample has no recorded frame before it to measure from, hence the negative
    // interval.
    EXPECT_LT(runtime.frameSamples()[0].intervalMs, 0);
    EXPECT_GE(runtime.frameSamples()[1].intervalMs, 0);
}

// Headless, drawing every frame as a window does.
struct DrawnFrames {
    Runtime runtime;
    // The zero-length advance paints the opening frame here, so that paintedOver counts only what
    // a test changes later.
    DrawnFrames() : runtime(drawingDef()) {
        runtime.setDrawEachFrame(true);
        runtime.advance(0);
    }
    // Static because it supplies the argument that builds the runtime, at which point the object
    // isn't complete yet.
    static RuntimeDef drawingDef() {
        RuntimeDef d = test::headlessDef();
        d.softwareRenderer = true;
        return d;
    }
    // Frames painted while `ms` pass.
    uint64_t paintedOver(double ms) {
        const uint64_t before = runtime.framesPainted();
        runtime.advance(ms);
        return runtime.framesPainted() - before;
    }
};

TEST(RuntimeDrawTest, OnlyFramesThatChangedSomethingArePainted) {
    DrawnFrames f;
    auto box = newRect(100, 100, 50, 50);
    // 17 ms makes two steps, 16.67 and 0.33 ms. The new box is painted in the first, and the
    // second finds nothing changed.
    EXPECT_EQ(f.paintedOver(17), 1u);
    EXPECT_EQ(f.paintedOver(500), 0u) << "nothing moves";
    box->y = 140;
    EXPECT_EQ(f.paintedOver(100), 1u) << "one property change, one frame";
    TweenDef t;
    t.time = 500;
    t.x = 400;
    f.runtime.transitions().to(box, t);
    // 500 ms holds 30 frames at 60 per second; the bound of 29 leaves room for one at the edge.
    // For the same reason the next stretch may still paint one.
    EXPECT_GE(f.paintedOver(500), 29u) << "an animation paints each of its frames";
    EXPECT_LE(f.paintedOver(500), 1u) << "and stops when it ends";
    f.runtime.timers().performWithDelay(200, [&] { box->setFillColor(1, 0, 0); });
    // The timer is due after 200 ms, so the first 150 stay quiet and the change falls within the
    // next 100.
    EXPECT_EQ(f.paintedOver(150), 0u);
    EXPECT_EQ(f.paintedOver(100), 1u) << "a timer's change";
    EXPECT_GT(f.runtime.framesStepped(), f.runtime.framesPainted()) << "the virtual clock steps every frame as before";
}

// msToNextFrame returns the shortest wait among timers, animations, listeners and pending work, 0
// when something needs a frame at once, and infinity when nothing is due. Each kind is added and
// taken away in turn, so every check starts from an idle runtime.
TEST(RuntimeTest, TheTimeToTheNextFrameIsTheNearestDueWork) {
    Runtime runtime(test::headlessDef());
    runtime.advance(0);
    const double none = std::numeric_limits<double>::infinity();
    EXPECT_EQ(runtime.msToNextFrame(), none);

    const TimerId timer = runtime.timers().performWithDelay(300, [] {});
    EXPECT_DOUBLE_EQ(runtime.msToNextFrame(), 300);
    runtime.advance(100);
    EXPECT_NEAR(runtime.msToNextFrame(), 200, 1e-6);
    runtime.timers().pause(timer);
    EXPECT_EQ(runtime.msToNextFrame(), none) << "a paused timer waits for its resume";

    auto box = newRect(0, 0, 10, 10);
    TweenDef later;
    // During its delay the tween counts like a timer of 500 ms. After that it needs every frame,
    // so the wait drops to 0 until it is cancelled.
    later.delay = 500;
    later.time = 100;
    later.x = 50;
    const TweenId tween = runtime.transitions().to(box, later);
    EXPECT_NEAR(runtime.msToNextFrame(), 500, 1e-6) << "a delayed animation";
    runtime.advance(500);
    EXPECT_EQ(runtime.msToNextFrame(), 0) << "a running animation";
    runtime.transitions().cancel(tween);
    EXPECT_EQ(runtime.msToNextFrame(), none);

    bool busy = false;
    // The second function tells whether the listener has work and is asked again each time, so
    // changing busy takes effect without registering anew. A stepper added without one counts as
    // busy until it is removed.
    const ListenerId quiet = runtime.addFrameListener([](double) {}, [&] { return busy; });
    EXPECT_EQ(runtime.msToNextFrame(), none) << "a listener with nothing to do";
    busy = true;
    EXPECT_EQ(runtime.msToNextFrame(), 0);
    runtime.removeFrameListener(quiet);
    const ListenerId always = runtime.addStepper([](double) {});
    EXPECT_EQ(runtime.msToNextFrame(), 0) << "a stepper that never says it is idle";
    runtime.removeStepper(always);
    EXPECT_EQ(runtime.msToNextFrame(), none);

    runtime.post([] {});
    EXPECT_EQ(runtime.msToNextFrame(), 0) << "posted work";
    // A zero-length advance still runs a frame. It uses up the pending work without moving the
    // clock, so the next check isn't answered by what was left over.
    runtime.advance(0);
    runtime.injectTouch(TouchPhase::Began, 5, 5);
    EXPECT_EQ(runtime.msToNextFrame(), 0) << "input changes what the next frame shows";
    runtime.advance(0);
    runtime.requestFrame();
    EXPECT_EQ(runtime.msToNextFrame(), 0);
    runtime.advance(0);
    EXPECT_EQ(runtime.msToNextFrame(), none);
}

// The live loop with a window on whatever video driver the tests have: it sleeps while nothing is
// due, yet the timer and another thread's work still run in the time given.
TEST(RuntimeWindow, TheLiveLoopSleepsUntilSomethingIsDue) {
    RuntimeDef d = test::headlessDef();
    d.headless = false;
    Runtime runtime{d};
    if (!runtime.renderer()) GTEST_SKIP() << "no window on this video driver";
    runtime.runFor(50);  // the window's own first events
    bool fired = false, posted = false;
    runtime.timers().performWithDelay(150, [&] { fired = true; });
    // Posts while the loop is likely asleep, well before the timer at 150 ms, so the post itself
    // has to be able to wake the loop.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        runtime.post([&] { posted = true; });
    });
    // Counted from here, so the frames of the opening 50 ms don't weigh on the limit.
    const uint64_t before = runtime.framesStepped();
    runtime.runFor(400);
    // The thread uses runtime and posted by reference, so it must end before they go out of scope;
    // destroying a thread that is still joinable would also terminate the program.
    other.join();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(posted);
    // About 24 frames if it stepped at 60 per second; a loaded machine only makes fewer.
    EXPECT_LE(runtime.framesStepped() - before, 6u);
}

}  // namespace
}  // namespace pf
