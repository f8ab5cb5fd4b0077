#include "platform/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "Harness.h"
#include "platform/Runtime.h"
#include "support/tempFolder.h"

namespace pf {
namespace {

// A solid opaque picture of one colour.
SDL_Surface* solid(int w, int h, Uint8 r, Uint8 g, Uint8 b) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
    return s;
}

struct Rgb {
    int r, g, b;
};

Rgb pixelOf(SDL_Surface* s, int x, int y) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    const Uint8* p = static_cast<const Uint8*>(c->pixels) + y * c->pitch + x * 4;
    const Rgb out{p[0], p[1], p[2]};
    SDL_FreeSurface(c);
    return out;
}

Rgb pngPixel(const std::string& file, int x, int y) {
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) return {-1, -1, -1};
    const Rgb out = pixelOf(s, x, y);
    SDL_FreeSurface(s);
    return out;
}

void expectNear(Rgb got, Rgb want, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, 3) << where;
    EXPECT_NEAR(got.g, want.g, 3) << where;
    EXPECT_NEAR(got.b, want.b, 3) << where;
}

// The headless runtime draws its screenshots with the software renderer, at 1 pixel per unit.
class RendererTest : public ::testing::Test {
protected:
    RendererTest() {
        RuntimeDef d = test::headlessDef();
        d.softwareRenderer = true;
        runtime = std::make_unique<Runtime>(d);
    }
    // A picture of one colour, px x px; its one frame is `frame` (picture pixels), which may
    // reach past the picture as the last row of a bitmap font sheet does.
    std::shared_ptr<Image> picture(Rgb c, float x, float y, float w, float h, int px = 16, Bounds frame = {}) {
        SDL_Surface* s = solid(px, px, Uint8(c.r), Uint8(c.g), Uint8(c.b));
        auto sheet = std::make_shared<ImageSheet>();
        sheet->sheetWidth = sheet->sheetHeight = float(px);
        sheet->frames.push_back(frame.width() > 0 ? frame : Bounds{0, 0, float(px), float(px)});
        sheet->texture = runtime->renderer()->textureFromSurface(s, "solid");
        SDL_FreeSurface(s);
        auto img = newImage(sheet, 1, w, h);
        img->x = x;
        img->y = y;
        return img;
    }
    std::string shot(const std::string& name) {
        const std::string file = scratch(name);
        EXPECT_TRUE(runtime->screenshot(file));
        return file;
    }
    std::string scratch(const std::string& name) const { return (m_scratch.path() / ("renderer_" + name + ".png")).string(); }
    std::string scratchFolder() const { return m_scratch.path().string(); }
    std::unique_ptr<Runtime> runtime;

private:
    support::TempFolder m_scratch{"gd_renderer_"};
};

TEST_F(RendererTest, AFrameOfOnlyTexturedQuadsIsInTheScreenshot) {
    ASSERT_NE(runtime->renderer(), nullptr);
    picture({255, 0, 0}, 200, 200, 100, 100);
    // Its frame's bottom half lies below the picture: the top half is drawn where it belongs.
    picture({0, 0, 255}, 600, 400, 80, 80, 20, {0, 10, 20, 30});
    picture({0, 255, 0}, 800, 200, 33, 33, 33);
    const std::string file = shot("textured_only");
    expectNear(pngPixel(file, 200, 200), {255, 0, 0}, "first picture");
    expectNear(pngPixel(file, 600, 380), {0, 0, 255}, "what of the frame lies inside its picture");
    expectNear(pngPixel(file, 600, 420), {0, 0, 0}, "what lies past the picture");
    expectNear(pngPixel(file, 800, 200), {0, 255, 0}, "third picture");
    expectNear(pngPixel(file, 10, 10), {0, 0, 0}, "background");
    EXPECT_EQ(runtime->renderer()->failedDraws(), 0);
}

TEST_F(RendererTest, TheLastDrawOfTheFrameIsInTheScreenshot) {
    auto bg = newRect(512, 371, 1024, 742);
    bg->setFillColor(0.5f, 0.5f, 0.5f);
    picture({0, 255, 0}, 300, 300, 60, 60);
    picture({255, 255, 0}, 700, 300, 60, 60)->blendMode = BlendMode::Add;
    // A wobbling glyph from a sheet's cut-off last row, turned and stretched as the wobble does.
    auto last = picture({255, 0, 255}, 500, 500, 40, 40, 32, {0, 0, 32, 35});
    last->rotation = 10;
    last->xScale = 1.2f;
    const std::string file = shot("last_textured");
    expectNear(pngPixel(file, 300, 300), {0, 255, 0}, "middle picture");
    expectNear(pngPixel(file, 700, 300), {255, 255, 127}, "added picture");
    expectNear(pngPixel(file, 500, 500), {255, 0, 255}, "last picture");
    EXPECT_EQ(runtime->renderer()->failedDraws(), 0);
}

TEST_F(RendererTest, EachOfSeveralScreenshotsHoldsItsOwnFrame) {
    auto img = picture({255, 0, 0}, 200, 200, 100, 100);
    expectNear(pngPixel(shot("first"), 200, 200), {255, 0, 0}, "first frame");
    img->x = 600;
    const std::string second = shot("second");
    expectNear(pngPixel(second, 200, 200), {0, 0, 0}, "moved away");
    expectNear(pngPixel(second, 600, 200), {255, 0, 0}, "moved here");
}

TEST(LetterboxTest, TheVisibleAreaIsFittedCentredIntoAnyOutput) {
    const ScreenMetrics launch = ScreenMetrics::forWindow(1024, 742);
    const ScreenMetrics wide = ScreenMetrics::forWindow(1280, 800);
    struct Case {
        int w, h;
        ScreenMetrics m;
        int x, y, boxW, boxH;
    };
    const Case cases[] = {
        {1024, 742, launch, 0, 0, 1024, 742},
        {2048, 1484, launch, 0, 0, 2048, 1484},  // a HiDPI drawable of the same window
        {800, 800, launch, 0, 110, 800, 580},     // taller: bars above and below
        {1920, 600, launch, 546, 0, 828, 600},    // wider: bars left and right
        {1920, 1080, launch, 215, 0, 1490, 1080}, // fullscreen from the launch window
        {1280, 800, wide, 0, 0, 1280, 800},
        {1024, 742, wide, 0, 51, 1024, 640},      // a wide layout in a narrower window
        {1, 1, launch, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " showing " + std::to_string(c.m.screenW));
        const Letterbox b = Letterbox::fit(c.w, c.h, c.m);
        EXPECT_EQ(b.x, c.x);
        EXPECT_EQ(b.y, c.y);
        EXPECT_EQ(b.w, c.boxW);
        EXPECT_EQ(b.h, c.boxH);
        // Centred: the bars on either side differ by a rounding at most.
        EXPECT_LE(std::abs((c.w - b.x - b.w) - b.x), 1);
        EXPECT_LE(std::abs((c.h - b.y - b.h) - b.y), 1);
        EXPECT_NEAR(b.offX + c.m.screenW * b.scale / 2, c.w / 2.f, 1e-3);
        EXPECT_NEAR(b.offY + c.m.screenH * b.scale / 2, c.h / 2.f, 1e-3);
    }
}

