// Lays every asset of the resource folder out on 1600 x 1200 pages, each with its id, so the
// whole art set can be looked over at once. Pictures the game tints are shown once more tinted
// with a pack colour, multi-frame sheets get their frame grid drawn, and the bitmap fonts are set
// in sample lines through their own metrics.
//
//   gd_contact_sheet <resource dir> <output dir>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPageW = 1600;
constexpr int kPageH = 1200;
// Serves both as the page border and as the gap between cells and between rows.
constexpr int kMargin = 24;
// Height kept free under a picture for its title, so a cell takes h + 22 pixels downwards.
constexpr int kLabel = 22;

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr newPage() {
    SurfacePtr page(SDL_CreateRGBSurfaceWithFormat(0, kPageW, kPageH, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface);
    SDL_FillRect(page.get(), nullptr, SDL_MapRGBA(page->format, 0x5a, 0x3a, 0x3a, 255));
    return page;
}

void checker(SDL_Surface* page, const SDL_Rect& r) {
    constexpr int kSq = 12;
    for (int y = r.y; y < r.y + r.h; y += kSq)
        for (int x = r.x; x < r.x + r.w; x += kSq) {
            const bool odd = ((x - r.x) / kSq + (y - r.y) / kSq) % 2 != 0;
            // The last column and row are cut to what remains: a box 30 pixels wide gets squares
            // of 12, 12 and 6, so the pattern does not run into the next cell.
            SDL_Rect sq{x, y, std::min(kSq, r.x + r.w - x), std::min(kSq, r.y + r.h - y)};
            SDL_FillRect(page, &sq, odd ? SDL_MapRGBA(page->format, 0x8c, 0x84, 0x80, 255)
                                        : SDL_MapRGBA(page->format, 0x74, 0x6c, 0x6a, 255));
        }
}

void label(SDL_Surface* page, TTF_Font* font, const std::string& text, int x, int y) {
    SurfacePtr t(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 236, 180, 255}), SDL_FreeSurface);
    if (!t) return;
    SDL_Rect dst{x, y, t->w, t->h};
    SDL_BlitSurface(t.get(), nullptr, page, &dst);
}

// Draws the inner frame borders only, since the loops start one frame in and stop before the
// sheet's end. Positions are counted in unscaled sheet pixels and scaled one by one, so rounding
// does not add up: a 512 wide sheet of 128 wide frames shown at 360 gets lines at 90, 180 and 270.
// Both frame sizes are loop steps and have to be above zero.
void frameGrid(SDL_Surface* page, const SDL_Rect& at, double scale, int fw, int fh, int sw, int sh) {
    const Uint32 c = SDL_MapRGBA(page->format, 0x40, 0xe0, 0xff, 255);
    for (int x = fw; x < sw; x += fw) {
        SDL_Rect l{at.x + static_cast<int>(x * scale), at.y, 1, at.h};
        SDL_FillRect(page, &l, c);
    }
    for (int y = fh; y < sh; y += fh) {
        SDL_Rect l{at.x, at.y + static_cast<int>(y * scale), at.w, 1};
        SDL_FillRect(page, &l, c);
    }
}

// One cell to draw. Zero frame sizes, as for a picture outside the asset table, mean no grid, and
// the white default tint leaves the colours as they are because the colour mod multiplies by
// 255/255.
struct Item {
    std::string title;
    std::string file;
    int fw = 0, fh = 0, sw = 0, sh = 0;
    SDL_Color tint{255, 255, 255, 255};
};

// Fills pages left to right, then downwards. m_x and m_y are the corner of the next cell and
// m_rowH is the tallest cell of the open row. A page reaches the disk only through flush(), so the
// caller has to flush after its last picture. The font is borrowed and must stay open while
// pictures are added.
class Pages {
public:
    Pages(TTF_Font* font, std::string outDir) : m_font(font), m_outDir(std::move(outDir)) {}

