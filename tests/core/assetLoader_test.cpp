/*
 * Checks how picture ids turn into table rows, shared sheets and images. An id is looked up in the
 * loader's table, its sheet is loaded on first use and kept in AppState.assets, and an image then
 * shows one frame of that sheet. Some tests replace the table with rows of their own or load one
 * from a file, while the others use the table the test environment has set up.
 */
#include "core/assetLoader.h"

#include <gtest/gtest.h>

#include "ui/testEnv.h"

namespace {

class AssetLoaderTest : public ::testing::Test {
protected:
    // Built anew for each test, as gtest makes a fresh fixture every time.
    testenv::Env env;
};

TEST_F(AssetLoaderTest, NewImageDefaultsToFrameOneAtItsRegisteredSize) {
    const AssetRow* row = assetLoader.getAssetById("popup");
    ASSERT_TRUE(row);
    auto img = assetLoader.NewImage("popup");
    EXPECT_EQ(img->frame(), 1);
    EXPECT_FLOAT_EQ(img->width(), row->frameWidth);
    EXPECT_FLOAT_EQ(img->height(), row->frameHeight);
    EXPECT_FLOAT_EQ(img->x, 0);
    EXPECT_FLOAT_EQ(img->anchorX, 0.5f);
    EXPECT_FLOAT_EQ(img->anchorY, 0.5f);

    // The third argument is a scale on the registered size, here half of it, while NewImageRect
    // takes the final width and height and ignores the registered ones.
    auto scaled = assetLoader.NewImage("popup", 1, 0.5f);
    EXPECT_FLOAT_EQ(scaled->width(), row->frameWidth / 2);
    auto rect = assetLoader.NewImageRect("popup", 1, 100, 40);
    EXPECT_FLOAT_EQ(rect->width(), 100);
    EXPECT_FLOAT_EQ(rect->height(), 40);
}

TEST_F(AssetLoaderTest, SheetsAreLoadedOnceAndKeptInAppState) {
    EXPECT_FALSE(AppState.assets.count("res"));
    // 320 by 256 in frames of 64 by 64 makes 5 columns and 4 rows, hence the 20 frames.
    assetLoader.setTable({{"res", "res/images/res.png", 64, 64, 20, 320, 256}});
    auto sheet = assetLoader.GetImageSheet("res");
    EXPECT_EQ(sheet->frameCount(), 20);
    EXPECT_EQ(AppState.assets.at("res"), sheet);
    // The same pointer must come back, which shows that the second request used the kept sheet.
    EXPECT_EQ(assetLoader.GetImageSheet("res"), sheet);
    auto img = assetLoader.NewImage("res", 7);
    EXPECT_EQ(img->sheet(), sheet);
    EXPECT_EQ(img->frame(), 7);
}

TEST_F(AssetLoaderTest, TheFirstRowOfAnIdWins) {
    assetLoader.setTable({{"a", "one.png", 10, 10, 1, 10, 10}, {"a", "two.png", 20, 20, 1, 20, 20}});
    EXPECT_EQ(assetLoader.getAssetById("a")->file, "one.png");
    EXPECT_EQ(assetLoader.getAssetById("b"), nullptr);
}

TEST_F(AssetLoaderTest, AnUnknownIdGivesAnEmptyImageRatherThanAFault) {
    auto img = assetLoader.NewImage("nothing", 3, 2);
    ASSERT_TRUE(img);
    EXPECT_FLOAT_EQ(img->width(), 0);
    // The failed lookup must leave no entry behind in the cache.
    EXPECT_FALSE(AppState.assets.count("nothing"));
}

TEST_F(AssetLoaderTest, TheShippedTableStartsWithTheTenButtonPictures) {
    ASSERT_TRUE(assetLoader.loadTable(std::string(GD_SOURCE_DIR) + "/res/assets.json"));
    const struct {
        const char* id;
        float w, h;
    } buttons[] = {{"buttonTemplate", 256, 80},       {"buttonTemplateOver", 256, 80},
                   {"buttonTemplateSelect", 256, 80}, {"buttonTemplateDisable", 256, 80},
                   {"rectButton2", 128, 128},         {"roundButton", 128, 128},
                   {"rectButtonOver2", 128, 128},     {"roundButtonOver", 128, 128},
                   {"roundButtonSelect", 128, 128},   {"buttonTemplate2", 400, 80}};
    const auto& rows = assetLoader.table();
    // Fatal, because the loop indexes the first ten rows.
    ASSERT_GE(rows.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i].id, buttons[i].id);
        EXPECT_EQ(rows[i].file, consts.controlsDir + buttons[i].id + ".png");
        EXPECT_FLOAT_EQ(rows[i].frameWidth, buttons[i].w);
        // Each of these pictures is a single frame, so the height of its sheet is the height of
        // the button.
        EXPECT_FLOAT_EQ(rows[i].sheetHeight, buttons[i].h);
        EXPECT_EQ(rows[i].frameCount, 1);
    }
}

TEST_F(AssetLoaderTest, AMissingTableFileIsRefused) {
    EXPECT_FALSE(assetLoader.loadTable((env.dir / "none.json").string()));
}

}  // namespace
