#include "screens/about.h"

#include <cmath>

#include "app/AppState.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "ui/sceneFlow.h"
#include "ui/utils.h"

namespace {

constexpr float kLeftColumn = -200;
constexpr float kRightColumn = 200;
constexpr float kTitleGap = 10;
constexpr double kSceneChangeDelayMs = 10;

using sidePages::newLabel;

// A credits text placed by its top-left corner.
std::shared_ptr<pf::Text> creditText(pf::Group& g, const std::string& text, float left, float top) {
    auto t = newLabel(g, text, float(consts.textFontSize), consts.textBoxTextColor);
    t->anchorX = 0;
    t->anchorY = 0;
    t->x = left;
    t->y = top;
    return t;
}

}  // namespace

void About::create(const pf::SceneParams&) {
    utils::stopTransitionsAndTimers(this);
    m_wayOut.reset();
    pf::Group& v = view();
    utils::createBG(&v, true);

    heading = newLabel(v, i10l.getString("aboutHeading"), float(consts.headerFontSize), consts.headerTextColor);
    heading->x = pf::kContentWidth / 2;
    heading->y = float(AppState.sceneY) + heading->height() / 2;
    title = newLabel(v, i10l.getString("aboutTitle"), float(consts.titleFontSize), consts.headerTextColor);
    title->x = pf::kContentWidth / 2;
    title->y = heading->y + heading->height() / 2 + kTitleGap;

    block = pf::newGroup(&v);
    block->name = "credits";
    credits = pf::newGroup(block.get());
    rows.clear();
    float y = 0;
    const pf::Json details = i10l.getValue("aboutDetails");
    if (details.is_array()) {
        for (const pf::Json& row : details) {
            if (!row.is_array()) continue;
            std::vector<std::shared_ptr<pf::Text>> texts;
            for (size_t i = 0; i < row.size(); ++i) {
                // A cell that isn't a string becomes an empty text, so the row keeps its number of
                // cells.
                const std::string s = row[i].is_string() ? row[i].get<std::string>() : std::string();
                if (i == 0) {
                    texts.push_back(creditText(*credits, s, kLeftColumn, y));
                } else {
                    texts.push_back(creditText(*credits, s, kRightColumn, y));
                    // Only right-hand cells move y down. In a row of three cells, each 20 high,
                    // the name and the first right cell share y, the second sits at y + 20, and y
                    // ends 40 lower.
                    y += texts.back()->height();
                }
            }
            // The gap between rows is one text size. For a row with just a left cell it is the
            // whole advance.
            y += float(consts.textFontSize);
            rows.push_back(std::move(texts));
        }
    }
    // Characters per line, taking a character as about half the text size wide. For example, a
    // content width of 640 and a size of 24 give 480 / 24 * 2 = 40, less 4, so 36.
    const int lineLength = int(std::floor(0.75 * consts.contentWidth / consts.textFontSize * 2)) - 4;
    const Rgba& c = consts.textBoxTextColor;
    copyright = utils::wrappedText(i10l.getString("copyright"), lineLength, float(consts.textFontSize), consts.fontName,
                                   {float(c[0]), float(c[1]), float(c[2]), 1});
    credits->insert(copyright);
    copyright->x = -copyright->width() / 4;
    copyright->y = y;

    // The block grows about its own centre.
    const pf::Vec2 centre = sidePages::boxCentre(*credits);
    credits->x = -centre.x;
    credits->y = -centre.y;
    block->x = pf::kContentWidth / 2;
    // Halfway between the title and the bottom of the content: with a height of 960 and the title
    // at 100, the block centres on 530.
    block->y = pf::kContentHeight / 2 + title->y / 2;
    // The start values must be set before the tween, which runs from the current scale and alpha
    // to 1.
    block->xScale = block->yScale = kStartScale;
    block->alpha = 0;
    pf::TweenDef grow;
    grow.time = kGrowMs;
    grow.xScale = grow.yScale = 1;
    grow.alpha = 1;
    animate(block, grow);

    backButton = sidePages::newCornerButton(v, "back", false, [this] { goBack(); });
}

void About::enter(const pf::SceneParams&) {
    setCurrentScene(this);
}

void About::goBack() {
    m_wayOut.take([this] {
        utils::showLoading(&view());
        // The delay gives the loading text a chance to show. The callback captures nothing, so it
        // doesn't depend on the page.
        after(kSceneChangeDelayMs, [] { gotoMainScreen(); });
    });
}

std::optional<pf::Json> About::dumpState() const {
    pf::Json j;
    pf::Json texts = pf::Json::array();
    for (const auto& row : rows) {
        pf::Json r = pf::Json::array();
        for (const auto& t : row) r.push_back({{"text", t->text()}, {"x", t->x}, {"y", t->y}});
        texts.push_back(r);
    }
    j["rows"] = texts;
    // Scale and alpha are live values, so a dump taken during the first second shows how far the
    // growth has come.
    if (block) j["block"] = {{"x", block->x}, {"y", block->y}, {"scale", block->xScale}, {"alpha", block->alpha}};
    if (copyright) j["copyright"] = {{"x", copyright->x}, {"y", copyright->y}, {"lines", copyright->numChildren() - 1}};
    j["leaving"] = m_wayOut.leaving();
    return j;
}

void registerAbout(pf::Runtime& rt) {
    rt.scenes().registerScene(consts.aboutName, [] { return std::make_unique<About>(); });
}
