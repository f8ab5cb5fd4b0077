// Example scenes of the media packages: bitmap-font text, a particle burst and cards hanging on
// pivots. Headless, each writes a screenshot; in a window, one scene runs live.
//   glimmerdew-media-sandbox --headless --out DIR      writes media_text.png, media_burst.png, media_swing.png
//   glimmerdew-media-sandbox --scene text|burst|swing  shows one scene in a window
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/BitmapText.h"
#include "platform/Particles.h"
#include "platform/Physics.h"
#include "platform/Runtime.h"

namespace {

namespace fs = std::filesystem;
// The position in this string ties things together: it selects the glyph's cell in the sheet, and
// the metrics list glyphs in the same order as "chars". The string goes into the JSON unescaped,
// so a double quote or backslash must not be added, and each character must be a single byte.
constexpr const char* kChars = "0123456789AaBCDEFGHIJKLMNOoPQRSTUuVWXYZ'*@():,$.!-%+?;#/_";

// A bitmap font in the shared metrics format, rasterised from the TrueType font with an
// outline, so the example needs no built assets.
bool writeFont(const fs::path& dir, const std::string& name, int px, SDL_Color fill) {
    const char* ttf = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
    // Called once per font, so the library is initialised only if an earlier call has not done it.
    if (!TTF_WasInit() && TTF_Init() != 0) return false;
    TTF_Font* font = TTF_OpenFont(ttf, px);
    // The outline is a setting of the opened font, so a second handle is needed to render outlined
    // and plain glyphs side by side.
    TTF_Font* outline = TTF_OpenFont(ttf, px);
    if (!font || !outline) return false;
    const int border = 2;
    TTF_SetFontOutline(outline, border);
    // There are 57 characters, which at 16 per row fill three rows and part of a fourth.
    const int n = int(std::strlen(kChars));
    // The outlined glyphs are taller than the font's size: the cell must hold them whole.
    const int cell = std::max(px, TTF_FontHeight(outline)) + 2 * border + 4, perRow = 16,
              rows = (n + perRow - 1) / perRow;
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, cell * perRow, cell * rows, 32, SDL_PIXELFORMAT_RGBA32);
    std::ofstream json(dir / (name + ".json"));
    json << R"({"image": ")" << name << R"(.png", "width": )" << sheet->w << R"(, "height": )" << sheet->h
         << R"(, "lineHeight": )" << TTF_FontHeight(font) << R"(, "base": )" << TTF_FontAscent(font)
         << R"(, "chars": ")" << kChars << R"(", "glyphs": [)";
    for (int i = 0; i < n; ++i) {
        const char s[2] = {kChars[i], 0};
        SDL_Surface* back = TTF_RenderUTF8_Blended(outline, s, {60, 20, 10, 255});
        SDL_Surface* front = TTF_RenderUTF8_Blended(font, s, fill);
        // Cells fill from left to right, then down: character 18 goes to column 2 of row 1.
        SDL_Rect at{(i % perRow) * cell, (i / perRow) * cell, back->w, back->h};
        SDL_BlitSurface(back, nullptr, sheet, &at);
        // The outline adds its border on every side, so the plain glyph is moved in by the same
        // amount to sit centred on it. It is drawn second, since the outlined glyph is solid and
        // would cover it.
        SDL_Rect inner{at.x + border, at.y + border, front->w, front->h};
        SDL_BlitSurface(front, nullptr, sheet, &inner);
        int minx, maxx, miny, maxy, adv;
        TTF_GlyphMetrics(font, Uint16(kChars[i]), &minx, &maxx, &miny, &maxy, &adv);
        // The stored size is that of the outlined picture. The negative offsets move it up and
        // left by the border, which puts the plain glyph where it would stand without an outline,
        // and the advance is widened by one border.
        json << (i ? "," : "") << R"({"x":)" << at.x << R"(,"y":)" << at.y << R"(,"w":)" << back->w << R"(,"h":)"
             << back->h << R"(,"ox":)" << -border << R"(,"oy":)" << -border << R"(,"adv":)" << adv + border << "}";
        SDL_FreeSurface(back);
        SDL_FreeSurface(front);
    }
    json << "]}";
    const bool ok = IMG_SavePNG(sheet, (dir / (name + ".png")).string().c_str()) == 0;
    SDL_FreeSurface(sheet);
    TTF_CloseFont(font);
    TTF_CloseFont(outline);
    // A metrics file that could not be opened is noticed here too, because the stream stays failed
    // through all the writes.
    return ok && json.good();
}

