/*
 * Checks the credits page against the string table and the resource folder. The "aboutDetails"
 * entry is a list of rows, each a list of texts, and the page is expected to hold one text object
 * for each of them. Expected positions are worked out from the measured text heights, so the
 * wording can change without new numbers here. The other tests follow the grow-in effect on the
 * virtual clock, match the credits to the licence files, and leave the page with a double tap.
 */
#include "screens/about.h"

#include <fstream>
#include <sstream>

#include "screens/sidePagesEnv.h"

namespace {

class AboutTest : public sidepagesenv::SidePagesTest {
protected:
    About* openAbout() { return open<About>(consts.aboutName); }
};

TEST_F(AboutTest, RowsShareALineThenStackInTheRightColumn) {
    auto* p = openAbout();
    const pf::Json details = i10l.getValue("aboutDetails");
    ASSERT_EQ(p->rows.size(), details.size());
    // The y at which the next text of the right column, or the next row, is expected.
    float y = 0;
    int stacked = 0;
    for (size_t r = 0; r < p->rows.size(); ++r) {
        const auto& row = p->rows[r];
        ASSERT_EQ(row.size(), details[r].size());
        EXPECT_EQ(row[0]->text(), details[r][0].get<std::string>());
        EXPECT_FLOAT_EQ(row[0]->x, -200);
        EXPECT_FLOAT_EQ(row[0]->y, y) << "row " << r;
        for (size_t i = 1; i < row.size(); ++i) {
            EXPECT_FLOAT_EQ(row[i]->x, 200);
            EXPECT_FLOAT_EQ(row[i]->y, y) << "row " << r << " text " << i;
            // Only texts from the second on move y down. With two right-hand texts 30 high, a row
            // starting at 0 puts them at 0 and 30, and the next row starts at 60 + 24 = 84. A row
            // of one text adds just the 24.
            y += row[i]->height();
            stacked += i >= 2;
        }
        if (row.size() >= 2) {
            EXPECT_FLOAT_EQ(row[1]->y, row[0]->y) << "the first two texts share a line";
        }
        y += 24;
        for (const auto& t : row) {
            EXPECT_FLOAT_EQ(t->fontSize(), 24);
            EXPECT_FLOAT_EQ(t->anchorX, 0);
            EXPECT_FLOAT_EQ(t->anchorY, 0);
        }
    }
    // Without such a row the loop would pass and never have checked the stacking.
    EXPECT_GT(stacked, 0) << "the credits have a row of three texts or more";
    // y already includes the gap of 24 after the last row.
    EXPECT_FLOAT_EQ(p->copyright->y, y);
    EXPECT_FLOAT_EQ(p->copyright->x, -p->copyright->width() / 4);
}

TEST_F(AboutTest, TheCreditsGrowInAboutTheirCentre) {
    auto* p = openAbout();
    // Read before the clock moves, so this is the state the effect starts from.
    EXPECT_FLOAT_EQ(p->block->xScale, About::kStartScale);
    EXPECT_FLOAT_EQ(p->block->alpha, 0);
    // Halfway between the title's y and the bottom of the content: with a height of 700 and a
    // title at 100, 350 + 50 = 400.
    const float centreY = pf::kContentHeight / 2 + p->title->y / 2;
    // Measures anew on each call, since the bounds change as the block grows. The same centre at
    // the start and at full size shows that it scales about its middle.
    auto centre = [&] {
        const pf::Bounds b = p->credits->contentBounds();
        return pf::Vec2{(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    };
    EXPECT_NEAR(centre().x, pf::kContentWidth / 2, 0.5);
    EXPECT_NEAR(centre().y, centreY, 0.5);
    rt->advance(About::kGrowMs / 2);
    EXPECT_GT(p->block->xScale, About::kStartScale);
    EXPECT_LT(p->block->xScale, 1);
    // The extra 20 ms carries the clock past the end of the effect, so the exact final values can
    // be compared.
    rt->advance(About::kGrowMs / 2 + 20);
    EXPECT_FLOAT_EQ(p->block->xScale, 1);
    EXPECT_FLOAT_EQ(p->block->alpha, 1);
    EXPECT_NEAR(centre().x, pf::kContentWidth / 2, 0.5);
    EXPECT_NEAR(centre().y, centreY, 0.5);
    const pf::Bounds b = p->credits->contentBounds();
    EXPECT_GT(b.yMin, p->title->contentBounds().yMax) << "the block clears the title";
    EXPECT_LT(b.yMax, AppState.maxContentY);
    EXPECT_GT(b.xMin, AppState.sceneX);
    EXPECT_LT(b.xMax, AppState.maxContentX);
}

// The credits name what the game is built on, and the game carries each licence text.
TEST_F(AboutTest, EveryLibraryAndTheTypefaceIsCreditedWithItsLicenceText) {
    std::string credits;
    // Each text ends with a newline, which the search below uses to tell one text from the next.
    for (const pf::Json& row : i10l.getValue("aboutDetails"))
        for (const pf::Json& t : row) credits += t.get<std::string>() + "\n";
    const struct {
        // The comma in the first name keeps it from matching SDL2_image, SDL2_mixer or SDL2_ttf.
        const char* name;
        const char* licence;  // as the credits name it
        const char* file;     // in the resource folder's LICENSES
        // Matched character for character, so the phrase must not run across a line break in the
        // file.
        const char* marker;   // a phrase of the licence text
    } parts[] = {
        {"SDL2,", "zlib licence", "SDL2.txt", "This notice may not be removed or altered"},
        {"SDL2_image", "zlib licence", "SDL2_image.txt", "This notice may not be removed or altered"},
        {"SDL2_mixer", "zlib licence", "SDL2_mixer.txt", "This notice may not be removed or altered"},
        {"SDL2_ttf", "zlib licence", "SDL2_ttf.txt", "This notice may not be removed or altered"},
        {"Box2D", "MIT licence", "Box2D.txt", "Permission is hereby granted, free of charge"},
        {"libcurl", "curl licence", "libcurl.txt", "Daniel Stenberg"},
        {"libpng", "libpng licence", "libpng.txt", "Glenn Randers-Pehrson"},
        {"nlohmann/json", "MIT licence", "nlohmann-json.txt", "Niels Lohmann"},
        {"Comfortaa", "SIL Open Font License 1.1", "Comfortaa.txt", "SIL OPEN FONT LICENSE Version 1.1"},
    };
    for (const auto& part : parts) {
        const size_t at = credits.find(part.name);
        ASSERT_NE(at, std::string::npos) << part.name << " in:\n" << credits;
        const size_t line = credits.find('\n', at);
        // The licence may stand in the same text as the name or in the one after it. When no
        // further text follows, next is npos and substr takes everything to the end.
        const size_t next = credits.find('\n', line + 1);
        const std::string named = credits.substr(at, next - at);
        EXPECT_NE(named.find(part.licence), std::string::npos) << part.name << " names its licence: " << named;
        // A file that cannot be opened leaves the text empty, so the check below fails and names
        // it.
        std::ifstream in(rt->resourcePath(std::string("LICENSES/") + part.file));
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(part.marker), std::string::npos) << part.file;
    }
    EXPECT_NE(i10l.getString("copyright").find("LICENSES"), std::string::npos);
}

TEST_F(AboutTest, BackShowsTheLoadingTextAndLeavesOnce) {
    using sidepagesenv::CountingPage;
    // Takes the menu's place under the same scene name. The count is static and outlives a test,
    // hence the clear.
    rt->scenes().registerScene(consts.MenuScreenName, [] { return std::make_unique<CountingPage>(); });
    CountingPage::builds.clear();
    auto* p = openAbout();
    tapCentre(*p->backButton);
    // Arrives while the page is already leaving; the single build counted below shows that it
    // started no second scene change.
    tapCentre(*p->backButton);
    // Looked up before the clock moves on, while the credits page is still the current scene.
    const auto loading = utils::loadingText(&p->view());
    ASSERT_TRUE(loading);
    EXPECT_LT(loading->x, pf::kContentWidth / 2) << "in the bottom-left corner";
    EXPECT_GT(loading->y, pf::kContentHeight / 2);
    rt->advance(50);
    EXPECT_EQ(scene(), consts.MenuScreenName);
    EXPECT_EQ(CountingPage::builds[consts.MenuScreenName], 1);
}

}  // namespace