// The layout was made for the launch window; the window now has another shape. Whatever the
// game draws past the visible area (a backdrop larger than the screen, a clipped group reaching
// beyond it) stays out of the bars.
TEST_F(RendererTest, NothingIsDrawnInTheBarsOfAnOddlyShapedOutput) {
    auto all = newRect(512, 371, 4000, 4000);
    all->setFillColor(1, 0, 0);
    auto panel = newGroup();
    panel->setClip({-500, 600, 1500, 1500});
    newRect(512, 700, 3000, 400, panel.get())->setFillColor(0, 1, 0);

    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> bars, inside;
    };
    // 803 x 601: the visible area is rows 10 to 590; 1921 x 600: columns 546 to 1374.
    const Case cases[] = {
        {803, 601, {{400, 0}, {400, 9}, {0, 591}, {802, 600}}, {{400, 10}, {0, 300}, {802, 590}}},
        {1921, 600, {{0, 300}, {545, 0}, {1375, 599}, {1920, 300}}, {{546, 0}, {1374, 599}, {960, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto r = Renderer::createSoftware(c.w, c.h);
        ASSERT_TRUE(r);
        r->setView(runtime->metrics());
        r->render(runtime->root());
        const std::string file = scratch("bars_" + std::to_string(c.w));
        ASSERT_TRUE(r->savePng(file));
        for (auto [x, y] : c.bars) expectNear(pngPixel(file, x, y), {0, 0, 0}, "bar " + std::to_string(x) + "," + std::to_string(y));
        for (auto [x, y] : c.inside) {
            const Rgb got = pngPixel(file, x, y);
            EXPECT_TRUE(got.r > 200 || got.g > 200) << "content at " << x << "," << y;
        }
        // The clipped green band ends at the visible area's bottom edge too.
        const Letterbox& b = r->letterbox();
        expectNear(pngPixel(file, b.x + b.w / 2, b.y + b.h - 1), {0, 255, 0}, "clipped group inside");
        if (b.y + b.h < c.h) {
            expectNear(pngPixel(file, b.x + b.w / 2, b.y + b.h), {0, 0, 0}, "clipped group below");
        }
    }
}

// A window drawn by SDL itself (what a machine without a GPU gets) is the software renderer,
// smoothing scaled pictures as the off-screen one does, and shows what was drawn.
// The whole output as it stands, to compare a frame painted in pieces with the same one painted whole.
std::vector<Uint32> outputPixels(Renderer& r) {
    int w = 0, h = 0;
    r.outputSize(w, h);
    std::vector<Uint32> px(size_t(w) * size_t(h));
    EXPECT_EQ(SDL_RenderReadPixels(r.sdl(), nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4), 0);
    return px;
}

// How many pixels of two outputs differ by more than a rounding step in any colour channel.
size_t pixelsApart(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    size_t apart = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        bool off = false;
        for (int k = 0; k < 24; k += 8) off = off || std::abs(int((a[i] >> k) & 255) - int((b[i] >> k) & 255)) > 4;
        apart += off;
    }
    return apart + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// The same frame painted whole twice: first by SDL's own quads and triangles, then from prepared
// copies (left on, so the caller can go on drawing from them).
template <typename Root>
std::pair<std::vector<Uint32>, std::vector<Uint32>> drawnBothWays(Renderer& r, const Root& root) {
    r.setPreparedCopies(false);
    r.invalidate();
    r.render(root);
    auto bySdl = outputPixels(r);
    r.setPreparedCopies(true);
    r.invalidate();
    r.render(root);
    return {std::move(bySdl), outputPixels(r)};
}

TEST_F(RendererTest, AFrameLikeTheOneShownPaintsNothing) {
    Renderer& r = *runtime->renderer();
    auto a = picture({200, 40, 40}, 100, 100, 50, 50);
    EXPECT_TRUE(r.render(runtime->root()));
    EXPECT_GT(r.paintedPixelsLastFrame(), 0);
    EXPECT_FALSE(r.render(runtime->root()));
    EXPECT_EQ(r.paintedPixelsLastFrame(), 0);
    a->x = 100;  // written, but to the same value
    EXPECT_FALSE(r.render(runtime->root()));
    r.invalidate();
    EXPECT_TRUE(r.render(runtime->root()));
    int w = 0, h = 0;
    r.outputSize(w, h);
    EXPECT_EQ(r.paintedPixelsLastFrame(), long(w) * h);
}

// Each change, painted only where it changed, leaves the very pixels a whole repaint makes, and
// paints less than the whole output.
TEST_F(RendererTest, APartlyPaintedFrameEqualsTheWholeRepaint) {
    Renderer& r = *runtime->renderer();
    auto back = picture({30, 90, 200}, 512, 371, 1024, 742);
    auto a = picture({200, 40, 40}, 300, 200, 120, 120);
    auto b = picture({40, 200, 40}, 360, 240, 120, 120);
    auto clipped = newGroup();
    clipped->setClip({600, 300, 760, 460});
    auto inClip = newRect(700, 400, 200, 200, clipped.get());
    inClip->setFillColor(0.9f, 0.8f, 0.1f, 0.7f);
    auto ring = newCircle(150, 600, 60);
    ring->setFillColor(1, 1, 1, 0.5f);
    ring->setStrokeColor(0, 0, 0, 1);
    ring->strokeWidth = 4;
    r.render(runtime->root());

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"move", [&] { a->x += 37; }},
        {"fade", [&] { b->alpha = 0.4f; }},
        {"to front", [&] { a->toFront(); }},
        {"tint", [&] { a->setFillColor(0.5f, 1, 1); }},
        {"scale and turn", [&] { b->xScale = 1.3f; b->rotation = 20; }},
        {"hide", [&] { b->isVisible = false; }},
        {"clip moves", [&] { clipped->setClip({620, 320, 700, 420}); }},
        {"clipped child moves", [&] { inClip->y -= 50; }},
        {"shape colour", [&] { ring->setStrokeColor(1, 0, 0, 1); }},
        {"insert", [&] { picture({250, 250, 250}, 800, 150, 40, 40); }},
        {"remove", [&] { a->removeSelf(); }},
        {"multiply blend", [&] { ring->blendMode = BlendMode::Multiply; }},
    };
    int w = 0, h = 0;
    r.outputSize(w, h);
    for (const Change& c : changes) {
        c.apply();
        ASSERT_TRUE(r.render(runtime->root())) << c.what;
        EXPECT_LT(r.paintedPixelsLastFrame(), long(w) * h / 2) << c.what;
        const auto partly = outputPixels(r);
        r.invalidate();
        r.render(runtime->root());
        const auto whole = outputPixels(r);
        size_t differ = 0;
        for (size_t i = 0; i < whole.size(); ++i) differ += partly[i] != whole[i];
        EXPECT_EQ(differ, 0u) << c.what;
    }
}

// An opaque plain rectangle with its corners on whole pixels (a page's background, the splash)
// covers exactly the pixels inside it, in exactly its colour, over a textured background and
// under what is drawn after it; painted in part (something else moved) it leaves the very pixels
// a whole repaint makes.
TEST_F(RendererTest, AnOpaqueRectangleOnWholePixelsCoversExactlyItsPixels) {
    Renderer& r = *runtime->renderer();
    int w = 0, h = 0;
    r.outputSize(w, h);
    ASSERT_EQ(w, 1024);  // one pixel a unit: content boxes below are output pixels
    picture({30, 90, 200}, 512, 371, 1024, 742);
    auto clipped = newGroup();
    clipped->setClip({600, 300, 760, 460});
    r.render(runtime->root());
    const auto background = outputPixels(r);

    struct Case {
        const char* what;
        float x, y, w, h, rotation;
        Group* parent;
        SDL_Rect box;  // the pixels it must cover
    };
    const Case cases[] = {
        {"the whole output", 512, 371, 1024, 742, 0, nullptr, {0, 0, 1024, 742}},
        {"a small one", 110, 60, 40, 20, 0, nullptr, {90, 50, 40, 20}},
        {"turned a right angle", 300, 300, 40, 20, 90, nullptr, {290, 280, 20, 40}},
        {"past the output's corner", 10, 20, 100, 60, 0, nullptr, {0, 0, 60, 50}},
        {"in a clipped group", 600, 300, 100, 100, 0, clipped.get(), {600, 300, 50, 50}},
    };
    const Uint32 colour = 0xFFE0701Au;
    for (const Case& c : cases) {
        auto rect = newRect(c.x, c.y, c.w, c.h, c.parent);
        rect->rotation = c.rotation;
        rect->setFillColor(0xE0 / 255.f, 0x70 / 255.f, 0x1A / 255.f);
        // Drawn after it: must stay on top wherever the frame is painted.
        auto over = picture({250, 250, 250}, float(c.box.x + 5), float(c.box.y + 5), 6, 6);
        auto far = picture({10, 200, 10}, 900, 650, 20, 20);
        r.invalidate();
        r.render(runtime->root());
        const auto whole = outputPixels(r);
        size_t wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const bool inRect = x >= c.box.x && x < c.box.x + c.box.w && y >= c.box.y && y < c.box.y + c.box.h;
                const bool inOver = x >= c.box.x + 2 && x < c.box.x + 8 && y >= c.box.y + 2 && y < c.box.y + 8;
                const bool inFar = x >= 890 && x < 910 && y >= 640 && y < 660;
                if (inOver || inFar) continue;
                wrong += (whole[i] | 0xFF000000u) != (inRect ? colour : background[i] | 0xFF000000u);
            }
        EXPECT_EQ(wrong, 0u) << c.what;
        EXPECT_EQ(whole[size_t(c.box.y + 5) * size_t(w) + size_t(c.box.x + 5)] | 0xFF000000u, 0xFFFAFAFAu) << c.what;
        far->x -= 30;
        ASSERT_TRUE(r.render(runtime->root())) << c.what;
        EXPECT_LT(r.paintedPixelsLastFrame(), long(w) * h / 2) << c.what;
        const auto partly = outputPixels(r);
        r.invalidate();
        r.render(runtime->root());
        const auto repainted = outputPixels(r);
        size_t differ = 0;
        for (size_t i = 0; i < repainted.size(); ++i) differ += partly[i] != repainted[i];
        EXPECT_EQ(differ, 0u) << c.what;
        rect->removeSelf();
        over->removeSelf();
        far->removeSelf();
    }
    EXPECT_EQ(r.failedDraws(), 0);
}