// A sheet of two soft particles: a round glow and a four-pointed spark, 32 x 32 each.
bool writeSparks(const fs::path& dir) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 32, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<uint32_t*>(s->pixels);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            // x % 32 restarts at the second frame, so both frames are measured from their own
            // centre at 15.5.
            const float dx = float(x % 32) - 15.5f, dy = float(y) - 15.5f;
            const float d = std::sqrt(dx * dx + dy * dy) / 16.f;
            // The left frame fades evenly with the square of the distance. In the right one the
            // smaller of the two offsets is 0 along the axes and cuts the light off at 3 pixels
            // beside them, leaving four arms: at dx 10.5 and dy 3.5 nothing is drawn.
            float a = x < 32 ? std::max(0.f, 1 - d * d)
                             : std::max(0.f, 1 - d) * std::max(0.f, 1 - std::min(std::fabs(dx), std::fabs(dy)) / 3.f);
            a = std::min(1.f, a * 1.4f);
            // The pitch is in bytes while px steps by four, hence the division. The colour is
            // plain white so that the tints given to the particles decide what is seen.
            px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, uint8_t(a * 255));
        }
    const bool ok = IMG_SavePNG(s, (dir / "sparks.png").string().c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

void background(float r, float g, float b) {
    auto bg = pf::newRect(512, 371, 1024, 742);
    bg->setFillColor(r, g, b);
}

// Fills in the state the characters start from. A number without a case takes the default, which
// keeps full size and lasts only 10, so the characters simply appear.
pf::CharAnimation inPreset(int n, double charDelay) {
    const float W = pf::kContentWidth, H = pf::kContentHeight;
    pf::CharAnimation a;
    a.charDelay = charDelay;
    auto& s = a.state;
    switch (n) {
    case 1: s.xScale = s.yScale = 1.25f; s.time = 500; break;
    case 2: s.xScale = s.yScale = 1.25f; s.y = -H; s.time = 500; break;
    case 3: s.xScale = s.yScale = 0.1f; s.x = 0; s.y = 0; s.time = 750; break;
    case 4: s.y = H; s.rotation = 360; s.time = 750; break;
    default: s.xScale = s.yScale = 1; s.time = 10; (void)W; break;
    }
    return a;
}

// The font is the name given to registerBitmapFont, such as "BIG", not the name of the file.
std::shared_ptr<pf::BitmapText> fontText(const std::string& text, float x, float y, const char* font) {
    pf::BitmapTextDef d;
    d.text = text;
    d.font = font;
    d.x = x;
    d.y = y;
    d.wrapWidth = 900;
    d.charSpacing = -5;
    d.lineSpacing = -4;
    d.dropShadow = true;
    return pf::newBitmapText(d);
}

void sceneText(pf::Runtime& rt) {
    background(0.77f, 0.24f, 0.24f);
    auto title = fontText("LEVEL 17", 512, 120, "BIG");
    // Preset 7 has no case of its own, so the title uses the default one.
    title->animateIn(inPreset(7, 40));
    auto pop = fontText("GREAT MOVE!", 512, 300, "BIG");
    pop->animateIn(inPreset(3, 60));
    auto rise = fontText("FROM BELOW: 12345", 512, 470, "MEDIUM");
    rise->animateIn(inPreset(4, 40));
    auto score = fontText("+120", 512, 640, "BIG");
    pf::WobbleDef w;
    w.frequency = 90 * 3;
    // Keeps the score on screen after the wobble ends.
    w.removeWhenDone = false;
    score->wobble(w);
    (void)rt;
}

void sceneBurst(pf::Runtime& rt) {
    background(0.09f, 0.16f, 0.19f);
    auto layer = pf::newGroup();
    // The numbers must match what writeSparks draws: two 32 x 32 frames in a 64 x 32 picture.
    auto sheet = rt.loadSheet({"sparks.png", 32, 32, 2, 64, 32});
    auto& ps = pf::particleSystem();
    ps.begin();
    const pf::Color palette[] = {{1, 0.4f, 0.4f, 1}, {1, 0.85f, 0.3f, 1}, {0.5f, 1, 0.5f, 1},
                                 {0.45f, 0.7f, 1, 1},  {1, 0.55f, 1, 1},    {1, 1, 1, 1}};
    pf::ParticleType t;
    t.sheet = sheet;
    t.frames = {1, 2};
    t.width = t.height = 24;
    t.scaleVariation = 0.3f;
    t.speed = 30;
    t.speedVariation = 180;
    t.imageRotationVariation = 90;
    t.fadeDelay = 2000;
    // Both times lie well beyond the 450 ms at which the headless picture is taken, so it shows
    // the particles before fading sets in.
    t.life = 3000;
    t.tints.assign(std::begin(palette), std::end(palette));
    t.blendMode = pf::BlendMode::Add;
    ps.createType("starPt", t);
    const float spots[4][2] = {{300, 250}, {700, 220}, {480, 480}, {800, 500}};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "em" + std::to_string(i);
        // The type and the emitter must both exist under their names before attach joins them, and
        // only then is the emitter started.
        ps.createEmitter({name, spots[i][0], spots[i][1], layer.get(), 0, {}, true});
        ps.attach(name, "starPt", 2500, 100);
        ps.start(name);
    }
}

