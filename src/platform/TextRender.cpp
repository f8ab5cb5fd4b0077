/*
 * Turns a text definition into measured lines and then into a white texture. layoutText splits at
 * newlines, wraps when a width is set and measures in content units; rasterText takes that layout
 * and draws the same lines with a font opened at the output scale. Both get fonts through
 * openFont, which starts SDL_ttf on demand and shares one cache until closeFonts empties it. The
 * cache owns the fonts, so callers must not close them.
 */
#include "platform/TextRender.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <map>

#include "platform/Renderer.h"
#include "platform/Runtime.h"
#include "platform/Storage.h"

namespace pf {

namespace {
std::map<std::pair<std::string, int>, TTF_Font*>& fontCache() {
    static std::map<std::pair<std::string, int>, TTF_Font*> cache;
    return cache;
}

std::string fontPath(const std::string& font) {
    const Runtime* r = Runtime::current();
    const std::string dir = r ? r->def().resourceDir : std::string(".");
    std::string path = dir + "/" + font + ".ttf";
    if (Storage::exists(path)) return path;
    // The fallback is not checked here; if it is missing too, opening it fails and callers get a
    // null font.
    return dir + "/Lemon.ttf";
}

TTF_Font* openFont(const std::string& font, int px) {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    const std::string path = fontPath(font);
    // The key holds the resolved path, so different names that fall back to the same file share
    // one entry per pixel size.
    auto key = std::make_pair(path, px);
    auto& cache = fontCache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), px);
    cache[key] = f;  // a missing font is remembered too, so it is not retried every frame
    return f;
}

float lineWidth(TTF_Font* f, const std::string& s, float fallbackSize) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    if (f && TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0) return float(w);
    // Without a usable font the width is estimated from the byte count: 10 bytes at size 20 give
    // 110.
    return 0.55f * fallbackSize * float(s.size());
}

// Greedy wrapping that keeps the blanks between words on a line but drops those at a break. If "aa
// bb" fits and "aa bb cc" does not, the lines are "aa bb" and "cc". An empty paragraph still
// yields one empty line, which preserves blank lines in the text.
void wrapParagraph(TTF_Font* f, const std::string& para, float maxW, float size, std::vector<std::string>& out) {
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
        size_t blankEnd = para.find_first_not_of(' ', i);
        if (blankEnd == std::string::npos) {
            line += para.substr(i);
            break;
        }
        size_t wordEnd = para.find(' ', blankEnd);
        if (wordEnd == std::string::npos) wordEnd = para.size();
        const std::string blank = para.substr(i, blankEnd - i);
        const std::string word = para.substr(blankEnd, wordEnd - blankEnd);
        const std::string candidate = line + blank + word;
        // The test for an empty line lets a word wider than maxW stand alone and overflow, instead
        // of pushing an empty line before it.
        if (!line.empty() && lineWidth(f, candidate, size) > maxW) {
            out.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        i = wordEnd;
    }
    out.push_back(line);
}
}  // namespace

TextLayout layoutText(const TextDef& def) {
    TextLayout l;
    const int px = std::max(1, int(std::lround(def.fontSize)));
    TTF_Font* f = openFont(def.font, px);
    l.lineHeight = f ? float(TTF_FontLineSkip(f)) : std::ceil(def.fontSize * 1.2f);
    size_t start = 0;
    for (;;) {
        const size_t nl = def.text.find('\n', start);
        const std::string para = def.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (def.width > 0)
            wrapParagraph(f, para, def.width, def.fontSize, l.lines);
        else
            l.lines.push_back(para);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    for (const auto& s : l.lines) {
        l.lineWidths.push_back(lineWidth(f, s, def.fontSize));
        l.width = std::max(l.width, l.lineWidths.back());
    }
    // A set width is reported as the layout width even if the lines are narrower, so alignment has
    // the full box to work in.
    if (def.width > 0) l.width = def.width;
    l.height = l.lineHeight * float(l.lines.size());
    return l;
}

std::shared_ptr<Texture> rasterText(const TextDef& def, const TextLayout& layout, float scale, Renderer& r) {
    // Rasterizing at the final size keeps glyphs sharp: size 16 at scale 2 opens a 32 px font,
    // cached apart from the 16 px one used for measuring.
    const int px = std::max(1, int(std::lround(def.fontSize * scale)));
    TTF_Font* f = openFont(def.font, px);
    if (!f || layout.lines.empty()) return nullptr;
    const int skip = TTF_FontLineSkip(f);
    std::vector<SDL_Surface*> rendered;
    int w = int(std::ceil(layout.width * scale));
    for (const auto& s : layout.lines) {
        SDL_Surface* line = s.empty() ? nullptr : TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
        // Glyph widths do not scale exactly with font size, so the surface grows to the widest
        // rendered line to avoid clipping.
        if (line) w = std::max(w, line->w);
        rendered.push_back(line);
    }
    const int h = std::max(1, skip * int(layout.lines.size()));
    SDL_Surface* all = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!all) {
        // Empty lines are stored as null to keep index and row in step; SDL_FreeSurface ignores
        // null.
        for (auto* s : rendered) SDL_FreeSurface(s);
        return nullptr;
    }
    SDL_FillRect(all, nullptr, SDL_MapRGBA(all->format, 255, 255, 255, 0));
    for (size_t i = 0; i < rendered.size(); ++i) {
        SDL_Surface* line = rendered[i];
        if (!line) continue;
        int x = 0;
        // In a surface 200 wide, a line of 120 starts at 40 when centred and at 80 when
        // right-aligned.
        if (def.align == TextAlign::Center) x = (w - line->w) / 2;
        if (def.align == TextAlign::Right) x = w - line->w;
        SDL_Rect dst{x, int(i) * skip, line->w, line->h};
        // Copy, not blend: blending onto transparent pixels would darken the glyph edges.
        SDL_SetSurfaceBlendMode(line, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(line, nullptr, all, &dst);
        SDL_FreeSurface(line);
    }
    auto tex = r.textureFromSurface(all, "text:" + def.text);
    SDL_FreeSurface(all);
    return tex;
}

void closeFonts() {
    for (auto& [key, f] : fontCache())
        if (f) TTF_CloseFont(f);
    // Clearing the map keeps openFont from handing out closed pointers, and also forgets failed
    // opens so they can be tried again.
    fontCache().clear();
}

}  // namespace pf