// Changes over a backdrop that held still are painted from its composed copy, and leave the very
// pixels a repaint from nothing makes; a change to the backdrop itself is never painted from
// the old copy.
TEST_F(RendererTest, AFramePaintedOverTheKeptBackdropEqualsTheWholeRepaint) {
    Renderer& r = *runtime->renderer();
    auto back = picture({30, 90, 200}, 512, 371, 1024, 742);
    auto tile = picture({240, 240, 240}, 200, 150, 300, 200);
    tile->alpha = 0.5f;
    tile->rotation = 10;
    auto shade = newRect(600, 500, 500, 300);
    shade->setFillColor(0.2f, 0.6f, 0.9f, 1);
    shade->blendMode = BlendMode::Multiply;
    auto a = picture({200, 40, 40}, 300, 200, 120, 120);
    r.render(runtime->root());
    // Three frames of the sprite alone moving: the first three primitives hold still.
    for (int i = 0; i < 3; ++i) {
        a->x += 5;
        r.render(runtime->root());
    }
    ASSERT_EQ(r.backdropPrimsLastFrame(), 3u);

    struct Change {
        const char* what;
        std::function<void()> apply;
        size_t fromBackdrop;  // primitives the frame takes from the backdrop
    };
    const std::vector<Change> changes = {
        {"sprite moves", [&] { a->x += 37; }, 3},
        {"sprite turns over the tile", [&] { a->rotation = 30; a->y = 160; }, 3},
        {"backdrop tinted", [&] { back->setFillColor(0.8f, 1, 0.9f); }, 0},
        {"sprite moves after", [&] { a->x -= 20; }, 0},
        {"backdrop made again", [&] { a->y += 30; }, 3},
        {"tile fades: the backdrop keeps what held still", [&] { tile->alpha = 0.8f; }, 1},
        {"sprite slips under the tile", [&] { a->toBack(); back->toBack(); }, 1},
    };
    int w = 0, h = 0;
    r.outputSize(w, h);
    for (const Change& c : changes) {
        c.apply();
        ASSERT_TRUE(r.render(runtime->root())) << c.what;
        EXPECT_EQ(r.backdropPrimsLastFrame(), c.fromBackdrop) << c.what;
        const auto kept = outputPixels(r);
        r.invalidate();
        r.render(runtime->root());
        const auto whole = outputPixels(r);
        size_t differ = 0;
        for (size_t i = 0; i < whole.size(); ++i) differ += kept[i] != whole[i];
        EXPECT_EQ(differ, 0u) << c.what;
    }
}

// A scaled, tinted, faded or turned picture drawn from a copy prepared as it appears looks as SDL
// draws the quad itself: the same colours inside, at most its outline drawn otherwise.
// A still one is drawn from the same copy frame after frame, and a turning one leaves no pile of
// copies behind.
TEST_F(RendererTest, APreparedCopyDrawsThePictureAsSdlDrawsIt) {
    Renderer& r = *runtime->renderer();
    ASSERT_TRUE(r.preparedCopies());
    auto back = picture({30, 90, 200}, 512, 371, 1024, 742);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 40, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                SDL_MapRGBA(s->format, Uint8(x * 6), Uint8(y * 6), Uint8(255 - x * 3), Uint8(x < 4 ? 0 : 60 + y * 4));
    auto sheet = std::make_shared<ImageSheet>();
    sheet->sheetWidth = sheet->sheetHeight = 40;
    sheet->frames.push_back(Bounds{0, 0, 40, 40});
    sheet->texture = r.textureFromSurface(s, "gradient");
    SDL_FreeSurface(s);
    auto img = newImage(sheet, 1, 40, 40);
    auto dot = picture({250, 250, 250}, 800, 600, 16, 16);
    struct Case {
        const char* what;
        float scale, rotation, alpha;
        Color tint;
        bool mirrored;
    };
    const Case cases[] = {
        {"grown", 3.3f, 0, 1, {1, 1, 1, 1}, false},
        {"shrunk", 0.6f, 0, 1, {1, 1, 1, 1}, false},
        {"tinted", 1, 0, 1, {1, 0.4f, 0.2f, 1}, false},
        {"faded and grown", 2.1f, 0, 0.45f, {1, 1, 1, 1}, false},
        {"turned", 2.5f, 33, 1, {1, 1, 1, 1}, false},
        {"turned, tinted, mirrored", 1.8f, -70, 0.8f, {0.3f, 1, 0.6f, 1}, true},
    };
    for (const Case& c : cases) {
        img->x = 300.37f;
        img->y = 250.81f;
        img->xScale = c.mirrored ? -c.scale : c.scale;
        img->yScale = c.scale;
        img->rotation = c.rotation;
        img->alpha = c.alpha;
        img->setFillColor(c.tint.r, c.tint.g, c.tint.b, c.tint.a);
        const auto [bySdl, prepared] = drawnBothWays(r, runtime->root());
        const long made = r.preparedCopiesMade();
        EXPECT_GT(r.preparedBytes(), 0) << c.what;
        int w = 0, h = 0;
        r.outputSize(w, h);
        // SDL's blending paths round apart by a step or two; a pixel further off is one the two
        // drew from different picture pixels or covered differently, which only its edges may be.
        const size_t far = pixelsApart(bySdl, prepared);
        const float side = 40 * c.scale;
        EXPECT_LE(far, size_t(8 * side + 16)) << c.what;
        // Drawn again, something elsewhere moving, from the same copy.
        dot->x += 20;
        r.render(runtime->root());
        dot->x -= 20;
        r.render(runtime->root());
        EXPECT_EQ(r.preparedCopiesMade(), made) << c.what;
    }
    img->alpha = 1;
    img->xScale = img->yScale = 2;
    for (int i = 0; i < 30; ++i) {
        img->rotation = float(i * 7);
        r.render(runtime->root());
    }
    EXPECT_LE(r.preparedBytes(), 2L * 4 * 120 * 120);
    EXPECT_EQ(r.failedDraws(), 0);
}

// A prepared copy with wide clear areas (a frame round a hole, a word) is blended only where it
// shows, in pieces of the copy: each piece lands on its own place with its own pixels, so the
// picture looks as SDL draws it whole.
TEST_F(RendererTest, ACopyBlendedInPiecesLooksAsTheWholePicture) {
    Renderer& r = *runtime->renderer();
    picture({30, 90, 200}, 512, 371, 1024, 742);
    constexpr int kSide = 200;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const bool hole = (x >= 50 && x < 170 && y >= 40 && y < 160) || x < 45;
            static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] =
                SDL_MapRGBA(s->format, Uint8(x), Uint8(y), Uint8((x * 7 + y * 3) & 255), hole ? 0 : 230);
        }
    auto sheet = std::make_shared<ImageSheet>();
    sheet->sheetWidth = sheet->sheetHeight = kSide;
    sheet->frames.push_back(Bounds{0, 0, kSide, kSide});
    sheet->texture = r.textureFromSurface(s, "frame");
    SDL_FreeSurface(s);
    auto img = newImage(sheet, 1, kSide, kSide);
    img->x = 400.3f;
    img->y = 300.6f;
    const struct {
        const char* what;
        float scale, rotation;
        size_t outline;  // pixels the two may cover differently
    } cases[] = {{"tinted", 1, 0, 0}, {"grown", 1.7f, 0, 8 * 340}, {"turned", 1.3f, 21, 8 * 260}};
    for (const auto& c : cases) {
        img->xScale = img->yScale = c.scale;
        img->rotation = c.rotation;
        img->setFillColor(1, 0.8f, 0.6f, 1);
        const auto [bySdl, prepared] = drawnBothWays(r, runtime->root());
        EXPECT_GT(r.preparedBytes(), 0) << c.what;
        const size_t far = pixelsApart(bySdl, prepared);
        EXPECT_LE(far, c.outline) << c.what;
    }
    EXPECT_EQ(r.failedDraws(), 0);
}

