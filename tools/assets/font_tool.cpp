// Renders one of the game's bitmap fonts from the TrueType font: a glossy red or gold fill with a
// dark outline and a soft drop shadow, packed into a glyph image (plain and @2x) plus its metrics file.
//
//   gd_font_tool <font.ttf> <line height> <red|gold> <name> <output dir>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kChars = "0123456789AaBCDEFGHIJKLMNOoPQRSTUuVWXYZ'*@():,$.!-%+?;#/_";
constexpr int kMinAtlasWidth = 256;
constexpr int kMaxAtlasWidth = 4096;
constexpr int kSpacing = 2;

struct Rgb {
    float r, g, b;
};

Rgb lerp(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Style {
    Rgb top, middle, bottom, outline, shadow;
};

const Style kRed{{1.00f, 0.62f, 0.60f}, {0.93f, 0.16f, 0.18f}, {0.58f, 0.03f, 0.10f},
                 {0.24f, 0.02f, 0.04f}, {0.10f, 0.02f, 0.02f}};
const Style kGold{{1.00f, 0.98f, 0.72f}, {1.00f, 0.78f, 0.16f}, {0.80f, 0.42f, 0.04f},
                  {0.30f, 0.14f, 0.02f}, {0.10f, 0.04f, 0.02f}};

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr makeCanvas(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, SDL_PIXELFORMAT_RGBA32);
    if (s) SDL_FillRect(s, nullptr, 0);
    return {s, SDL_FreeSurface};
}

SurfacePtr toRgba(SDL_Surface* s) {
    SurfacePtr owned(s, SDL_FreeSurface);
    if (!s) return {nullptr, SDL_FreeSurface};
    return {SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface};
}

int floorHalf(int v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

int ceilHalf(int v) {
    return -floorHalf(-v);
}

Uint8* px(SDL_Surface* s, int x, int y) {
    return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
}

// Straight-alpha "over": the coverage of `mask` (its alpha) painted in colour(y) onto dst at (dx, dy).
template <typename ColourFn>
void paintOver(SDL_Surface* dst, SDL_Surface* mask, int dx, int dy, float opacity, ColourFn colour) {
    for (int y = 0; y < mask->h; ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= dst->h) continue;
        for (int x = 0; x < mask->w; ++x) {
            const int tx = x + dx;
            if (tx < 0 || tx >= dst->w) continue;
            const float sa = px(mask, x, y)[3] / 255.0f * opacity;
            if (sa <= 0.0f) continue;
            const Rgb c = colour(y);
            Uint8* d = px(dst, tx, ty);
            const float da = d[3] / 255.0f;
            const float oa = sa + da * (1.0f - sa);
            auto mixc = [&](float s, Uint8 dv) {
                return static_cast<Uint8>(std::lround((s * sa + dv / 255.0f * da * (1.0f - sa)) / oa * 255.0f));
            };
            d[0] = mixc(c.r, d[0]);
            d[1] = mixc(c.g, d[1]);
            d[2] = mixc(c.b, d[2]);
            d[3] = static_cast<Uint8>(std::lround(oa * 255.0f));
        }
    }
}

struct Glyph {
    SurfacePtr canvas{nullptr, SDL_FreeSurface};
    int originX = 0;  // canvas position of the pen at the top of the line
    int originY = 0;
    int advance = 0;
};

// One glyph composited at one scale: shadow, outline, gradient fill and a gloss on the upper half.
Glyph renderGlyph(TTF_Font* font, Uint32 ch, int outline, int shadowDy, const Style& style) {
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    TTF_GlyphMetrics32(font, ch, &minx, &maxx, &miny, &maxy, &adv);
    int capMinX = 0, capMaxX = 0, capMinY = 0, capHeight = 0, capAdv = 0;
    TTF_GlyphMetrics32(font, 'H', &capMinX, &capMaxX, &capMinY, &capHeight, &capAdv);
    const SDL_Color white{255, 255, 255, 255};
    SurfacePtr fill = toRgba(TTF_RenderGlyph32_Blended(font, ch, white));
    TTF_SetFontOutline(font, outline);
    SurfacePtr rim = toRgba(TTF_RenderGlyph32_Blended(font, ch, white));
    TTF_SetFontOutline(font, 0);
    if (!fill || !rim) return g;

    const int pad = shadowDy + 2;
    g.canvas = makeCanvas(rim->w + 2 * pad, rim->h + 2 * pad + shadowDy);
    const int xoff = std::min(0, minx);
    g.originX = pad + outline - xoff;
    g.originY = pad;
    g.advance = adv + outline;

    const int ascent = TTF_FontAscent(font);
    const float capTop = static_cast<float>(ascent - capHeight);
    const float capSpan = static_cast<float>(std::max(capHeight, 1));
    paintOver(g.canvas.get(), rim.get(), pad, pad + shadowDy, 0.45f, [&](int) { return style.shadow; });
    paintOver(g.canvas.get(), rim.get(), pad, pad, 1.0f, [&](int) { return style.outline; });
    paintOver(g.canvas.get(), fill.get(), pad + outline, pad + outline, 1.0f, [&](int y) {
        const float t = std::clamp((static_cast<float>(y) - capTop) / capSpan, 0.0f, 1.0f);
        Rgb c = t < 0.5f ? lerp(style.top, style.middle, t * 2.0f) : lerp(style.middle, style.bottom, (t - 0.5f) * 2.0f);
        if (t < 0.42f) c = lerp(c, {1.0f, 1.0f, 1.0f}, 0.35f * (1.0f - t / 0.42f));
        return c;
    });
    return g;
}

