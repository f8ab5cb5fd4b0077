/*
 * Generates a tiny font on disk, registers it with a headless runtime and checks what BitmapText
 * makes of it: glyph positions, wrapping, and animations that run character by character. Time
 * moves only through advance, so the moment at which a character appears or an animation completes
 * can be worked out from its delay and duration. Characters are numbered from 1, and line breaks
 * take no number. The font has to be registered before a text is made, which the fixture does for
 * each test.
 */
#include "platform/BitmapText.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/Runtime.h"

namespace {

namespace fs = std::filesystem;

// A small font: every glyph is a 10 x 12 cell in one row, advancing 11 units, 2 units below
// the top of a 16-unit line.
constexpr const char* kChars = "0123456789ABCDE:,.'-";
// These repeat the numbers written out in writeFont, so both places must change together.
constexpr float kAdv = 11, kGlyphW = 10, kGlyphH = 12, kLine = 16, kTopOffset = 2;

// Returns void because the ASSERT macros leave the function with a plain return.
void writeFont(const fs::path& dir) {
    const int n = int(std::strlen(kChars));
    SDL_Surface* s = SDL_CreateRGBSurface(0, n * 10, 12, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < n; ++i) {
        // Inset by one pixel on each side, so neighbouring glyphs do not touch in the sheet.
        SDL_Rect r{i * 10 + 1, 1, 8, 10};
        // The green value sets each glyph apart. With 20 characters it reaches 230 and still fits
        // a byte.
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, 255, uint8_t(40 + i * 10), 40, 255));
    }
    ASSERT_EQ(IMG_SavePNG(s, (dir / "Tiny.png").string().c_str()), 0);
    SDL_FreeSurface(s);
    std::ofstream f(dir / "Tiny.json");
    f << R"({"image": "Tiny.png", "width": )" << n * 10 << R"(, "height": 12, "lineHeight": 16, "base": 12, "chars": ")"
      << kChars << R"(", "glyphs": [)";
    for (int i = 0; i < n; ++i)
        f << (i ? "," : "") << R"({"x":)" << i * 10 << R"(,"y":0,"w":10,"h":12,"ox":0,"oy":2,"adv":11})";
    f << "]}";
}

class BitmapTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("gd_btext_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        writeFont(dir);
        pf::RuntimeDef def;
        def.headless = true;
        def.resourceDir = dir.string();
        rt = std::make_unique<pf::Runtime>(def);
        // The runtime comes first, since Tiny.json is looked for in its resource folder. The 7 is
        // the width of a space, for which the font has no glyph.
        ASSERT_TRUE(pf::registerBitmapFont("TINY", "Tiny.json", 7));
        pf::setBitmapFontCharOffset("TINY", ',', 14);
    }
    void TearDown() override {
        rt.reset();
        fs::remove_all(dir);
    }
    std::shared_ptr<pf::BitmapText> make(const std::string& text, float wrap = 0, float spacing = 0) {
        pf::BitmapTextDef d;
        d.text = text;
        d.font = "TINY";
        d.x = 500;
        d.y = 300;
        d.wrapWidth = wrap;
        d.charSpacing = spacing;
        // Lines are 16 units high, so -4 sets each one 12 below the one before.
        d.lineSpacing = -4;
        return pf::newBitmapText(d);
    }
    // For an appearing text the state is where each character starts: it shows at 1.25 times its
    // size and shrinks to normal within 500 ms.
    static pf::CharAnimation popIn(double charDelay = 40) {
        pf::CharAnimation a;
        a.state.xScale = a.state.yScale = 1.25f;
        a.state.time = 500;
        a.charDelay = charDelay;
        return a;
    }
    fs::path dir;
    std::unique_ptr<pf::Runtime> rt;
};

TEST_F(BitmapTextTest, RegistrationNeedsMetricsAndPicture) {
    EXPECT_FALSE(pf::registerBitmapFont("NOPE", "Missing.json", 10));
    std::ofstream(dir / "NoPicture.json") << R"({"image": "none.png", "width": 10, "height": 12, "lineHeight": 16,
        "base": 12, "chars": "A", "glyphs": [{"x":0,"y":0,"w":10,"h":12,"ox":0,"oy":0,"adv":11}]})";
    // Here the metrics are readable and only the picture is missing. The name must stay
    // unregistered after either failure.
    EXPECT_FALSE(pf::registerBitmapFont("NOPE", "NoPicture.json", 10));
    EXPECT_EQ(pf::bitmapFont("NOPE"), nullptr);
    auto f = pf::bitmapFont("TINY");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->glyphs.size(), std::strlen(kChars));
    EXPECT_EQ(f->sheet->frameCount(), int(std::strlen(kChars)));
    EXPECT_EQ(f->glyph('b'), f->glyph('B')) << "a missing case falls back to the other";
    // Neither Z nor z is in the font, so there is no other case to fall back to.
    EXPECT_EQ(f->glyph('Z'), nullptr);
}