// Copies blended into the output by the renderer itself leave the very bytes SDL's blit leaves:
// every alpha over every level of every channel under it, whole, faded, turned, cut by a clip
// and painted again in part.
TEST_F(RendererTest, CopiesBlendedHereLeaveSdlsOwnBytes) {
    Renderer& r = *runtime->renderer();
#if defined(__x86_64__)
    ASSERT_TRUE(r.ownBlending());  // SDL blends the same on every x86-64 machine
#endif
    auto sheetOf = [&](int w, int h, const std::function<Uint32(SDL_PixelFormat*, int, int)>& pixel) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = pixel(s->format, x, y);
        auto sheet = std::make_shared<ImageSheet>();
        sheet->sheetWidth = float(w);
        sheet->sheetHeight = float(h);
        sheet->frames.push_back(Bounds{0, 0, float(w), float(h)});
        sheet->texture = r.textureFromSurface(s, "levels");
        SDL_FreeSurface(s);
        return sheet;
    };
    // Unscaled: SDL's scaled copy of a part lands a pixel apart from its whole one.
    auto under = sheetOf(1024, 742, [](SDL_PixelFormat* f, int x, int y) {
        return SDL_MapRGBA(f, Uint8(x), Uint8(y), Uint8((x * 3 + y * 5) & 255), 255);
    });
    auto back = newImage(under, 1, 1024, 742);
    back->x = 512;
    back->y = 371;
    // Alpha along x, colours along y.
    auto over = sheetOf(256, 64, [](SDL_PixelFormat* f, int x, int y) {
        return SDL_MapRGBA(f, Uint8(y * 4), Uint8(255 - y * 4), Uint8((x + y * 37) & 255), Uint8(x));
    });
    std::vector<std::shared_ptr<Image>> shown;
    auto place = [&](Group* parent, float x, float y, float scale, float rotation, float alpha) {
        auto img = newImage(over, 1, 256, 64, parent);
        img->x = x;
        img->y = y;
        img->xScale = img->yScale = scale;
        img->rotation = rotation;
        img->alpha = alpha;
        shown.push_back(img);
    };
    place(nullptr, 300.4f, 120.7f, 1.5f, 0, 1);
    place(nullptr, 700, 260, 2.2f, 0, 0.55f);
    place(nullptr, 420, 430, 1.3f, 27, 1);
    auto clipped = newGroup();
    clipped->setClip({560, 480, 860, 700});
    place(clipped.get(), 700, 590, 1.8f, -12, 0.8f);
    shown.back()->setFillColor(1, 0.6f, 0.3f);

    auto byBoth = [&](const char* what) {
        const auto here = outputPixels(r);
        EXPECT_GT(r.ownBlendedPixelsLastFrame(), 0) << what;
        r.setOwnBlending(false);
        r.invalidate();
        r.render(runtime->root());
        const auto bySdl = outputPixels(r);
        r.setOwnBlending(true);
        size_t differ = 0;
        for (size_t i = 0; i < bySdl.size(); ++i) differ += here[i] != bySdl[i];
        EXPECT_EQ(differ, 0u) << what;
    };
    r.invalidate();
    r.render(runtime->root());
    byBoth("whole");
    shown[2]->rotation += 5;
    shown[3]->x -= 31;
    ASSERT_TRUE(r.render(runtime->root()));
    byBoth("in part");
    EXPECT_EQ(r.failedDraws(), 0);
}

// A turned copy covers exactly the pixels whose centres lie inside the turned picture: every one
// clearly inside is drawn, none clearly outside, whatever the angle (a quarter turn included,
// where a row runs along an edge) and however it is mirrored.
TEST_F(RendererTest, ATurnedCopyCoversThePixelsWhoseCentresItCovers) {
    Renderer& r = *runtime->renderer();
    constexpr float kX = 400.3f, kY = 300.6f, kW = 90, kH = 50;
    auto img = picture({255, 0, 0}, kX, kY, kW, kH);
    const struct {
        float rotation;
        bool mirrored;
    } cases[] = {{90, false}, {33, false}, {45, true}, {-70, false}, {180.5f, true}, {271, false}};
    int w = 0, h = 0;
    r.outputSize(w, h);
    for (const auto& c : cases) {
        img->rotation = c.rotation;
        img->xScale = c.mirrored ? -1.f : 1.f;
        r.invalidate();
        r.render(runtime->root());
        ASSERT_GT(r.preparedBytes(), 0) << c.rotation;
        const auto px = outputPixels(r);
        const double a = double(c.rotation) * 3.14159265358979323846 / 180, ca = std::cos(a), sa = std::sin(a);
        size_t wrong = 0;
        for (int y = 200; y < 400; ++y)
            for (int x = 300; x < 500; ++x) {
                // The centre in the picture's own axes: inside within half its sides.
                const double dx = x + 0.5 - double(kX), dy = y + 0.5 - double(kY);
                const double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
                const double margin = std::min(double(kW) / 2 - std::fabs(u), double(kH) / 2 - std::fabs(v));
                if (std::fabs(margin) < 0.01) continue;  // on an edge: either way
                const bool drawn = (px[size_t(y * w + x)] & 0xFFFFFFu) == 0xFF0000u;
                wrong += drawn != (margin > 0);
            }
        EXPECT_EQ(wrong, 0u) << c.rotation;
    }
}

// A shape drawn from its prepared copy covers the pixels SDL's triangles cover, in their colour,
// but for a few on its outline; a still one is drawn from the same copy frame after frame.
TEST_F(RendererTest, APreparedShapeDrawsAsSdlFillsItsTriangles) {
    Renderer& r = *runtime->renderer();
    picture({30, 90, 200}, 512, 371, 1024, 742);
    auto dot = picture({250, 250, 250}, 900, 650, 16, 16);
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Shape>()> make;
        float outline;  // its length, in pixels
    };
    const Case cases[] = {
        {"rectangle", [] { auto s = newRect(300.4f, 250.7f, 220.3f, 130.6f); s->setFillColor(0.9f, 0.3f, 0.1f, 0.6f); return s; }, 702},
        {"circle", [] { auto s = newCircle(420.5f, 300.25f, 90); s->setFillColor(0.2f, 1, 0.4f, 1); return s; }, 566},
        {"turned rounded ring",
         [] {
             auto s = newRoundedRect(500, 330, 400, 260, 60);
             s->setFillColor(1, 1, 1, 0.3f);
             s->setStrokeColor(0.1f, 0.1f, 0.9f, 0.8f);
             s->strokeWidth = 6;
             s->rotation = 12;
             return s;
         },
         2 * 1240},
    };
    for (const Case& c : cases) {
        auto shape = c.make();
        const auto [bySdl, prepared] = drawnBothWays(r, runtime->root());
        const long made = r.preparedCopiesMade();
        EXPECT_GT(r.preparedBytes(), 0) << c.what;
        const size_t far = pixelsApart(bySdl, prepared);
        EXPECT_LE(far, size_t(c.outline)) << c.what;
        dot->x += 20;
        r.render(runtime->root());
        EXPECT_EQ(r.preparedCopiesMade(), made) << c.what;
        shape->removeSelf();
    }
    EXPECT_EQ(r.failedDraws(), 0);
}

// Large shapes that change size every frame (a glow following a pulsing title) are each drawn
// from a new copy every frame: the copies the frame before drew make room for them, instead of
// filling the budget so that the last shapes fall back to SDL's triangles.
TEST_F(RendererTest, ShapesResizedEachFrameAllGetNewCopies) {
    Renderer& r = *runtime->renderer();
    std::vector<std::shared_ptr<Shape>> shapes;
    for (int i = 0; i < 3; ++i) {
        // 1.4 MB of copy each: three fit in the budget, six do not.
        shapes.push_back(newRoundedRect(300.f + float(i) * 200, 371, 590, 590, 40));
        shapes.back()->setFillColor(1, 0.9f, 0.2f * float(i), 0.2f);  // each its own copy
    }
    r.render(runtime->root());
    for (int frame = 1; frame <= 4; ++frame) {
        for (auto& s : shapes) s->setSize(590.f - float(frame), 590.f - float(frame));
        const long made = r.preparedCopiesMade();
        r.render(runtime->root());
        EXPECT_EQ(r.preparedCopiesMade() - made, 3) << "frame " << frame;
    }
}

