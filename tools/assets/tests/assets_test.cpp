/*
 * Checks the resource folder itself: the asset table, the PNG files it names and the bitmap fonts
 * have to agree with one another and with the sizes, ids and frame counts written out here.
 * Picture sizes come from the PNG headers alone, so no image is decoded. The table is read once
 * and shared by its tests, while the font tests load their metrics again for each font and test.
 * Unreadable files become empty or discarded results, which the tests turn into failures.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

const std::string kRes = GD_ASSETS_RESOURCE_DIR;

struct Size {
    std::uint32_t w = 0, h = 0;
};

// Width and height from the IHDR chunk, which a valid PNG always carries first.
std::optional<Size> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just far enough: 8 of signature, 4 of chunk length, 4 of chunk type, then 4
    // each for width and height.
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    const std::array<unsigned char, 8> sig{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(sig.begin(), sig.end(), head.begin())) return std::nullopt;
    if (std::string(head.begin() + 12, head.begin() + 16) != "IHDR") return std::nullopt;
    // PNG stores numbers with the high byte first, so 0, 0, 1, 0 reads as 256. Each byte is
    // widened to unsigned before the shift, as a high byte of 128 or more would overflow a signed
    // int.
    auto be = [&](int at) {
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 | std::uint32_t(head[at + 2]) << 8 |
               std::uint32_t(head[at + 3]);
    };
    return Size{be(16), be(20)};
}

std::string at2x(const std::string& path) {
    return path.substr(0, path.size() - 4) + "@2x.png";
}

// Does not throw on a missing or malformed file; the result is then discarded, which callers test
// with is_discarded().
nlohmann::json readJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

class AssetTable : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share the table and must leave it
    // unchanged.
    static void SetUpTestSuite() { table = readJson(kRes + "/assets.json"); }
    // The pointer leads into the shared table and is null for an unknown id, so callers check it
    // before use.
    static const nlohmann::json* row(const std::string& id) {
        for (const auto& r : table)
            if (r.value("id", "") == id) return &r;
        return nullptr;
    }
    static inline nlohmann::json table;
};

TEST_F(AssetTable, ParsesAsAnArrayOfCompleteRowsWithUniqueIds) {
    ASSERT_FALSE(table.is_discarded());
    ASSERT_TRUE(table.is_array());
    std::set<std::string> ids;
    for (const auto& r : table) {
        // The key is looked up before it is read, because operator[] on a const object must not be
        // given a missing key. Sizes above zero also keep the divisions in the grid test valid.
        for (const char* key : {"frameWidth", "frameHeight", "frameCount", "sheetWidth", "sheetHeight"})
            ASSERT_TRUE(r.contains(key) && r[key].is_number_integer() && r[key].get<int>() > 0) << r.dump() << " " << key;
        ASSERT_TRUE(r["id"].is_string() && r["file"].is_string()) << r.dump();
        // insert() reports false in its second member when the id was already there.
        EXPECT_TRUE(ids.insert(r["id"].get<std::string>()).second) << "duplicate id " << r["id"];
    }
}

// Position matters here as well as content: row i must be button i. The width settles the height
// too, 128 going with 128 and the other widths with 80, so buttonTemplate is 256 x 80.
TEST_F(AssetTable, StartsWithTheTenButtonPicturesInOrder) {
    const std::array<std::pair<const char*, int>, 10> buttons{{{"buttonTemplate", 256}, {"buttonTemplateOver", 256},
        {"buttonTemplateSelect", 256}, {"buttonTemplateDisable", 256}, {"rectButton2", 128}, {"roundButton", 128},
        {"rectButtonOver2", 128}, {"roundButtonOver", 128}, {"roundButtonSelect", 128}, {"buttonTemplate2", 400}}};
    ASSERT_GE(table.size(), buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const auto& r = table[i];
        const auto [id, width] = buttons[i];
        EXPECT_EQ(r["id"], id) << "row " << i;
        EXPECT_EQ(r["file"], std::string("res/controls/") + id + ".png");
        EXPECT_EQ(r["frameWidth"], width);
        EXPECT_EQ(r["frameHeight"], width == 128 ? 128 : 80);
        EXPECT_EQ(r["frameCount"], 1);
        EXPECT_EQ(r["sheetWidth"], r["frameWidth"]);
        EXPECT_EQ(r["sheetHeight"], r["frameHeight"]);
    }
}

TEST_F(AssetTable, EveryPictureHasItsSheetSizeAndADoubleSizeTwin) {
    for (const auto& r : table) {
        const std::string file = kRes + "/" + r["file"].get<std::string>();
        const auto one = pngSize(file);
        // Stops the test here, since the size is read through the optional on the next lines.
        ASSERT_TRUE(one) << file << " missing or not a PNG";
        EXPECT_EQ(one->w, r["sheetWidth"].get<std::uint32_t>()) << file;
        EXPECT_EQ(one->h, r["sheetHeight"].get<std::uint32_t>()) << file;
        const auto two = pngSize(at2x(file));
        ASSERT_TRUE(two) << at2x(file) << " missing or not a PNG";
        EXPECT_EQ(two->w, 2 * one->w) << at2x(file);
        EXPECT_EQ(two->h, 2 * one->h) << at2x(file);
    }
}

// The frame count has to reach into the last row without passing its end. A 512 x 256 sheet of 128
// x 128 frames has 4 columns and 2 rows, so 5 to 8 frames pass, while 4 would leave the second row
// empty.
TEST_F(AssetTable, FramesFitTheSheetGrid) {
    for (const auto& r : table) {
        const int fw = r["frameWidth"], fh = r["frameHeight"], sw = r["sheetWidth"], sh = r["sheetHeight"];
        EXPECT_EQ(sw % fw, 0) << r["id"];
        EXPECT_EQ(sh % fh, 0) << r["id"];
        EXPECT_LE(r["frameCount"].get<int>(), (sw / fw) * (sh / fh)) << r["id"];
        EXPECT_GT(r["frameCount"].get<int>(), (sw / fw) * (sh / fh - 1)) << r["id"] << " has an empty last row";
    }
}

TEST_F(AssetTable, SheetsHoldTheFramesTheGameAsksFor) {
    // Frame counts are inclusive bounds, equal where the number is fixed. A width of 0 skips the
    // width check.
    struct Need {
        const char* id;
        int minFrames, maxFrames, width;
    };
    const Need needs[] = {{"res", 16, 16, 128},       {"resGray", 16, 16, 128},  {"heart", 1, 1, 128},
                          {"heartGray", 1, 1, 128},   {"particles", 8, 1000, 0}, {"stars", 2, 2, 0},
                          {"stripPoint", 2, 2, 0},    {"coinIcons", 3, 3, 0},    {"feedbackIcons", 2, 2, 0},
                          {"bubblesColor", 3, 1000, 0}, {"spark1", 1, 1000, 0}};
    for (const Need& n : needs) {
        const auto* r = row(n.id);
        ASSERT_NE(r, nullptr) << n.id;
        EXPECT_GE((*r)["frameCount"].get<int>(), n.minFrames) << n.id;
        EXPECT_LE((*r)["frameCount"].get<int>(), n.maxFrames) << n.id;
        if (n.width) {
            EXPECT_EQ((*r)["frameWidth"], n.width) << n.id;
        }
    }
    // Both rows were found by the loop above, which would have ended the test otherwise, so the
    // pointers can be followed without another check.
    EXPECT_EQ((*row("resGray"))["frameHeight"], (*row("res"))["frameHeight"]);
    EXPECT_EQ(row("bubblesColor")->at("frameCount").get<int>() % 3, 0) << "bubbles come in threes";
}

TEST_F(AssetTable, HoldsEveryIdTheScreensUse) {
    const char* ids[] = {"about", "back", "backL", "barBlack", "bg", "bookmark", "cart", "checkbox", "coin",
        "coinIcons", "cup", "curtainLeft", "curtainRight", "dpad", "erase", "facebook", "feedbackIcons", "gift", "goL",
        "hand", "heart", "heartGray", "heartbroken", "intro_logo", "kiss", "lock", "menuButton", "moreballs",
        "moreheart", "musicOff", "musicOn", "orbelwickIcon", "popup", "popup2", "popup3", "popup4", "queueBG2",
        "queueOver", "queueOverHead", "rateus", "rectButton3", "res", "reviewBG", "room", "scoreBar", "scoreBarBG",
        "scoreBarGreen", "scoreBarRed", "scoreBarYellow", "scoreBar2", "scoreBar2BG", "scoreBar2Green",
        "scoreBar2Yellow", "scoreBar2Red", "settings", "sfxOff", "sfxOn", "smash", "spark1", "stars", "stepIcon",
        "stripPoint", "taint", "taintoff", "timeIcon", "title", "vsign", "resGray", "particles", "bubblesColor",
        "buttonTemplateOver2"};
    // A missing id does not stop the loop, so one run names all that are absent.
    for (const char* id : ids) EXPECT_NE(row(id), nullptr) << id;
}

TEST(MoreGames, MaskIsAPngWithA2xTwin) {
    const auto one = pngSize(kRes + "/res/moregames/mask.png");
    const auto two = pngSize(kRes + "/res/moregames/mask@2x.png");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(two->w, 2 * one->w);
    EXPECT_EQ(two->h, 2 * one->h);
}

// What the game does to every font right after registering it: these characters move down by so
// many 1x pixels.
const std::map<char, int> kGameCharOffsets{{':', 0}, {',', 14}, {'.', 8}, {'\'', -4}, {'-', 9}};

struct Rect {
    int x, y, w, h;
};

// Runs its tests once per font name. SetUp loads the metrics and stops on a mismatch, and a fatal
// failure there keeps the test body from running, so the bodies can use an index into chars for
// glyphs too.
class BitmapFont : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        name = GetParam();
        m = readJson(kRes + "/" + name + ".json");
        ASSERT_FALSE(m.is_discarded()) << name;
        chars = m.value("chars", std::string());
        ASSERT_EQ(m["glyphs"].size(), chars.size()) << name;
    }
    // In 1x pixels; the @2x image uses the same rectangle doubled.
    Rect rect(std::size_t i) const {
        const auto& g = m["glyphs"][i];
        return {g["x"], g["y"], g["w"], g["h"]};
    }
    // Where the game draws the glyph of c: its rectangle's top and height below the top of the line.
    std::pair<float, float> placed(char c) const {
        const auto at = chars.find(c);
        // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
        // function that returns one.
        EXPECT_NE(at, std::string::npos) << c;
        const auto& g = m["glyphs"][at];
        const auto off = kGameCharOffsets.find(c);
        // The stored oy has the shift taken out, so it is added back: a comma with oy 20 sits 34
        // pixels below the top of the line.
        return {g["oy"].get<float>() + (off == kGameCharOffsets.end() ? 0 : off->second), g["h"].get<float>()};
    }
    std::string name, chars;
    nlohmann::json m;
};

TEST_P(BitmapFont, HasOneGlyphPerCharacterInsideItsImage) {
    EXPECT_EQ(m["image"], name + ".png");
    EXPECT_EQ(chars, "0123456789AaBCDEFGHIJKLMNOoPQRSTUuVWXYZ'*@():,$.!-%+?;#/_");
    const auto one = pngSize(kRes + "/" + name + ".png");
    const auto two = pngSize(kRes + "/" + name + "@2x.png");
    ASSERT_TRUE(one && two) << name;
    EXPECT_EQ(m["width"].get<std::uint32_t>(), one->w);
    EXPECT_EQ(m["height"].get<std::uint32_t>(), one->h);
    ASSERT_EQ(two->w, 2 * one->w) << name << "@2x";
    ASSERT_EQ(two->h, 2 * one->h) << name << "@2x";
    // The renderer cuts each glyph from the 1x or the @2x image by its rectangle, doubled for @2x.
    for (const auto& [scale, size] : {std::pair{1, *one}, std::pair{2, *two}}) {
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const Rect r = rect(i);
            EXPECT_TRUE(r.w > 0 && r.h > 0) << name << " '" << chars[i] << "'";
            EXPECT_GE(r.x, 0) << name << " '" << chars[i] << "'";
            EXPECT_GE(r.y, 0) << name << " '" << chars[i] << "'";
            // Touching the edge is allowed: x 250 and width 6 end at 256 in a 256 wide image, and
            // at 512 in its twin. The checks above report negative positions, which the unsigned
            // cast would hide.
            EXPECT_LE(std::uint32_t((r.x + r.w) * scale), size.w) << name << " @" << scale << "x '" << chars[i] << "'";
            EXPECT_LE(std::uint32_t((r.y + r.h) * scale), size.h) << name << " @" << scale << "x '" << chars[i] << "'";
        }
    }
    for (std::size_t i = 0; i < chars.size(); ++i)
        for (std::size_t j = i + 1; j < chars.size(); ++j) {
            // Each pair is compared once. The strict comparisons let rectangles touch: one
            // covering 0 to 10 and one starting at 10 do not overlap.
            const Rect a = rect(i), b = rect(j);
            EXPECT_FALSE(a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                << name << " '" << chars[i] << "' overlaps '" << chars[j] << "'";
        }
    const int line = m["lineHeight"];
    for (std::size_t i = 0; i < chars.size(); ++i) {
        EXPECT_GT(m["glyphs"][i]["adv"].get<int>(), 0) << name << " '" << chars[i] << "'";
        const auto [top, h] = placed(chars[i]);
        // Part of the rectangle has to lie within the line; reaching over its top or bottom is
        // accepted, as outline and shadow may do.
        EXPECT_TRUE(top + h > 0 && top < line) << name << " '" << chars[i] << "' lies off its line";
    }
    // The size class is read from the font's name: 64 to 72 pixels for a name holding "Big", 40 to
    // 48 for the others.
    const bool big = name.find("Big") != std::string::npos;
    EXPECT_GE(line, big ? 64 : 40) << name;
    EXPECT_LE(line, big ? 72 : 48) << name;
    EXPECT_GT(m["base"].get<int>(), 0);
    EXPECT_LT(m["base"].get<int>(), line);
}

// With the game's shifts added, the shifted characters sit where the typeface puts them: the
// hyphen at the middle of the x-height (not on the baseline), the period and colon on the
// baseline, the apostrophe at cap height, the comma starting where the period does.
TEST_P(BitmapFont, ShiftedCharactersSitWhereTheTypefacePutsThem) {
    // The edge of the rectangle that is compared between a character and its reference.
    enum Edge { Top, Middle, Bottom };
    struct Case {
        char c, reference;
        Edge edge;
    };
    const Case cases[] = {{'-', 'o', Middle}, {'.', 'H', Bottom}, {':', 'H', Bottom},
                          {'\'', 'H', Top},  {',', '.', Top}};
    // A hyphen with top 22 and height 8 has its middle at 26, and so does an o with top 14 and
    // height 24. Both rectangles include outline, shadow and a clear border, which largely cancel
    // out in the comparison; the tolerance of 2 pixels takes up the rest.
    auto at = [&](char c, Edge e) {
        const auto [top, h] = placed(c);
        return e == Top ? top : e == Middle ? top + h / 2 : top + h;
    };
    for (const Case& k : cases)
        EXPECT_NEAR(at(k.c, k.edge), at(k.reference, k.edge), 2.0f) << name << " '" << k.c << "' against '"
                                                                    << k.reference << "'";
}

// The names are file stems in the resource folder. A font added here gets both tests above, and
// needs its .json, .png and @2x.png files.
INSTANTIATE_TEST_SUITE_P(Fonts, BitmapFont,
                         ::testing::Values("SmokyGlass_Big_Red", "SmokyGlass_Big_Gold", "SmokyGlass_Medium_Red",
                                           "SmokyGlass_Medium_Gold"));

TEST(Resources, CarryTheGameFont) {
    std::ifstream ttf(kRes + "/Lemon.ttf", std::ios::binary);
    std::array<unsigned char, 4> tag{};
    ASSERT_TRUE(ttf.read(reinterpret_cast<char*>(tag.data()), tag.size()));
    // A TrueType file starts with version 1.0 as these four bytes. An OpenType font with CFF
    // outlines starts with "OTTO" and would fail here.
    EXPECT_EQ(tag, (std::array<unsigned char, 4>{0, 1, 0, 0})) << "not a TrueType file";
}

}  // namespace
