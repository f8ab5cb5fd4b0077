// Every picture and sound id the game's source asks for must exist in the shipped resources:
// an id that slips out of the table only shows up as an empty picture or a silent moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/music.h"
#include "platform/Audio.h"
#include "platform/Runtime.h"

namespace {

namespace fs = std::filesystem;

// Literal ids handed to the calls that name them, collected over the whole game source.
std::set<std::string> idsInSource(const std::regex& call) {
    // Only an id written as a literal right after the opening bracket is found. Ids that reach a
    // call through a constant, a variable or a built string are missed, so the tests add those by
    // hand.
    std::set<std::string> ids;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(GD_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file() || entry.path().string().find("/platform/") != std::string::npos) continue;
        std::ifstream in(entry.path());
        // The file is read as one string, not line by line, so a call whose id stands on the next
        // line still matches through the \s* of the pattern.
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        // Group 1 is the name of the call and group 2 the id, so any pattern passed in has to keep
        // that order of groups.
        for (std::sregex_iterator it(s.begin(), s.end(), call), end; it != end; ++it) ids.insert((*it)[2].str());
    }
    return ids;
}

class ShippedResources : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RuntimeDef def;
        def.headless = true;
        def.resourceDir = GD_TEST_RESOURCE_DIR;
        // The process id keeps runs that go on at the same time out of each other's folder.
        def.documentsDir = (fs::temp_directory_path() / ("gd_assetids_" + std::to_string(::getpid()))).string();
        def.tempDir = def.documentsDir + "/tmp";
        rt = std::make_unique<pf::Runtime>(def);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(assetLoader.loadTable(std::string(GD_TEST_RESOURCE_DIR) + "/assets.json"))
            << "build the resources first (target gd_assets)";
    }
    void TearDown() override {
        // Order matters: the audio was built on the runtime, so the music, the cached sheets and
        // the audio are let go while the runtime still exists.
        music.reset();
        AppState.assets.clear();
        audio.reset();
        // Read before the reset, as the storage goes away with the runtime.
        const std::string docs = rt->storage().folder(pf::Folder::Documents);
        rt.reset();
        // With an error code remove_all reports trouble instead of throwing, so a leftover folder
        // cannot fail a test.
        std::error_code ec;
        fs::remove_all(docs, ec);
    }
    bool pictureExists(const AssetRow& row) const {
        return fs::exists(fs::path(GD_TEST_RESOURCE_DIR) / row.file);
    }
    // Declared before audio, so that it is destroyed after it even if TearDown did not reset them.
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
};

TEST_F(ShippedResources, EveryPictureIdInTheSourceIsInTheTableWithItsFile) {
    std::set<std::string> ids = idsInSource(
        std::regex(R"((NewImage|NewImageRect|GetImageSheet|getAssetById)\(\s*"([A-Za-z0-9_]+)\")"));
    // An empty scan would let the loop below pass without checking much, so a wrong source folder
    // has to fail here.
    ASSERT_GT(ids.size(), 20u) << "the scan found too few ids to be looking in the right place";
    for (const std::string& id :
         {consts.ButtonImageName, consts.ButtonOverImageName, consts.ButtonDisabledImageName,
          consts.ButtonSelectedImageName, consts.RoundButtonImageName, consts.RoundButtonOverImageName,
          consts.RoundButtonSelectedImageName, consts.LargeButtonImageName, consts.LargeButtonOverImageName,
          consts.RectButtonImageName, consts.RectButtonOverImageName})
        ids.insert(id);
    // Names built from a stem: the score bars' endings and the stain sheets.
    for (const std::string bar : {"scoreBar", "scoreBar2"})
        for (const char* end : {"", "BG", "Green", "Yellow", "Red"}) ids.insert(bar + end);
    ids.insert("resGray");
    ids.insert("heartGray");

    for (const std::string& id : ids) {
        const AssetRow* row = assetLoader.getAssetById(id);
        // Stops at the first id without a row, since the lines below dereference it; a missing
        // file is only noted, so one run can list several.
        ASSERT_NE(row, nullptr) << "no asset row for \"" << id << "\"";
        EXPECT_TRUE(pictureExists(*row)) << id << ": missing " << row->file;
        // Loads the sheet as well, so a picture that yields another number of frames than its row
        // promises is caught, not just a missing file.
        EXPECT_EQ(assetLoader.GetImageSheet(id)->frameCount(), row->frameCount) << id;
    }
}

TEST_F(ShippedResources, SheetsHoldTheFramesTheGameCountsOn) {
    const struct {
        // An exactly of 0 means that only the lower limit holds: particles may grow past 8 frames,
        // while res has to stay at 16.
        const char* id;
        int atLeast, exactly;
    } sheets[] = {{"res", 16, 16},       {"resGray", 16, 16},     {"particles", 8, 0},
                  {"stars", 2, 2},       {"stripPoint", 2, 2},    {"coinIcons", 3, 3},
                  {"feedbackIcons", 2, 2}};
    for (const auto& s : sheets) {
        const AssetRow* row = assetLoader.getAssetById(s.id);
        ASSERT_NE(row, nullptr) << s.id;
        EXPECT_GE(row->frameCount, s.atLeast) << s.id;
        if (s.exactly) {
            EXPECT_EQ(row->frameCount, s.exactly) << s.id;
        }
    }
    EXPECT_FLOAT_EQ(assetLoader.getAssetById("res")->frameWidth, 128);
}

TEST_F(ShippedResources, EverySoundTheGamePlaysLoads) {
    pf::AudioDef def;
    def.headless = true;
    // The audio has to exist before the music is set up and asked for its sounds.
    audio = std::make_unique<pf::Audio>(*rt, def);
    music.init();

    std::set<std::string> ids = idsInSource(std::regex(R"((playEventSound|playEventSoundWithDelay)\(\s*"([A-Za-z0-9_]+)\")"));
    // Effects named as stems plus a number, and the button sound.
    for (const char* stem : {"match", "success", "fail"}) ids.erase(stem);
    // Numbered from 1 up to and including the count, so raising matchSoundCount calls for another
    // sound file.
    for (int i = 1; i <= Music::matchSoundCount; ++i) ids.insert("match" + std::to_string(i));
    // Added by hand for sounds that may reach the player through data, such as the sound named in
    // a toy's entry. The set swallows those the scan has found already.
    for (const char* id : {"success1", "fail1", "buttonSelect", "invalid", "taint", "treasure", "conveyor",
                           "beep", "kiss", "bite", "barRise", "backDraw", "fireworks", "mess"})
        ids.insert(id);
    for (const std::string& id : ids) EXPECT_TRUE(music.getSoundHandleById(id)) << "sound \"" << id << "\" did not load";

    // Tracks are only looked up on disk, as name plus extension; unlike the effects above, they
    // are not loaded here.
    for (auto kind : {Music::Menu, Music::Game, Music::Room})
        for (const std::string& track : Music::playList(kind))
            EXPECT_TRUE(fs::exists(fs::path(GD_TEST_RESOURCE_DIR) / (track + consts.audioExt))) << track;
}

}  // namespace