struct Swing {
    pf::PhysicsWorld world;
    // cards and pins run in parallel: entry i of one hangs from entry i of the other, and
    // pushCards relies on this.
    std::vector<pf::BodyId> cards;
    std::vector<std::shared_ptr<pf::Shape>> pins;
};
// Null until sceneSwing has run. pushCards uses it unchecked, so it may only be called after that.
Swing* g_swing = nullptr;

void sceneSwing(pf::Runtime& rt) {
    background(0.95f, 0.85f, 0.7f);
    // Static because the timer set in run keeps pushing the cards after this function has
    // returned.
    static Swing swing;
    g_swing = &swing;
    swing.world.start({60, {0, 50}});
    auto shelf = pf::newGroup();
    // Drawn first, with the narrower front rail drawn last, so the cards appear to hang between
    // the two.
    auto railBack = pf::newRect(512, 150, 1000, 12, shelf.get());
    railBack->setFillColor(0.1f, 0.1f, 0.1f);
    const pf::Color colours[] = {{0.9f, 0.3f, 0.35f, 1}, {0.3f, 0.6f, 0.9f, 1}, {0.95f, 0.75f, 0.2f, 1},
                                 {0.4f, 0.8f, 0.45f, 1}};
    for (int i = 0; i < 4; ++i) {
        const float x = 180 + 220.f * i;
        auto pin = pf::newRect(x, 150, 16, 16, shelf.get());
        // The pin is only an anchor for the physics and is not meant to be seen.
        pin->isVisible = false;
        auto card = pf::newRoundedRect(x, 150 + 110, 150, 200, 18, shelf.get());
        card->setFillColor(colours[i]);
        card->setStrokeColor(1, 1, 1, 1);
        card->strokeWidth = 5;
        auto face = pf::newCircle(x, 150 + 130, 40, shelf.get());
        face->setFillColor(1, 1, 1, 0.8f);
        const pf::BodyId p = swing.world.addBody(pin, {.type = pf::BodyType::Static, .density = 100, .friction = 0});
        const pf::BodyId c = swing.world.addBody(card, {.density = 10, .friction = 0, .bounce = 0.3f, .angularDamping = 5});
        // The pivot is at the pin's centre, 110 above the card's centre and 10 above its top edge.
        // The last two values limit the swing to 15 either way.
        swing.world.addPivot({p, c, {x, 150}, -15.f, 15.f});
        swing.cards.push_back(c);
        swing.pins.push_back(pin);
        // The face rides on the card: a frame listener keeps it at the card's centre.
        std::weak_ptr<pf::DisplayObject> cw = card, fw = face;
        rt.addFrameListener([cw, fw](double) {
            auto cp = cw.lock();
            auto fp = fw.lock();
            if (!cp || !fp) return;
            // The face starts 20 below the card's centre. Turning that offset with the card keeps
            // the face on the same spot of it; adding a plain 20 to y would let it slide as the
            // card tilts.
            const pf::Vec2 off = pf::Vec2{0, 20}.rotated(cp->rotation);
            fp->x = cp->x + off.x;
            fp->y = cp->y + off.y;
        });
    }
    auto railFront = pf::newRect(512, 150, 1000, 6, shelf.get());
    railFront->setFillColor(0.2f, 0.2f, 0.2f);
}