TEST_F(BitmapTextTest, LinesAreCentredOnThePositionWithSpacingAndOffsets) {
    // Two lines, "AAA" and "A,": each centred, the block centred vertically, the comma lowered.
    auto t = make("AAA\nA,", 0, -5);
    ASSERT_EQ(t->charCount(), 5);
    EXPECT_EQ(t->lineCount(), 2);
    // With a spacing of -5 the widths are 3 * 6 + 5 = 23 and 2 * 6 + 5 = 17.
    const float line1 = 3 * (kAdv - 5) + 5;  // advances with spacing, less the last spacing
    const float line2 = 2 * (kAdv - 5) + 5;
    EXPECT_FLOAT_EQ(t->width(), line1);
    EXPECT_FLOAT_EQ(t->height(), 2 * kLine - 4);
    EXPECT_FLOAT_EQ(t->x, 500);
    const float top = -t->height() / 2;
    // Character positions are glyph centres measured from the centre of the block: -11.5 + 5 =
    // -6.5 across and -14 + 2 + 6 = -6 down.
    EXPECT_FLOAT_EQ(t->charAt(1)->x, -line1 / 2 + kGlyphW / 2);
    EXPECT_FLOAT_EQ(t->charAt(1)->y, top + kTopOffset + kGlyphH / 2);
    // The fourth character is the first on the second line, as the line break is not counted. That
    // line is centred by its own width.
    EXPECT_FLOAT_EQ(t->charAt(4)->x, -line2 / 2 + kGlyphW / 2);
    EXPECT_FLOAT_EQ(t->charAt(4)->y, top + (kLine - 4) + kTopOffset + kGlyphH / 2);
    EXPECT_FLOAT_EQ(t->charAt(5)->y, t->charAt(4)->y + 14);
}

TEST_F(BitmapTextTest, WrapsAtWordsAndKeepsLongWordsWhole) {
    struct Case {
        const char* text;
        float wrap;
        int lines;
    } cases[] = {
        {"AB AB AB", 0, 1},
        {"AB AB AB", 60, 2},   // "AB AB" is 22 + 7 + 22 = 51 units
        {"AB AB AB", 40, 3},
        {"ABCDEABCDE A", 30, 2},
        {"A\n\nB", 0, 3},
    };
    for (const auto& c : cases) {
        auto t = make(c.text, c.wrap);
        EXPECT_EQ(t->lineCount(), c.lines) << c.text << " at " << c.wrap;
        // A word wider than the limit stays whole, so the longest one, ten letters or 110 units,
        // may exceed it.
        EXPECT_LE(t->width(), std::max(c.wrap, 10 * kAdv)) << c.text;
        t->destroy();
    }
}

TEST_F(BitmapTextTest, LeftToRightShowsTheLastCharacterAfterNMinusOneDelays) {
    auto t = make("ABCDE");
    bool complete = false;
    auto a = popIn();
    a.onComplete = [&] { complete = true; };
    t->animateIn(a);
    EXPECT_TRUE(t->charAt(1)->isVisible);
    EXPECT_FALSE(t->charAt(2)->isVisible) << "hidden before it appears";
    EXPECT_FLOAT_EQ(t->charAt(1)->xScale, 1.25f);
    // The fifth character is due after four delays, at 160 ms. This stops 1 ms before it.
    rt->advance(4 * 40 - 1);
    EXPECT_TRUE(t->charAt(4)->isVisible);
    EXPECT_FALSE(t->charAt(5)->isVisible);
    rt->advance(1);
    EXPECT_TRUE(t->charAt(5)->isVisible);
    EXPECT_GT(t->charAt(1)->xScale, 1.f);
    EXPECT_LT(t->charAt(1)->xScale, 1.25f);
    // The last character starts at 160 and needs 500 ms, so at 659 the text is not yet complete.
    // The next 17 ms pass the mark at 660.
    rt->advance(499);
    EXPECT_FALSE(complete);
    rt->advance(17);
    EXPECT_TRUE(complete);
    for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(t->charAt(i)->xScale, 1.f);
}