    void add(const Item& item) {
        SurfacePtr img(IMG_Load(item.file.c_str()), SDL_FreeSurface);
        if (!img) {
            std::fprintf(stderr, "missing %s\n", item.file.c_str());
            ++m_missing;
            return;
        }
        // Pictures from 700 pixels wide get a bigger cell, and none is enlarged. For 1024 x 768
        // the limits give 740/1024 = 0.72 and 480/768 = 0.625, so it is drawn at 640 x 480.
        const bool large = img->w >= 700;
        const double maxW = large ? 740.0 : 360.0, maxH = large ? 480.0 : 250.0;
        const double scale = std::min({1.0, maxW / img->w, maxH / img->h});
        // Truncation could leave a thin picture without a size: 600 x 1 scales by 0.6 to a height
        // of 0, which is raised to 1.
        const int w = std::max(1, static_cast<int>(img->w * scale));
        const int h = std::max(1, static_cast<int>(img->h * scale));
        int labelW = 0, labelH = 0;
        TTF_SizeUTF8(m_font, item.title.c_str(), &labelW, &labelH);
        // The title may be wider than the picture, and the next cell has to start clear of both.
        const int cellW = std::max(w, labelW);
        // The row break comes first because it moves m_y down, and the height test needs the new
        // value. flush() puts the cursor back at the top left, so a tall picture that ends the
        // page in mid-row starts the next one at the left margin. The box is taken after both
        // steps.
        if (m_x + cellW > kPageW - kMargin) newRow();
        if (m_y + h + kLabel > kPageH - kMargin) flush();
        SDL_Rect box{m_x, m_y, w, h};
        checker(current(), box);
        SDL_SetSurfaceColorMod(img.get(), item.tint.r, item.tint.g, item.tint.b);
        SDL_SetSurfaceBlendMode(img.get(), SDL_BLENDMODE_BLEND);
        SDL_BlitScaled(img.get(), nullptr, current(), &box);
        // The grid is left out when one frame fills the sheet. It gets the unscaled sizes together
        // with the scale used for the picture.
        if (item.fw > 0 && (item.fw < item.sw || item.fh < item.sh))
            frameGrid(current(), box, scale, item.fw, item.fh, item.sw, item.sh);
        label(current(), m_font, item.title, m_x, m_y + h + 2);
        m_x += cellW + kMargin;
        m_rowH = std::max(m_rowH, h + kLabel);
    }

    // Places a ready surface unscaled on a row of its own. The caller keeps ownership, as only
    // pixels are copied.
    void addSurface(SDL_Surface* s) {
        // An untouched row is not closed, which would add a needless margin above the surface.
        if (m_x > kMargin) newRow();
        if (m_y + s->h > kPageH - kMargin) flush();
        SDL_Rect dst{m_x, m_y, s->w, s->h};
        SDL_BlitSurface(s, nullptr, current(), &dst);
        m_rowH = s->h;
        newRow();
    }

    // Does nothing without an open page, so calling it twice in a row writes no blank image. File
    // numbers start at 1.
    void flush() {
        if (!m_page) return;
        const std::string path = m_outDir + "/page" + std::to_string(++m_count) + ".png";
        if (IMG_SavePNG(m_page.get(), path.c_str()) != 0) std::fprintf(stderr, "cannot write %s\n", path.c_str());
        m_page.reset();
        m_x = m_y = kMargin;
        m_rowH = 0;
    }

    int missing() const { return m_missing; }
    int count() const { return m_count; }

private:
    // The page is made at the first drawing after a flush, so no empty page is left over at the
    // end.
    SDL_Surface* current() {
        if (!m_page) m_page = newPage();
        return m_page.get();
    }
    void newRow() {
        m_x = kMargin;
        m_y += m_rowH + kMargin;
        m_rowH = 0;
    }

    TTF_Font* m_font;
    std::string m_outDir;
    SurfacePtr m_page{nullptr, SDL_FreeSurface};
    int m_x = kMargin, m_y = kMargin, m_rowH = 0, m_count = 0, m_missing = 0;
};

// Sets lines in a bitmap font as the game does: through the metrics file, with the game's space
// width and its downward shift of a few characters, over a faint baseline.
SurfacePtr fontSample(const std::string& resDir, const std::string& name, int spaceWidth, TTF_Font* labelFont) {
    std::ifstream in(resDir + "/" + name + ".json");
    // With exceptions switched off, a missing or malformed file gives a discarded value, tested
    // below together with the image.
    nlohmann::json m = nlohmann::json::parse(in, nullptr, false);
    SurfacePtr img(IMG_Load((resDir + "/" + name + ".png").c_str()), SDL_FreeSurface);
    if (m.is_discarded() || !img) return {nullptr, SDL_FreeSurface};
    const int line = m.value("lineHeight", 40);
    const int base = m.value("base", line);
    // The font tool subtracts these same amounts from oy, so adding them back restores the
    // typeface's position. A change in one table needs the same change in the other.
    const std::map<char, int> shifts{{':', 0}, {',', 14}, {'.', 8}, {'\'', -4}, {'-', 9}};
    const std::vector<std::vector<std::string>> rows{
        {"LEVEL 1 - 41", "3/30", "GREAT!", "SCORE: 1,250."},
        {"LEVEL 17 - NEW RECORD! 1,250/5000 $99 +5%"},
        {"Aa Oo Uu BCDEFGHIJKMPQRSTVWXYZ"},
        {"0123456789 '*@():.-?;#/_ IT'S"}};
    // As wide as a page between its margins, so addSurface can place it whole. With a line height
    // of 40 it is 4 * 40 + 22 + 8 = 190 pixels high, the extra part being for the caption.
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, kPageW - 2 * kMargin, line * int(rows.size()) + kLabel + 8, 32,
                                                  SDL_PIXELFORMAT_RGBA32),
                   SDL_FreeSurface);
    SDL_FillRect(out.get(), nullptr, SDL_MapRGBA(out->format, 0x3a, 0x22, 0x22, 255));
    const std::string chars = m.value("chars", std::string());
    SDL_SetSurfaceBlendMode(img.get(), SDL_BLENDMODE_BLEND);
    int y = 0;
    for (const auto& texts : rows) {
        // Drawn before the glyphs, which then cover it where they have ink.
        SDL_Rect baseline{0, y + base, out->w, 1};
        SDL_FillRect(out.get(), &baseline, SDL_MapRGBA(out->format, 0x70, 0x50, 0x50, 255));
        int pen = 8;
        for (const std::string& text : texts) {
            for (char c : text) {
                // The position in chars is also the index into glyphs. A space or a character the
                // font lacks advances the pen by the space width and draws nothing.
                const auto at = chars.find(c);
                if (c == ' ' || at == std::string::npos) {
                    pen += spaceWidth;
                    continue;
                }
                const auto& g = m["glyphs"][at];
                const auto shift = shifts.find(c);
                SDL_Rect src{g["x"], g["y"], g["w"], g["h"]};
                // ox and oy are offsets from the pen at the top of the line. A comma with oy 20 on
                // the second row of a 40 pixel font lands at 40 + 20 + 14 = 74.
                SDL_Rect dst{pen + g["ox"].get<int>(),
                             y + g["oy"].get<int>() + (shift == shifts.end() ? 0 : shift->second), src.w, src.h};
                SDL_BlitSurface(img.get(), &src, out.get(), &dst);
                // The advance, not the rectangle's width, moves the pen, so neighbouring
                // rectangles may overlap where outline and shadow reach out.
                pen += g["adv"].get<int>();
            }
            pen += 3 * spaceWidth;
        }
        y += line;
    }
    label(out.get(), labelFont, name + "  (lineHeight " + std::to_string(line) + ", image " +
                                    std::to_string(img->w) + "x" + std::to_string(img->h) + ")", 8, y + 4);
    return out;
}

}  // namespace

