#include "platform/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "Harness.h"
#include "platform/Runtime.h"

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
        const std::string file = ::testing::TempDir() + "/renderer_" + name + ".png";
        EXPECT_TRUE(runtime->screenshot(file));
        return file;
    }
    std::unique_ptr<Runtime> runtime;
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

// A window drawn by SDL itself (what a machine without a GPU gets) is the software renderer,
// smoothing scaled pictures as the off-screen one does, and shows what was drawn.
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

}  // namespace
}  // namespace pf