TEST_F(BitmapTextTest, OrdersStartCharactersAsNamed) {
    struct Case {
        const char* mode;
        // At 80 ms RIGHT_LEFT has started character 4 at 0, 3 at 40 and 2 at 80.
        double at;                 // ms after the start
        std::vector<int> visible;  // the characters shown by then
    } cases[] = {
        {"LEFT_RIGHT", 40, {1, 2}},
        {"RIGHT_LEFT", 0, {4}},
        {"RIGHT_LEFT", 80, {2, 3, 4}},
        {"ALL", 0, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        auto t = make("ABCD");
        auto a = popIn();
        a.order = pf::charOrderFromName(c.mode);
        t->animateIn(a);
        // At 0 the clock is not moved at all: the first characters have to be visible as soon as
        // animateIn returns.
        if (c.at > 0) rt->advance(c.at);
        std::vector<int> shown;
        for (int i = 1; i <= 4; ++i)
            if (t->charAt(i)->isVisible) shown.push_back(i);
        EXPECT_EQ(shown, c.visible) << c.mode << " at " << c.at;
        t->destroy();
    }
    // RANDOM starts one character per delay, each exactly once.
    auto t = make("ABCDE");
    std::vector<int> started;
    auto a = popIn();
    a.order = pf::CharOrder::Random;
    a.onChar = [&](int i) { started.push_back(i); };
    t->animateIn(a);
    rt->advance(4 * 40);
    // The order is random, so only the set of started characters can be compared. By 160 ms it has
    // to hold all five.
    EXPECT_EQ(std::set<int>(started.begin(), started.end()), (std::set<int>{1, 2, 3, 4, 5}));
}

TEST_F(BitmapTextTest, TextChangeRestartsTheAppearWhenAsked) {
    for (bool restart : {true, false}) {
        auto t = make("ABC");
        int completions = 0;
        auto a = popIn();
        a.restartOnChange = restart;
        a.onComplete = [&] { ++completions; };
        t->animateIn(a);
        // Three characters need 2 * 40 + 500 = 580 ms, so the first run is over before the text
        // changes.
        rt->advance(1000);
        ASSERT_EQ(completions, 1);
        t->setText("12345");
        ASSERT_EQ(t->charCount(), 5);
        // A restart hides the new fifth character until its turn at 160 ms. Without one, the new
        // text stands there complete at once.
        EXPECT_EQ(t->charAt(5)->isVisible, !restart);
        rt->advance(4 * 40);
        EXPECT_TRUE(t->charAt(5)->isVisible);
        rt->advance(600);
        EXPECT_EQ(completions, restart ? 2 : 1);
        t->destroy();
    }
}

TEST_F(BitmapTextTest, OutAnimationLeavesAndRemovesTheText) {
    auto t = make("ABC");
    std::vector<int> sounds;
    bool gone = false;
    pf::CharAnimation out;
    // For a leaving text the state is where each character ends up, the reverse of its role in
    // animateIn.
    out.order = pf::CharOrder::RightLeft;
    out.state.alpha = 0;
    out.state.x = 1024;
    out.state.time = 750;
    out.state.easing = pf::Easing::InQuad;
    out.startDelay = 3000;
    out.onChar = [&](int i) { sounds.push_back(i); };
    out.onComplete = [&] { gone = true; };
    out.removeWhenDone = true;
    t->animateOut(out);
    // 10 ms before the start delay is over, nothing may have moved or sounded.
    rt->advance(2990);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FLOAT_EQ(t->charAt(3)->alpha, 1);
    // The last character starts at 3000 + 2 * 40 = 3080 and is done at 3830. This reaches 3860.
    rt->advance(3 * 40 + 750);
    EXPECT_EQ(sounds, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(gone);
    EXPECT_FALSE(t->isAlive());
}

TEST_F(BitmapTextTest, LoopingAppearRunsAgainAfterEachCompletion) {
    auto t = make("AB");
    int completions = 0;
    auto a = popIn();
    a.loop = true;
    a.onComplete = [&] { ++completions; };
    t->animateIn(a);
    // One pass takes 40 + 500 = 540 ms, and 560 leaves some room for each restart. A fourth
    // completion could not come before 2160.
    rt->advance(3 * 560);
    EXPECT_EQ(completions, 3);
    t->stopAnimation();
    rt->advance(2000);
    EXPECT_EQ(completions, 3);
}

TEST_F(BitmapTextTest, RemovingTheTextCancelsItsAnimations) {
    auto t = make("ABCDE");
    bool complete = false;
    auto a = popIn();
    a.onComplete = [&] { complete = true; };
    // Taken as a baseline, so the comparison after the removal does not depend on timers the
    // runtime may hold for itself.
    const size_t timersBefore = rt->timers().count();
    t->animateIn(a);
    EXPECT_GT(rt->timers().count(), timersBefore);
    // At 60 ms two characters are animating and three still wait for their turn, so the removal
    // has both kinds of work to cancel.
    rt->advance(60);
    t->removeSelf();
    rt->advance(2000);
    EXPECT_FALSE(complete);
    EXPECT_EQ(rt->timers().count(), timersBefore);
}

TEST_F(BitmapTextTest, WobbleStaysInRangeThenSettlesAndRemovesItself) {
    auto t = make("123");
    pf::WobbleDef w;
    w.frequency = 90 * 3;
    w.duration = 1000;
    bool ended = false;
    w.onComplete = [&] { ended = true; };
    t->wobble(w);
    bool moved = false;
    for (int step = 0; step < 55; ++step) {
        rt->advance(17);
        for (int i = 1; i <= 3; ++i) {
            const auto* c = t->charAt(i);
            // The limits are 15 degrees and a quarter of the size either way, plus a little slack
            // for float rounding.
            EXPECT_LE(std::fabs(c->rotation), 15.001f);
            EXPECT_LE(std::fabs(c->xScale - 1), 0.2501f);
            EXPECT_LE(std::fabs(c->yScale - 1), 0.2501f);
            // Without this, a wobble that does nothing would satisfy the range checks.
            moved = moved || std::fabs(c->rotation) > 1;
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(t->isAlive());
    // The loop covered 55 * 17 = 935 ms, short of the duration. This brings the total to 1017,
    // after which the text has removed itself.
    rt->advance(1000 - 55 * 17 + 17);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(t->isAlive());
}

}  // namespace