// Quads at fractional corners and sizes, scaled up and down, tinted, faded and clipped, drawn by
// SDL's software renderer as given and as snapped: the pixels must be the same.
TEST(RendererSnap, ASnappedQuadDrawsThePixelsOfTheQuadAsGiven) {
    constexpr int kSide = 160;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* ren = SDL_CreateSoftwareRenderer(out);
    ASSERT_NE(ren, nullptr);
    SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            static_cast<Uint32*>(pic->pixels)[y * pic->pitch / 4 + x] =
                SDL_MapRGBA(pic->format, Uint8(x * 16), Uint8(y * 16), Uint8(255 - x * 8), Uint8(40 + x * 13));
    SDL_Texture* tex = SDL_CreateTextureFromSurface(ren, pic);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    struct Case {
        float x0, y0, x1, y1;
        SDL_Color tint;
        bool clipped;
    };
    const Case cases[] = {
        {10.3f, 12.7f, 26.3f, 28.7f, {255, 255, 255, 255}, false},
        {10.6f, 12.2f, 90.1f, 57.95f, {255, 255, 255, 255}, false},
        {0.4f, 0.9f, 9.3f, 7.2f, {200, 120, 255, 180}, false},
        {33.99f, 40.01f, 151.5f, 159.99f, {255, 255, 255, 90}, true},
        {70.5f, 70.5f, 70.9f, 120.5f, {255, 255, 255, 255}, false},
        {5.5f, 100.25f, 155.75f, 101.5f, {90, 255, 90, 255}, true},
    };
    auto draw = [&](const SDL_Vertex* v, bool clipped) {
        SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(ren, 20, 30, 40, 255);
        SDL_RenderSetClipRect(ren, nullptr);
        SDL_RenderClear(ren);
        const SDL_Rect clip{37, 43, 71, 85};
        if (clipped) SDL_RenderSetClipRect(ren, &clip);
        static const int kQuad[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_EQ(SDL_RenderGeometry(ren, tex, v, 4, kQuad, 6), 0);
        SDL_RenderFlush(ren);
        const auto* p = static_cast<const Uint32*>(out->pixels);
        return std::vector<Uint32>(p, p + kSide * kSide);
    };
    for (const Case& c : cases) {
        SDL_Vertex q[4] = {{{c.x0, c.y0}, c.tint, {0, 0}}, {{c.x1, c.y0}, c.tint, {1, 0}},
                           {{c.x1, c.y1}, c.tint, {1, 1}}, {{c.x0, c.y1}, c.tint, {0, 1}}};
        const auto given = draw(q, c.clipped);
        Renderer::snapToSoftwareCopy(q);
        EXPECT_EQ(q[0].position.x, std::trunc(c.x0));
        const auto snapped = draw(q, c.clipped);
        size_t differ = 0;
        for (size_t i = 0; i < given.size(); ++i) differ += given[i] != snapped[i];
        EXPECT_EQ(differ, 0u) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
    // A turned quad is drawn as triangles, which are not truncated: it stays as it is.
    SDL_Vertex turned[4] = {{{20.5f, 10.5f}, {255, 255, 255, 255}, {0, 0}}, {{40.5f, 20.5f}, {255, 255, 255, 255}, {1, 0}},
                            {{30.5f, 40.5f}, {255, 255, 255, 255}, {1, 1}}, {{10.5f, 30.5f}, {255, 255, 255, 255}, {0, 1}}};
    Renderer::snapToSoftwareCopy(turned);
    EXPECT_EQ(turned[0].position.x, 20.5f);
    SDL_DestroyTexture(tex);
    SDL_FreeSurface(pic);
    SDL_DestroyRenderer(ren);
    SDL_FreeSurface(out);
}

// Quadrants red, green, blue and white, px x px, as RGBA bytes (the order a PNG decodes in).
SDL_Surface* quadrants(int px) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, px, px, 32, SDL_PIXELFORMAT_RGBA32);
    const Uint32 c[4] = {SDL_MapRGBA(s->format, 255, 0, 0, 255), SDL_MapRGBA(s->format, 0, 255, 0, 255),
                         SDL_MapRGBA(s->format, 0, 0, 255, 255), SDL_MapRGBA(s->format, 255, 255, 255, 255)};
    for (int q = 0; q < 4; ++q) {
        SDL_Rect r{(q % 2) * px / 2, (q / 2) * px / 2, px / 2, px / 2};
        SDL_FillRect(s, &r, c[q]);
    }
    return s;
}

// A smoothed copy keeps every row and channel where it was, shrunk from the picture or made from
// its @2x file (which decodes in another byte order): the rows on each side of the middle keep
// their quadrant's colour.
TEST_F(RendererTest, ASmoothedCopyKeepsRowsAndColoursInPlace) {
    const std::string dir = scratchFolder();
    for (const auto& [name, px] : {std::pair<const char*, int>{"/quadrants.png", 64}, {"/quadrants@2x.png", 128}}) {
        SDL_Surface* s = quadrants(px);
        ASSERT_EQ(IMG_SavePNG(s, (dir + name).c_str()), 0);
        SDL_FreeSurface(s);
    }
    SheetDef def;
    def.file = dir + "/quadrants.png";
    def.frameWidth = def.frameHeight = 64;
    const SheetPtr sheet = runtime->loadSheet(def);
    ASSERT_TRUE(sheet->texture);
    struct Case {
        float side;  // drawn size, units (1 pixel each)
        const char* what;
    };
    for (const Case& c : {Case{32, "halved"}, Case{48, "three quarters"}, Case{96, "from the @2x file"}}) {
        auto img = newImage(sheet, 1, c.side, c.side);
        img->x = img->y = 200;
        const std::string file = shot("quadrants");
        const int x0 = 200 - int(c.side / 2), y0 = 200 - int(c.side / 2), half = int(c.side / 2);
        const Rgb want[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (int q = 0; q < 4; ++q) {
            const int x = x0 + (q % 2) * half + half / 2;
            // Two rows in from the edge between the halves: a row taken from the wrong place shows there.
            const int y = q / 2 == 0 ? y0 + half - 2 : y0 + half + 1;
            expectNear(pngPixel(file, x, y), want[q], std::string(c.what) + " quadrant " + std::to_string(q));
        }
        img->removeSelf();
    }
}

// A picture of every colour and, where the layout has one, alpha: a copy read from the wrong
// place or in the wrong byte order differs somewhere.
SDL_Surface* gradient(int px, Uint32 format, int salt) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, px, px, 32, format);
    if (format == SDL_PIXELFORMAT_RGB24) {
        SDL_FreeSurface(s);
        s = SDL_CreateRGBSurfaceWithFormat(0, px, px, 24, format);
    }
    for (int y = 0; y < px; ++y)
        for (int x = 0; x < px; ++x) {
            const Uint32 c = SDL_MapRGBA(s->format, Uint8(x * 256 / px), Uint8(y * 256 / px), Uint8((x + y + salt) * 97),
                                         Uint8(120 + (x * 7 + y) % 136));
            Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
            std::memcpy(p, &c, s->format->BytesPerPixel);  // little-endian: the low bytes are the pixel
        }
    return s;
}