SDL_Rect alphaBounds(SDL_Surface* s) {
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (px(s, x, y)[3] > 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) return {0, 0, 1, 1};
    // One clear pixel all round, so a filtered glyph never picks up its neighbour's edge.
    x0 = std::max(0, x0 - 1);
    y0 = std::max(0, y0 - 1);
    x1 = std::min(s->w - 1, x1 + 1);
    y1 = std::min(s->h - 1, y1 + 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void blitInto(SDL_Surface* atlas, SDL_Surface* src, int srcX, int srcY, const SDL_Rect& clip) {
    for (int y = clip.y; y < clip.y + clip.h; ++y)
        for (int x = clip.x; x < clip.x + clip.w; ++x) {
            const int sx = x - srcX, sy = y - srcY;
            if (sx < 0 || sy < 0 || sx >= src->w || sy >= src->h) continue;
            if (x < 0 || y < 0 || x >= atlas->w || y >= atlas->h) continue;
            std::copy_n(px(src, sx, sy), 4, px(atlas, x, y));
        }
}

// The rectangle of a glyph relative to the pen at the top of the line, in 1x pixels. It holds the
// ink of both renderings: the @2x glyph, rendered on its own from a font twice the size, is not
// exactly twice the 1x one, and its outline or shadow would be cut off by a rectangle taken from
// the 1x glyph alone.
struct Box {
    int ox = 0, oy = 0, w = 0, h = 0;
};

Box glyphBox(const Glyph& small, const Glyph& big) {
    const SDL_Rect a = alphaBounds(small.canvas.get());
    const SDL_Rect b = alphaBounds(big.canvas.get());
    const int left2 = b.x - big.originX, top2 = b.y - big.originY;
    const int left = std::min(a.x - small.originX, floorHalf(left2));
    const int top = std::min(a.y - small.originY, floorHalf(top2));
    const int right = std::max(a.x + a.w - small.originX, ceilHalf(left2 + b.w));
    const int bottom = std::max(a.y + a.h - small.originY, ceilHalf(top2 + b.h));
    return {left, top, right - left, bottom - top};
}

struct Atlas {
    int width = 0, height = 0;  // 0 wide: the glyphs fit no width we allow
    std::vector<SDL_Point> at;  // top left corner of each glyph rectangle
};

// Glyphs in rows at one image width; the height is whatever the rows take.
Atlas packRows(const std::vector<Box>& boxes, int width) {
    Atlas a;
    a.width = width;
    int penX = 0, penY = 0, rowH = 0;
    for (const Box& b : boxes) {
        if (b.w > width) return {};
        if (penX > 0 && penX + b.w > width) {
            penX = 0;
            penY += rowH + kSpacing;
            rowH = 0;
        }
        a.at.push_back({penX, penY});
        penX += b.w + kSpacing;
        rowH = std::max(rowH, b.h);
    }
    a.height = penY + rowH;
    return a;
}

// The narrowest power-of-two width at which the image is no taller than it is wide, with the
// height fitted to the last row, so every rectangle lies inside the image.
Atlas pack(const std::vector<Box>& boxes) {
    Atlas best;
    for (int width = kMinAtlasWidth; width <= kMaxAtlasWidth; width *= 2) {
        Atlas a = packRows(boxes, width);
        if (a.width == 0) continue;
        best = std::move(a);
        if (best.height <= best.width) break;
    }
    return best;
}

// The game shifts these characters by fixed amounts (1x pixels, downwards) after it registers
// each font; those amounts suit rectangles hung from the top of the line. Writing oy less the
// shift puts the shifted glyph where the typeface itself places it.
int gameCharOffset(char c) {
    constexpr std::pair<char, int> kOffsets[] = {{':', 0}, {',', 14}, {'.', 8}, {'\'', -4}, {'-', 9}};
    for (const auto& [ch, dy] : kOffsets)
        if (ch == c) return dy;
    return 0;
}

TTF_Font* openAtLineHeight(const char* path, int lineHeight, int outline, int& pointSize) {
    for (int pt = 8; pt < 400; ++pt) {
        TTF_Font* f = TTF_OpenFont(path, pt);
        if (!f) return nullptr;
        if (TTF_FontHeight(f) + 2 * outline >= lineHeight) {
            pointSize = pt;
            return f;
        }
        TTF_CloseFont(f);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <font.ttf> <line height> <red|gold> <name> <output dir>\n", argv[0]);
        return 2;
    }
    const char* fontPath = argv[1];
    const int lineHeight = std::atoi(argv[2]);
    const Style& style = std::string(argv[3]) == "gold" ? kGold : kRed;
    const std::string name = argv[4];
    const std::string outDir = argv[5];
    if (lineHeight < 8 || lineHeight > 400) {
        std::fprintf(stderr, "line height out of range\n");
        return 2;
    }
    if (TTF_Init() != 0) {
        std::fprintf(stderr, "TTF_Init: %s\n", TTF_GetError());
        return 1;
    }
    const int outline = lineHeight >= 56 ? 3 : 2;
    const int shadow = outline;
    int pt = 0;
    TTF_Font* font1 = openAtLineHeight(fontPath, lineHeight, outline, pt);
    TTF_Font* font2 = font1 ? TTF_OpenFont(fontPath, pt * 2) : nullptr;
    if (!font1 || !font2) {
        std::fprintf(stderr, "cannot open %s: %s\n", fontPath, TTF_GetError());
        return 1;
    }

    const std::string chars = kChars;
    std::vector<Glyph> small, big;
    std::vector<Box> boxes;
    for (char c : chars) {
        const Uint32 ch = static_cast<unsigned char>(c);
        small.push_back(renderGlyph(font1, ch, outline, shadow, style));
        big.push_back(renderGlyph(font2, ch, outline * 2, shadow * 2, style));
        if (!small.back().canvas || !big.back().canvas) {
            std::fprintf(stderr, "cannot render '%c': %s\n", c, TTF_GetError());
            return 1;
        }
        boxes.push_back(glyphBox(small.back(), big.back()));
    }
    const Atlas atlas = pack(boxes);
    if (atlas.width == 0) {
        std::fprintf(stderr, "glyphs of %s do not fit a %d wide image\n", name.c_str(), kMaxAtlasWidth);
        return 1;
    }

    SurfacePtr atlas1 = makeCanvas(atlas.width, atlas.height);
    SurfacePtr atlas2 = makeCanvas(atlas.width * 2, atlas.height * 2);
    nlohmann::json glyphs = nlohmann::json::array();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const Box& b = boxes[i];
        const SDL_Rect r1{atlas.at[i].x, atlas.at[i].y, b.w, b.h};
        const int penX = r1.x - b.ox, penY = r1.y - b.oy;
        blitInto(atlas1.get(), small[i].canvas.get(), penX - small[i].originX, penY - small[i].originY, r1);
        const SDL_Rect r2{r1.x * 2, r1.y * 2, r1.w * 2, r1.h * 2};
        blitInto(atlas2.get(), big[i].canvas.get(), penX * 2 - big[i].originX, penY * 2 - big[i].originY, r2);
        glyphs.push_back({{"x", r1.x}, {"y", r1.y}, {"w", r1.w}, {"h", r1.h}, {"ox", b.ox},
                          {"oy", b.oy - gameCharOffset(chars[i])}, {"adv", small[i].advance}});
    }

    const std::string png1 = outDir + "/" + name + ".png";
    const std::string png2 = outDir + "/" + name + "@2x.png";
    if (IMG_SavePNG(atlas1.get(), png1.c_str()) != 0 || IMG_SavePNG(atlas2.get(), png2.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", png1.c_str(), IMG_GetError());
        return 1;
    }
    const nlohmann::json metrics{{"image", name + ".png"},
                                 {"width", atlas.width},
                                 {"height", atlas.height},
                                 {"lineHeight", TTF_FontHeight(font1) + 2 * outline},
                                 {"base", TTF_FontAscent(font1) + outline},
                                 {"chars", chars},
                                 {"glyphs", glyphs}};
    std::ofstream out(outDir + "/" + name + ".json");
    out << metrics.dump(1) << "\n";
    if (!out) {
        std::fprintf(stderr, "cannot write metrics of %s\n", name.c_str());
        return 1;
    }
    TTF_CloseFont(font1);
    TTF_CloseFont(font2);
    TTF_Quit();
    return 0;
}