// Returns 2 for wrong usage, and 1 when the font or table cannot be read or a listed picture
// failed to load.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <resource dir> <output dir>\n", argv[0]);
        return 2;
    }
    const std::string resDir = argv[1];
    const std::string outDir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (TTF_Init() != 0) return 1;
    TTF_Font* font = TTF_OpenFont((resDir + "/Lemon.ttf").c_str(), 15);
    if (!font) {
        std::fprintf(stderr, "cannot open Lemon.ttf: %s\n", TTF_GetError());
        return 1;
    }
    std::ifstream in(resDir + "/assets.json");
    const nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    if (table.is_discarded() || !table.is_array()) {
        std::fprintf(stderr, "cannot read assets.json\n");
        return 1;
    }

    // What the game tints, and with which pack colour the sheet shows it.
    const std::set<std::string> tinted{"bg", "rectButton3", "menuButton", "heartGray", "stripPoint",
                                       "particles", "spark1", "bubblesColor"};
    const SDL_Color packColour{0xed, 0x65, 0x33, 255};

    Pages pages(font, outDir);
    for (const auto& row : table) {
        Item item;
        item.file = resDir + "/" + row.value("file", std::string());
        item.fw = row.value("frameWidth", 0);
        item.fh = row.value("frameHeight", 0);
        item.sw = row.value("sheetWidth", 0);
        item.sh = row.value("sheetHeight", 0);
        const std::string id = row.value("id", std::string());
        item.title = id + "  " + std::to_string(item.sw) + "x" + std::to_string(item.sh);
        if (row.value("frameCount", 1) > 1) item.title += " /" + std::to_string(row.value("frameCount", 1));
        // add() loads the file afresh on each call, so the same item can be added again with a new
        // title and tint.
        pages.add(item);
        if (tinted.count(id)) {
            item.title = id + " tinted";
            item.tint = packColour;
            pages.add(item);
        }
    }
    // Directory order is unspecified; the set sorts the paths so that repeated runs give the same
    // pages. The @2x twins are left out, and a folder that cannot be opened gives no entries.
    std::set<std::filesystem::path> moreGames;
    for (const auto& entry : std::filesystem::directory_iterator(resDir + "/res/moregames", ec))
        if (entry.path().string().find("@2x") == std::string::npos) moreGames.insert(entry.path());
    for (const auto& path : moreGames) {
        Item item;
        item.file = path.string();
        item.title = "moregames/" + path.filename().string();
        pages.add(item);
    }
    // Ends the picture pages here so that the font samples begin on a fresh one.
    pages.flush();
    const std::pair<const char*, int> bitmapFonts[] = {{"SmokyGlass_Big_Red", 25}, {"SmokyGlass_Big_Gold", 25},
                                                       {"SmokyGlass_Medium_Red", 20}, {"SmokyGlass_Medium_Gold", 20}};
    for (const auto& [name, spaceWidth] : bitmapFonts) {
        SurfacePtr sample = fontSample(resDir, name, spaceWidth, font);
        if (sample)
            pages.addSurface(sample.get());
        else
            std::fprintf(stderr, "cannot set a sample of %s\n", name);
    }
    pages.flush();
    TTF_CloseFont(font);
    TTF_Quit();
    std::printf("%d pages written to %s\n", pages.count(), outDir.c_str());
    return pages.missing() == 0 ? 0 : 1;
}