// Pictures from a file are read when a frame first needs them, and a copy of one is filtered from
// its file row by row (the @2x file for a copy larger than the picture): such copies are the very
// pixels of the copies made from the decoded pictures, and a picture drawn only through copies is
// never held whole.
TEST_F(RendererTest, CopiesReadFromTheFileRowByRowAreThoseOfTheDecodedPicture) {
    Renderer& r = *runtime->renderer();
    struct Layout {
        Uint32 format;
        const char* what;
    };
    for (const Layout& l : {Layout{SDL_PIXELFORMAT_RGBA32, "RGBA file"}, Layout{SDL_PIXELFORMAT_RGB24, "RGB file"}}) {
        SCOPED_TRACE(l.what);
        const std::string one = scratch(std::string("rows_") + (l.format == SDL_PIXELFORMAT_RGB24 ? "rgb" : "rgba"));
        const std::string two = one.substr(0, one.size() - 4) + "@2x.png";
        SDL_Surface* s1 = gradient(64, l.format, 0);
        SDL_Surface* s2 = gradient(128, l.format, 5);
        ASSERT_EQ(IMG_SavePNG(s1, one.c_str()), 0);
        ASSERT_EQ(IMG_SavePNG(s2, two.c_str()), 0);
        std::ifstream header(one, std::ios::binary);
        char ihdr[26] = {};
        header.read(ihdr, sizeof ihdr);
        ASSERT_EQ(int(ihdr[25]), l.format == SDL_PIXELFORMAT_RGB24 ? 2 : 6) << "the file's colour type";
        const std::shared_ptr<Texture> loaded = r.loadTexture(one);
        const std::shared_ptr<Texture> made1 = r.textureFromSurface(s1, "made"), made2 = r.textureFromSurface(s2, "made2x");
        SDL_FreeSurface(s1);
        SDL_FreeSurface(s2);
        ASSERT_TRUE(loaded && made1 && made2);
        EXPECT_EQ(loaded->sdl, nullptr) << "read before any frame needs it";
        auto sheetOf = [](std::shared_ptr<Texture> t, float px) {
            auto sheet = std::make_shared<ImageSheet>();
            sheet->sheetWidth = sheet->sheetHeight = px;
            sheet->frames.push_back({0, 0, px, px});
            sheet->texture = std::move(t);
            return sheet;
        };
        struct Pair {
            std::shared_ptr<Texture> from;
            float px;
            int side;
            const char* what;
        };
        // The @2x picture drawn at 96 takes the same copy size as the 1x one drawn at 96 would.
        const Pair pairs[] = {{made1, 64, 32, "halved"}, {made2, 128, 96, "from the @2x file"}, {made1, 64, 64, "as itself"}};
        for (const Pair& p : pairs) {
            SCOPED_TRACE(p.what);
            auto a = newImage(sheetOf(loaded, 64), 1, float(p.side), float(p.side));
            auto b = newImage(sheetOf(p.from, p.px), 1, float(p.side), float(p.side));
            a->x = 200;
            b->x = 600;
            a->y = b->y = 300;
            r.invalidate();
            r.render(runtime->root());
            const std::vector<Uint32> px = outputPixels(r);
            int w = 0, h = 0;
            r.outputSize(w, h);
            size_t apart = 0;
            for (int y = 300 - p.side / 2 - 2; y < 300 + p.side / 2 + 2; ++y)
                for (int x = 200 - p.side / 2 - 2; x < 200 + p.side / 2 + 2; ++x)
                    apart += px[size_t(y * w + x)] != px[size_t(y * w + x + 400)];
            EXPECT_EQ(apart, 0u);
            if (p.side != 64) {
                EXPECT_EQ(loaded->sdl, nullptr) << "held whole for a copy";
            }
            a->removeSelf();
            b->removeSelf();
        }
        EXPECT_NE(loaded->sdl, nullptr) << "drawn as itself";
        EXPECT_EQ(r.failedDraws(), 0);
    }
}

// A picture read ahead of the first frame (while the window opens) gives that frame the very
// pixels its file would, as a copy and as itself; it is handed over once, and a later reader of
// the file reads the file. The file is rewritten once read ahead, so each shows where its pixels
// came from.
TEST_F(RendererTest, APictureReadAheadDrawsAsItsFileOnce) {
    Renderer& r = *runtime->renderer();
    struct Case {
        int side;
        const char* what;
    };
    for (const Case& c : {Case{48, "as a copy"}, Case{64, "as itself"}}) {
        SCOPED_TRACE(c.what);
        const std::string file = scratch(std::string("ahead_") + std::to_string(c.side));
        SDL_Surface* first = gradient(64, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_Surface* second = gradient(64, SDL_PIXELFORMAT_RGBA32, 7);
        ASSERT_EQ(IMG_SavePNG(first, file.c_str()), 0);
        auto ahead = std::make_unique<PicturesAhead>(std::vector<std::string>{file, scratch("missing")});
        PicturesAhead::Picture none;
        EXPECT_FALSE(ahead->take(scratch("not asked for"), none));  // and the reading is over
        EXPECT_FALSE(ahead->take(scratch("missing"), none));
        ASSERT_EQ(IMG_SavePNG(second, file.c_str()), 0);
        r.usePicturesAhead(std::move(ahead));
        const std::shared_ptr<Texture> readAhead = r.loadTexture(file), readLater = r.loadTexture(file);
        const std::shared_ptr<Texture> was = r.textureFromSurface(first, "first"), now = r.textureFromSurface(second, "second");
        SDL_FreeSurface(first);
        SDL_FreeSurface(second);
        ASSERT_TRUE(readAhead && readLater && was && now);
        auto imageOf = [&](std::shared_ptr<Texture> t, float x, float y) {
            auto sheet = std::make_shared<ImageSheet>();
            sheet->sheetWidth = sheet->sheetHeight = 64;
            sheet->frames.push_back({0, 0, 64, 64});
            sheet->texture = std::move(t);
            auto img = newImage(sheet, 1, float(c.side), float(c.side));
            img->x = x;
            img->y = y;
            return img;
        };
        auto a = imageOf(readAhead, 200, 200), b = imageOf(was, 600, 200);
        auto later = imageOf(readLater, 200, 500), current = imageOf(now, 600, 500);
        r.invalidate();
        r.render(runtime->root());
        const std::vector<Uint32> px = outputPixels(r);
        int w = 0, h = 0;
        r.outputSize(w, h);
        size_t apartAhead = 0, apartLater = 0;
        for (int y = -c.side / 2 - 2; y < c.side / 2 + 2; ++y)
            for (int x = 200 - c.side / 2 - 2; x < 200 + c.side / 2 + 2; ++x) {
                apartAhead += px[size_t((200 + y) * w + x)] != px[size_t((200 + y) * w + x + 400)];
                apartLater += px[size_t((500 + y) * w + x)] != px[size_t((500 + y) * w + x + 400)];
            }
        EXPECT_EQ(apartAhead, 0u);
        EXPECT_EQ(apartLater, 0u);
        EXPECT_NE(px[size_t(200 * w + 200)], px[size_t(500 * w + 200)]) << "the two files alike: the test shows nothing";
        r.dropPicturesAhead();
        for (const auto& img : {a, b, later, current}) img->removeSelf();
    }
    EXPECT_EQ(r.failedDraws(), 0);
}

// A picture of w x h pixels, each its own mix of colours (and alpha, in an RGBA file): a region
// read from the wrong row or column, or in the wrong byte order, differs somewhere.
bool savePicture(const std::string& file, int w, int h, bool alpha) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, alpha ? 32 : 24,
                                                    alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24);
    if (!s) return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
            p[0] = Uint8(x * 5 + y * 3);
            p[1] = Uint8(x ^ y);
            p[2] = Uint8(x * y / 7);
            if (alpha) p[3] = Uint8(60 + (x + y) % 190);
        }
    const bool saved = IMG_SavePNG(s, file.c_str()) == 0;
    SDL_FreeSurface(s);
    return saved;
}

SheetPtr sheetOf(std::shared_ptr<Texture> t, float w, float h) {
    auto sheet = std::make_shared<ImageSheet>();
    sheet->sheetWidth = w;
    sheet->sheetHeight = h;
    sheet->frames.push_back({0, 0, w, h});
    sheet->texture = std::move(t);
    return sheet;
}

// One page in two outputs of one size: a tinted 1400 x 900 background from a file with a small
// picture over it, the first output holding the region of the background that shows, the second
// the whole picture. Both are changed alike and drawn, and their pixels compared.
struct CroppedAndWhole {
    struct Side {
        std::unique_ptr<Renderer> r;
        std::shared_ptr<Texture> tex;
        std::shared_ptr<Group> root = std::make_shared<Group>();
        std::shared_ptr<Image> bg, dot;
    };
    Side side[2];
    CroppedAndWhole(const std::string& file, int outW, int outH, const ScreenMetrics& m, Vec2 at) {
        for (int k = 0; k < 2; ++k) {
            Side& s = side[k];
            s.r = Renderer::createSoftware(outW, outH);
            s.r->setView(m);
            s.r->setVisibleCrops(k == 0);
            s.tex = s.r->loadTexture(file);
            s.bg = newImage(sheetOf(s.tex, 1400, 900), 1, 1400, 900, s.root.get());
            s.bg->x = at.x;
            s.bg->y = at.y;
            s.bg->setFillColor(0.9f, 0.75f, 0.8f);
            SDL_Surface* dot = solid(40, 40, 250, 250, 30);
            s.dot = newImage(sheetOf(s.r->textureFromSurface(dot, "dot"), 40, 40), 1, 40, 40, s.root.get());
            SDL_FreeSurface(dot);
            s.dot->x = s.dot->y = 300;
        }
    }
    Side& cropped() { return side[0]; }
    template <class F>
    void change(F f) {
        f(side[0]);
        f(side[1]);
    }
    // Draws the frame in both and answers how many of their pixels differ.
    size_t differ() {
        for (Side& s : side) s.r->render(*s.root);
        const auto a = outputPixels(*side[0].r), b = outputPixels(*side[1].r);
        size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n;
    }
    void stillFrames(int n) {
        for (int i = 0; i < n; ++i)
            for (Side& s : side) s.r->render(*s.root);
    }
};