// The impulse acts at the pin, above the card's centre, and its sign gives the direction of the
// push.
void pushCards(float impulse) {
    for (size_t i = 0; i < g_swing->cards.size(); ++i)
        g_swing->world.applyLinearImpulse(g_swing->cards[i], {impulse, 0}, {g_swing->pins[i]->x, g_swing->pins[i]->y});
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    std::string out = ".", scene = "text";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Unknown arguments are ignored, as is an --out or --scene that has no value after it.
        if (a == "--headless") headless = true;
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--scene" && i + 1 < argc) scene = argv[++i];
    }
    const fs::path res = fs::temp_directory_path() / ("gd_media_sandbox_" + std::to_string(SDL_GetTicks64()));
    fs::create_directories(res);
    // The files are needed before the first run, since each Runtime takes this folder as its
    // resource folder and loads them by name.
    if (!writeFont(res, "Big", 56, {255, 214, 90, 255}) || !writeFont(res, "Medium", 36, {255, 240, 220, 255}) ||
        !writeSparks(res)) {
        std::fprintf(stderr, "cannot write the example's pictures into %s\n", res.string().c_str());
        return 1;
    }
    int status = 0;
    // Each call builds its own Runtime, which is gone again when the call returns, so scenes shown
    // one after another share no display objects. Fonts are registered again for the same reason.
    // Any name other than text or burst shows the swinging cards.
    auto run = [&](const std::string& name) {
        pf::RuntimeDef def;
        def.headless = headless;
        def.resourceDir = res.string();
        def.softwareRenderer = headless;
        pf::Runtime rt(def);
        pf::registerBitmapFont("BIG", "Big.json", 25);
        pf::registerBitmapFont("MEDIUM", "Medium.json", 20);
        for (const char* font : {"BIG", "MEDIUM"}) {
            pf::setBitmapFontCharOffset(font, ',', 14);
            pf::setBitmapFontCharOffset(font, '.', 8);
            pf::setBitmapFontCharOffset(font, '\'', -4);
            pf::setBitmapFontCharOffset(font, '-', 9);
        }
        double shotAt = 0;
        if (name == "text") {
            sceneText(rt);
            shotAt = 420;
        } else if (name == "burst") {
            sceneBurst(rt);
            shotAt = 450;
        } else {
            sceneSwing(rt);
            // Lets the cards settle for 500 ms before the first push. The picture follows 250 ms
            // after it, long before the timer's opposite push at 2500 ms.
            rt.advance(500);
            pushCards(1500);
            rt.timers().performWithDelay(2500, [] { pushCards(-1500); }, 0);
            shotAt = 250;
        }
        if (!headless) {
            rt.runLoop();
            pf::particleSystem().end();
            return;
        }
        // Headless time moves only through advance, so the scene is brought to the chosen moment
        // before the picture is taken.
        rt.advance(shotAt);
        const std::string file = (fs::path(out) / ("media_" + name + ".png")).string();
        if (!rt.screenshot(file)) {
            std::fprintf(stderr, "no screenshot %s\n", file.c_str());
            // A failed picture does not stop the remaining scenes, but the program then ends with
            // 1.
            status = 1;
        } else {
            std::printf("%s (%zu particles)\n", file.c_str(), pf::particleSystem().particleCount());
        }
        // Comes after the particle count has been printed and while the Runtime still exists.
        pf::particleSystem().end();
        if (g_swing) g_swing->world.stop();
    };
    if (headless) {
        for (const char* s : {"text", "burst", "swing"}) run(s);
    } else {
        run(scene);
    }
    // The screenshots go to the output folder, so only the generated fonts and sparks are removed.
    fs::remove_all(res);
    return status;
}