// An opaque picture larger than the output drawn one output pixel per picture pixel (the pages'
// background) is held as the region that shows, read from its file without ever holding all of it,
// and draws the very pixels the whole picture draws: at windows of several shapes and at several
// places, in the first frame, in a frame painted in pieces, after a jump to another place and after
// the window changed shape.
TEST_F(RendererTest, ABackgroundLargerThanTheOutputIsHeldAsThePartThatShows) {
    const std::string file = scratch("crop_bg");
    ASSERT_TRUE(savePicture(file, 1400, 900, false));
    struct Case {
        const char* what;
        int outW, outH;    // the output
        int viewW, viewH;  // the window the content is fitted to (bars when smaller than the output)
        Vec2 off;          // the picture's centre from the content's
        int shownW, shownH;
        int thenW, thenH;  // the window fitted to after a change of shape (0: none)
        int thenShownW, thenShownH;
    };
    const Case cases[] = {
        {"the default window", 1024, 742, 1024, 742, {0, 0}, 1024, 742, 0, 0, 0, 0},
        {"moved down and right", 1024, 742, 1024, 742, {301, 203}, 911, 618, 0, 0, 0, 0},
        {"a wider window, then bars beside", 1100, 742, 1100, 742, {0, 0}, 1100, 742, 1024, 742, 1024, 742},
        {"a taller window", 1024, 800, 1024, 800, {0, 0}, 1024, 800, 0, 0, 0, 0},
        {"moved up and left, bars beside", 1100, 742, 1024, 742, {-250, -180}, 962, 641, 0, 0, 0, 0},
        // Small enough a region to be drawn from a tinted copy of it.
        {"mostly below and right", 1024, 742, 1024, 742, {700, 500}, 512, 321, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CroppedAndWhole page(file, c.outW, c.outH, ScreenMetrics::forWindow(c.viewW, c.viewH),
                             {512 + c.off.x, 371 + c.off.y});
        auto& cut = page.cropped();
        EXPECT_EQ(page.differ(), 0u) << "first frame";
        EXPECT_EQ(cut.tex->sdl, nullptr) << "held whole";
        EXPECT_EQ(cut.r->croppedBytes(), long(c.shownW) * c.shownH * 4);
        EXPECT_NE(page.side[1].tex->sdl, nullptr) << "the other output holds it whole";

        page.change([](CroppedAndWhole::Side& s) { s.dot->x += 37; });
        EXPECT_EQ(page.differ(), 0u) << "painted in pieces";
        EXPECT_LT(cut.r->paintedPixelsLastFrame(), long(c.outW) * c.outH / 4);

        page.stillFrames(40);
        page.change([](CroppedAndWhole::Side& s) {
            s.bg->x += 23;
            s.bg->y -= 17;
        });
        EXPECT_EQ(page.differ(), 0u) << "jumped";
        EXPECT_EQ(cut.tex->sdl, nullptr) << "held whole after the jump";
        EXPECT_GT(cut.r->croppedBytes(), 0);
        if (c.thenW > 0) {
            page.stillFrames(40);
            page.change([&](CroppedAndWhole::Side& s) { s.r->setView(ScreenMetrics::forWindow(c.thenW, c.thenH)); });
            EXPECT_EQ(page.differ(), 0u) << "another shape";
            EXPECT_EQ(cut.tex->sdl, nullptr) << "held whole after the change of shape";
            EXPECT_EQ(cut.r->croppedBytes(), long(c.thenShownW) * c.thenShownH * 4);
        }
        EXPECT_EQ(cut.r->failedDraws(), 0);
    }
}

// A background moving frame after frame (a page sliding in) is drawn from the whole picture, not
// read from its file at every step, and held as its region again once it stands still; the region
// goes once no frame draws it, and is read again when one does.
TEST_F(RendererTest, AMovingBackgroundIsDrawnWholeAndCroppedOnceStill) {
    const std::string file = scratch("crop_moving");
    ASSERT_TRUE(savePicture(file, 1400, 900, false));
    CroppedAndWhole page(file, 1024, 742, ScreenMetrics::forWindow(1024, 742), {512, 371});
    auto& cut = page.cropped();
    const long shown = 1024L * 742 * 4;
    EXPECT_EQ(page.differ(), 0u);
    for (int step = 0; step < 8; ++step) {
        page.change([](CroppedAndWhole::Side& s) { s.bg->x -= 3; });
        EXPECT_EQ(page.differ(), 0u) << "step " << step;
        EXPECT_EQ(cut.r->croppedBytes(), 0) << "a region held beside the whole picture, step " << step;
    }
    EXPECT_EQ(page.differ(), 0u) << "still";
    EXPECT_EQ(cut.r->croppedBytes(), shown);
    page.stillFrames(200);
    EXPECT_EQ(cut.tex->sdl, nullptr) << "the whole picture kept once the region is drawn";

    page.change([](CroppedAndWhole::Side& s) { s.bg->isVisible = false; });
    page.stillFrames(200);
    EXPECT_EQ(cut.r->croppedBytes(), 0) << "kept while no frame draws it";
    page.change([](CroppedAndWhole::Side& s) { s.bg->isVisible = true; });
    EXPECT_EQ(page.differ(), 0u) << "shown again";
    EXPECT_EQ(cut.r->croppedBytes(), shown);
    EXPECT_EQ(cut.tex->sdl, nullptr);
}

// Drawn any other way, or from another kind of picture, a picture is held whole as before. The
// picture lies three quarters outside the output, round its top-left corner.
TEST_F(RendererTest, OnlyAnOpaqueFileDrawnPixelForPixelIsHeldInPart) {
    Renderer& r = *runtime->renderer();
    const std::string opaque = scratch("crop_opaque"), clear = scratch("crop_alpha");
    ASSERT_TRUE(savePicture(opaque, 200, 160, false));
    ASSERT_TRUE(savePicture(clear, 200, 160, true));
    struct Case {
        const char* what;
        std::string file;  // "" for a picture made in memory
        std::function<void(Image&)> place;
        bool cropped;
    };
    const Case cases[] = {
        {"pixel for pixel", opaque, [](Image&) {}, true},
        {"scaled a little (no smoothed copy)", opaque, [](Image& i) { i.xScale = i.yScale = 0.95f; }, false},
        {"turned a quarter", opaque, [](Image& i) { i.rotation = 90; }, false},
        {"turned a little", opaque, [](Image& i) { i.rotation = 10; }, false},
        {"mirrored", opaque, [](Image& i) { i.xScale = -1; }, false},
        {"half a pixel off", opaque, [](Image& i) { i.x += 0.5f; }, false},
        {"all of it shows", opaque, [](Image& i) { i.x = i.y = 300; }, false},
        {"a file with alpha", clear, [](Image&) {}, false},
        {"made in memory", "", [](Image&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Texture> tex;
        if (c.file.empty()) {
            SDL_Surface* s = solid(200, 160, 90, 160, 40);
            tex = r.textureFromSurface(s, "made");
            SDL_FreeSurface(s);
        } else {
            tex = r.loadTexture(c.file);
        }
        ASSERT_TRUE(tex);
        auto img = newImage(sheetOf(tex, 200, 160), 1, 200, 160);
        img->x = img->y = 0;
        c.place(*img);
        r.invalidate();
        r.render(runtime->root());
        EXPECT_EQ(r.croppedBytes(), c.cropped ? 100L * 80 * 4 : 0);
        EXPECT_EQ(tex->sdl != nullptr, !c.cropped) << "held whole";
        img->removeSelf();
    }
}

// A file cut short after its header draws nothing, as a copy or as itself, and breaks nothing.
TEST_F(RendererTest, AFileCutShortDrawsNothing) {
    Renderer& r = *runtime->renderer();
    const std::string file = scratch("cut_short");
    SDL_Surface* s = gradient(64, SDL_PIXELFORMAT_RGBA32, 0);
    ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0);
    SDL_FreeSurface(s);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    const std::shared_ptr<Texture> loaded = r.loadTexture(file);
    auto sheet = std::make_shared<ImageSheet>();
    sheet->sheetWidth = sheet->sheetHeight = 64;
    sheet->frames.push_back({0, 0, 64, 64});
    sheet->texture = loaded;
    picture({0, 200, 0}, 512, 371, 1024, 742);
    for (float side : {32.f, 64.f, 96.f}) {
        auto img = newImage(sheet, 1, side, side);
        img->x = img->y = 300;
        const std::string shotFile = shot("cut_short_shown");
        expectNear(pngPixel(shotFile, 300, 300), {0, 200, 0}, "what lies under it, at " + std::to_string(int(side)));
        img->removeSelf();
    }
}

// A zoom passes a smoothed copy at every quarter octave; the ones it has passed do not stay.
TEST_F(RendererTest, AZoomDoesNotKeepTheCopiesItPassed) {
    Renderer& r = *runtime->renderer();
    auto img = picture({200, 40, 40}, 512, 371, 512, 512, 512);
    for (float s = 1.1f; s < 2.f; s += 0.2f) {
        img->xScale = img->yScale = s;
        r.render(runtime->root());
    }
    // Drawn at 1.9 the copy is the picture doubled; the three passed on the way hold 6.5 MB more.
    constexpr long kLastCopy = 1024L * 1024 * 4, kSpareBudget = 512L * 1024;
    EXPECT_LE(r.smoothedCopyBytes(), kLastCopy + kSpareBudget);
}

// Pictures come decoded in whatever layout their file has; each is drawn in its own colours and
// opaque where the file is, whether converted in one pass or through a palette or colour key.
TEST_F(RendererTest, PicturesOfEveryPixelLayoutDrawInTheirColours) {
    struct Case {
        const char* what;
        std::function<SDL_Surface*()> make;  // 16 x 16: left half orange, right half teal
    };
    auto paint = [](SDL_Surface* s) {
        SDL_Rect left{0, 0, 8, 16}, right{8, 0, 8, 16};
        SDL_FillRect(s, &left, SDL_MapRGB(s->format, 250, 120, 10));
        SDL_FillRect(s, &right, SDL_MapRGB(s->format, 10, 160, 150));
        return s;
    };
    const Case cases[] = {
        {"RGBA", [&] { return paint(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32)); }},
        {"BGRA", [&] { return paint(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_BGRA32)); }},
        {"RGB, no alpha", [&] { return paint(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 24, SDL_PIXELFORMAT_RGB24)); }},
        {"palette", [&] {
             SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 8, SDL_PIXELFORMAT_INDEX8);
             const SDL_Color colours[2] = {{250, 120, 10, 255}, {10, 160, 150, 255}};
             SDL_SetPaletteColors(s->format->palette, colours, 0, 2);
             return paint(s);
         }},
        {"colour key", [&] {
             SDL_Surface* s = paint(SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 24, SDL_PIXELFORMAT_RGB24));
             SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGB(s->format, 0, 0, 255));  // a colour not in it
             return s;
         }},
    };
    for (const Case& c : cases) {
        SDL_Surface* s = c.make();
        auto sheet = std::make_shared<ImageSheet>();
        sheet->sheetWidth = sheet->sheetHeight = 16;
        sheet->frames.push_back({0, 0, 16, 16});
        sheet->texture = runtime->renderer()->textureFromSurface(s, "layout");
        SDL_FreeSurface(s);
        ASSERT_TRUE(sheet->texture) << c.what;
        auto img = newImage(sheet, 1, 160, 160);
        img->x = img->y = 200;
        const std::string file = shot("layout");
        expectNear(pngPixel(file, 160, 200), {250, 120, 10}, std::string(c.what) + ", left");
        expectNear(pngPixel(file, 240, 200), {10, 160, 150}, std::string(c.what) + ", right");
        img->removeSelf();
    }
}

// A mask keeps the picture where it is white and takes it away where it is clear, from the frame
// of the picture the image shows, not from the whole sheet.
TEST_F(RendererTest, AMaskCutsTheImagesFrameOutOfItsPicture) {
    const std::string dir = scratchFolder();
    SDL_Surface* m = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Rect keep{0, 0, 4, 8};
    SDL_FillRect(m, &keep, SDL_MapRGBA(m->format, 255, 255, 255, 255));
    ASSERT_EQ(IMG_SavePNG(m, (dir + "/halfmask.png").c_str()), 0);
    SDL_FreeSurface(m);
    SDL_Surface* q = quadrants(64);
    auto sheet = std::make_shared<ImageSheet>();
    sheet->sheetWidth = sheet->sheetHeight = 64;
    sheet->frames.push_back({0, 32, 64, 64});  // the lower half: blue, white
    sheet->texture = runtime->renderer()->textureFromSurface(q, "quadrants");
    SDL_FreeSurface(q);
    auto back = picture({0, 200, 0}, 300, 300, 400, 400);
    auto img = newImage(sheet, 1, 320, 160);
    img->x = img->y = 300;
    img->setMask(dir + "/halfmask.png");
    const std::string file = shot("masked");
    expectNear(pngPixel(file, 220, 300), {0, 0, 255}, "kept, left of the frame");
    expectNear(pngPixel(file, 380, 300), {0, 200, 0}, "cut away, right of the frame");
}

// A picture from a file that no frame has read for a while lets its pixels go and reads its file
// again when drawn, as itself and as a smoothed copy; a picture made in memory has no file to
// come back from and keeps its pixels.
TEST_F(RendererTest, PicturesNoFrameReadsLetTheirPixelsGoUntilDrawnAgain) {
    const std::string file = scratch("unread_picture");
    SDL_Surface* q = quadrants(64);
    ASSERT_EQ(IMG_SavePNG(q, file.c_str()), 0);
    Renderer& r = *runtime->renderer();
    const std::shared_ptr<Texture> loaded = r.loadTexture(file), made = r.textureFromSurface(q, "made");
    SDL_FreeSurface(q);
    ASSERT_TRUE(loaded && made);
    auto sheetOf = [](std::shared_ptr<Texture> t) {
        auto sheet = std::make_shared<ImageSheet>();
        sheet->sheetWidth = sheet->sheetHeight = 64;
        sheet->frames.push_back({0, 0, 64, 64});
        sheet->texture = std::move(t);
        return sheet;
    };
    auto a = newImage(sheetOf(loaded), 1, 64, 64), b = newImage(sheetOf(made), 1, 64, 64);
    a->x = 200;
    b->x = 600;
    a->y = b->y = 200;
    r.render(runtime->root());
    a->isVisible = b->isVisible = false;
    for (int i = 0; i < 200; ++i) r.render(runtime->root());
    EXPECT_EQ(loaded->sdl, nullptr);
    EXPECT_NE(made->sdl, nullptr);

    struct Case {
        float side;
        const char* what;
    };
    const Rgb want[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (const Case& c : {Case{64, "as itself"}, Case{32, "as a copy"}}) {
        a->isVisible = true;
        a->setSize(c.side, c.side);
        const std::string shotFile = shot("unread");
        const int x0 = 200 - int(c.side / 2), y0 = 200 - int(c.side / 2), quarter = int(c.side / 4);
        for (int k = 0; k < 4; ++k)
            expectNear(pngPixel(shotFile, x0 + quarter + (k % 2) * 2 * quarter, y0 + quarter + (k / 2) * 2 * quarter),
                       want[k], std::string(c.what) + " quadrant " + std::to_string(k));
        a->isVisible = false;
        for (int i = 0; i < 200; ++i) r.render(runtime->root());
        EXPECT_EQ(loaded->sdl, nullptr) << c.what;
    }
}

TEST(RendererWindow, TheSoftwareWindowDrawsWithoutGl) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video driver";
    {
        auto r = Renderer::createWindow("test", 64, 48, false, WindowRendering::Software);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->isSoftware());
        EXPECT_TRUE(r->filteredScaling());
        SDL_RendererInfo info{};
        ASSERT_EQ(SDL_GetRendererInfo(r->sdl(), &info), 0);
        EXPECT_STREQ(info.name, "software");
        int w = 0, h = 0;
        r->outputSize(w, h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(RendererWindow, ThePlayerCannotDragTheWindowSmallerThanHalfThePageOrThanItOpened) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video driver";
    const struct {
        int w, h, leastW, leastH;
    } cases[] = {
        {800, 600, kLeastWindowW, kLeastWindowH},
        {300, 200, 300, 200},
        {400, 700, 400, kLeastWindowH},
    };
    for (const auto& c : cases) {
        auto r = Renderer::createWindow("test", c.w, c.h, false, WindowRendering::Software);
        ASSERT_TRUE(r);
        int w = 0, h = 0;
        SDL_GetWindowMinimumSize(r->window(), &w, &h);
        EXPECT_EQ(w, c.leastW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.leastH) << c.w << "x" << c.h;
        SDL_GetWindowSize(r->window(), &w, &h);
        EXPECT_EQ(w, c.w) << "the asked size is kept";
        EXPECT_EQ(h, c.h);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace pf
