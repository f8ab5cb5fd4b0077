/*
 * Drives the save and load path against a private file and checks what survives: defaults, damaged
 * input, range limits, unknown members, regrown lives and interrupted writes. A typical test
 * writes raw JSON or changes the records in memory, calls loadGame or saveGame, and then compares
 * the records with the file read back. DBManager, character and user are globals, so the fixture
 * resets them around a test and relaunch() clears them before loading again. A load has to come
 * before a save, because a save without one writes nothing. The last test kills child processes
 * while they are saving.
 */
#include "state/DBManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "StateFixture.h"
#include "core/consts.h"
#include "platform/Random.h"

namespace {

using DBManagerTest = StateTest;

// With no file on disk the load falls back to defaults, and the play count is already 1 because
// loading counts the launch itself. Loading alone must not create the file; the save that follows
// does.
TEST_F(DBManagerTest, MissingFileGivesFirstLaunchDefaults) {
    DBManager.loadGame();
    const SavedSettings& s = DBManager.settings();
    EXPECT_TRUE(s.isFirstTime);
    EXPECT_FALSE(s.roomTutorialViewed);
    EXPECT_FALSE(s.puzzleTutorialViewed);
    EXPECT_EQ(s.seqMode, 1);
    EXPECT_FALSE(s.showNumbers);
    EXPECT_EQ(s.promoShown, pf::Json::object());
    EXPECT_EQ(s.askReviewResponse, 0);
    EXPECT_EQ(character.lives, 8);
    EXPECT_EQ(character.timeToLife, 1800);
    EXPECT_EQ(character.diffLevel, 2);
    EXPECT_TRUE(character.toys.empty());
    EXPECT_EQ(user.playCount, 1);
    EXPECT_EQ(user.AddBallsNum(), 0);
    EXPECT_EQ(user.RemoveBallsNum(), 0);
    EXPECT_DOUBLE_EQ(user.LastBoostVal(), 0.01);
    EXPECT_EQ(user.LastBoostId(), 0);
    EXPECT_FALSE(user.postedToFacebook.has_value());
    EXPECT_FALSE(pf::Storage::exists(path()));

    DBManager.saveGame();
    pf::Json file = readBack();
    ASSERT_TRUE(file.is_object());
    // These members are written even while they still hold their defaults, so the first save
    // already lists them.
    for (const char* key :
         {"isFirstTime", "roomTutorialViewed", "puzzleTutorialViewed", "seqMode", "showNumbers",
          "promoShown", "askReviewResponse", "characterBestResults", "characterNetworkResultIds",
          "characterCompletedItems", "characterRank", "characterTotalXP", "characterLives",
          "characterTimeToLife", "characterLastActivityTime", "characterDiffLevel", "characterToys",
          "userPurchases", "userTransactions", "userPlayCount", "userRemoveBalls", "userAddBalls",
          "userLastBoostVal", "userLastBoostId"})
        EXPECT_TRUE(file.contains(key)) << key;
    // Optional values that were not set are left out of the file rather than written as null.
    for (const char* key : {"userName", "userEmail", "userPostedToFacebook"})
        EXPECT_FALSE(file.contains(key)) << key;
    // The save stamps the current time, pinned to kNow here. The next load measures regrown lives
    // from this stamp.
    EXPECT_EQ(file["characterLastActivityTime"], kNow);
    EXPECT_EQ(file["userPlayCount"], 1);
}

// A failed save must report its reason once and leave the last good file unchanged. Blocking the
// temporary name is enough to stop it, which shows that the new text goes there first and not
// straight into the save file.
TEST_F(DBManagerTest, ASaveThatCannotBeWrittenSaysWhyAndKeepsTheOldFile) {
    DBManager.loadGame();
    DBManager.saveGame();
    const std::string before = pf::Storage::readFile(path()).value_or("");
    // An empty text here would let the final comparison pass with no save file at all.
    ASSERT_FALSE(before.empty());
    std::vector<std::string> told;
    DBManager.setSaveFailureListener([&](const std::string& why) { told.push_back(why); });
    // A folder in the way of the temporary file: the write fails as on a full or read-only disk.
    std::filesystem::create_directories(m_dir + "/.glimmerdewDB.json.tmp");
    character.lives = 3;
    DBManager.saveGame();
    // The listener captures told by reference and DBManager outlives this test, so it has to be
    // removed before told goes out of scope.
    DBManager.setSaveFailureListener({});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].empty());
    EXPECT_EQ(pf::Storage::readFile(path()).value_or(""), before) << "the old file is whole";
}

// Before a load the records say nothing about what the file holds, so writing them out could
// replace real progress with defaults.
TEST_F(DBManagerTest, SaveBeforeLoadWritesNothing) {
    DBManager.store("isFirstTime", false);
    DBManager.saveGame();
    EXPECT_FALSE(pf::Storage::exists(path()));
}

TEST_F(DBManagerTest, UndecodableFileStartsAsFirstLaunchAndIsReplaced) {
    // A cut-off object, empty text, plain words and two valid JSON values that are not objects
    // must all load as a first launch.
    for (const char* text : {"{\"isFirstTime\": false,", "", "not json", "[1, 2, 3]", "42"}) {
        writeFile(text);
        relaunch();
        EXPECT_TRUE(DBManager.settings().isFirstTime) << text;
        EXPECT_EQ(user.playCount, 1) << text;
        EXPECT_EQ(character.lives, 8) << text;
        // Moved off its default so that the file read back proves this save replaced the bad text.
        DBManager.settings().isFirstTime = false;
        DBManager.saveGame();
        pf::Json file = readBack();
        ASSERT_TRUE(file.is_object()) << text;
        EXPECT_EQ(file["isFirstTime"], false) << text;
    }
}

// A null is treated member by member: it gives that field its default and leaves its neighbours
// alone. In L1 the score 70 and steps 12 are kept, while the null time becomes 1000000, the marker
// for no recorded time, and the null qLeft becomes 0.
TEST_F(DBManagerTest, NullMembersReadAsAbsent) {
    writeFile(R"({"isFirstTime": null, "seqMode": null, "promoShown": null,
        "characterLives": null, "characterTimeToLife": null, "characterRank": null,
        "characterBestResults": {"pack1": {"L1": {"score": 70, "time": null, "steps": 12, "qLeft": null}},
                                 "pack2": null},
        "characterToys": null, "userPlayCount": null, "userName": null,
        "userLastBoostVal": null, "userPostedToFacebook": null})");
    DBManager.loadGame();
    EXPECT_TRUE(DBManager.settings().isFirstTime);
    EXPECT_EQ(DBManager.settings().seqMode, 1);
    EXPECT_EQ(DBManager.settings().promoShown, pf::Json::object());
    EXPECT_EQ(character.lives, 8);
    EXPECT_EQ(character.timeToLife, 1800);
    EXPECT_EQ(character.rank, 0);
    const BestResult& best = character.bestResults.at("pack1").at("L1");
    EXPECT_EQ(best.score, 70);
    EXPECT_EQ(best.time, 1000000);
    EXPECT_EQ(best.steps, 12);
    EXPECT_EQ(best.qLeft, 0);
    // A pack whose whole value is null gets no entry, not an empty one.
    EXPECT_FALSE(character.bestResults.count("pack2"));
    EXPECT_EQ(user.playCount, 1);
    EXPECT_FALSE(user.name.has_value());
    EXPECT_DOUBLE_EQ(user.lastBoostVal, 0.01);
    EXPECT_FALSE(user.hasPostedToFacebook());

    // Saving tidies the file: optional members that came in as null disappear, and the others are
    // written with the defaults they were given.
    DBManager.saveGame();
    pf::Json file = readBack();
    EXPECT_FALSE(file.contains("userName"));
    EXPECT_FALSE(file.contains("userPostedToFacebook"));
    EXPECT_EQ(file["isFirstTime"], true);
}

// A value of the wrong JSON type is neither converted nor allowed to spoil the load; [3] does not
// become a play count of 3.
TEST_F(DBManagerTest, WrongTypesReadAsAbsent) {
    writeFile(R"({"isFirstTime": "no", "characterLives": "lots", "userPlayCount": [3],
        "characterToys": "none", "promoShown": 5})");
    DBManager.loadGame();
    EXPECT_TRUE(DBManager.settings().isFirstTime);
    EXPECT_EQ(character.lives, 8);
    EXPECT_EQ(user.playCount, 1);
    EXPECT_TRUE(character.toys.empty());
    EXPECT_EQ(DBManager.settings().promoShown, pf::Json::object());
}

// The same expectations are run for every row, so a bad member must fall back without disturbing
// the ones the row does not mention. A stored play count of 2147483647, for example, has no room
// for the launch that loading adds, so it is dropped and the count becomes 1.
TEST_F(DBManagerTest, CountsOutOfRangeReadAsAbsent) {
    // Each would wrap an int, overflow the XP total or the rank sums, or leave the
    // difficulty table, once the game went on from it.
    const struct {
        const char* file;
    } cases[] = {
        {R"({"userPlayCount": 2147483647})"},
        {R"({"userPlayCount": 18446744073709551615})"},
        {R"({"userAddBalls": 4294967296, "userRemoveBalls": -1})"},
        {R"({"characterTotalXP": 9223372036854775807})"},
        {R"({"characterRank": 2147483647})"},
        {R"({"characterLives": -3, "characterTimeToLife": 99999999999})"},
        {R"({"characterDiffLevel": 1000})"},
        {R"({"characterDiffLevel": 0})"},
        {R"({"characterLastActivityTime": -9223372036854775807, "characterLives": 2})"},
    };
    for (const auto& c : cases) {
        writeFile(c.file);
        relaunch();
        SCOPED_TRACE(c.file);
        EXPECT_EQ(user.playCount, 1);
        EXPECT_EQ(user.AddBallsNum(), consts.DefaultAddBallsNum);
        EXPECT_EQ(user.RemoveBallsNum(), consts.DefaultRemoveBallsNum);
        EXPECT_EQ(character.totalxp, 0);
        EXPECT_EQ(character.rank, 0);
        EXPECT_EQ(character.diffLevel, Consts::DefaultDiffLevel);
        // Lives and countdown are checked by bounds because the rows need not agree on exact
        // values: the last one stores 2 lives, others store none. Its activity time also lies so
        // far back that subtracting it from the present would overflow 64 bits.
        EXPECT_GE(character.lives, 0);
        EXPECT_GE(character.timeToLife, 1);
        EXPECT_LE(character.timeToLife, consts.timeToLife);
    }
    // Large but valid values must pass unchanged, so the range checks cannot be tightened at the
    // cost of real progress.
    writeFile(R"({"characterTotalXP": 1000000000000000, "characterRank": 150, "characterDiffLevel": 3})");
    relaunch();
    EXPECT_EQ(character.totalxp, 1000000000000000);
    EXPECT_EQ(character.rank, 150);
    EXPECT_EQ(character.diffLevel, 3);
}

TEST_F(DBManagerTest, UnknownMembersSurviveEverySave) {
    // The null nested inside must survive as well, although a null in a member the game knows
    // reads as absent.
    const pf::Json future = pf::Json::parse(R"({"seasons": [1, {"a": null}], "name": "x", "n": 2.5})");
    pf::Json file = {{"futureFeature", future}, {"zzFlag", false}, {"userPlayCount", 3}};
    writeFile(file.dump());
    DBManager.loadGame();
    // Each round saves and then reloads, so the unknown members have to come through the file
    // three times. The play count is 4 after the first load and is saved as 4, 5 and 6; the last
    // relaunch raises it to 7 in memory only, so the file ends at 6.
    for (int i = 0; i < 3; ++i) {
        character.addCoin(100);
        DBManager.saveGame();
        relaunch();
    }
    pf::Json back = readBack();
    EXPECT_EQ(back["futureFeature"], future);
    EXPECT_EQ(back["zzFlag"], false);
    EXPECT_EQ(back["userPlayCount"], 6);
    EXPECT_EQ(back["characterTotalXP"], 300);
}

// An empty object may arrive as [] and an empty list as {}. Both count as empty, also one level
// down: pack1 has no completed levels while pack2 keeps level 3.
TEST_F(DBManagerTest, EmptyObjectsWrittenAsEmptyArraysReadBack) {
    writeFile(R"({"characterBestResults": [], "characterNetworkResultIds": [],
        "characterCompletedItems": {"pack1": [], "pack2": {"L3": true}}, "promoShown": [],
        "characterToys": {}, "userTransactions": {}, "userPurchases": {}})");
    DBManager.loadGame();
    EXPECT_TRUE(character.bestResults.empty());
    EXPECT_EQ(character.GetPackNumCompletedItems(1), 0);
    EXPECT_TRUE(character.IsCompletedItem(3, 2));
    EXPECT_EQ(DBManager.settings().promoShown, pf::Json::object());
    EXPECT_TRUE(character.toys.empty());
    EXPECT_TRUE(user.transactions.empty());

    // Adding a member by name needs promoShown to have become an object during the load, not to
    // have stayed an array.
    DBManager.settings().promoShown["7"] = true;
    DBManager.saveGame();
    pf::Json back = readBack();
    // The save writes the proper kind of container whatever kind was read.
    EXPECT_TRUE(back["characterBestResults"].is_object());
    EXPECT_TRUE(back["characterToys"].is_array());
    EXPECT_TRUE(back["userTransactions"].is_array());
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(back["promoShown"], (pf::Json{{"7", true}}));
    relaunch();
    EXPECT_TRUE(character.IsCompletedItem(3, 2));
    EXPECT_EQ(DBManager.settings().promoShown["7"], true);
}

// Loading raises the count and saving only records it: 41 loads as 42 and is saved as 42, and the
// next launch makes it 43.
TEST_F(DBManagerTest, PlayCountCountsEveryLaunch) {
    writeFile(R"({"userPlayCount": 41})");
    DBManager.loadGame();
    EXPECT_EQ(user.playCount, 42);
    DBManager.saveGame();
    EXPECT_EQ(readBack()["userPlayCount"], 42);
    relaunch();
    EXPECT_EQ(user.playCount, 43);
}

// Nearly every value set here differs from its default, so a member that is lost on the way out or
// back shows up as a mismatch.
TEST_F(DBManagerTest, EverythingRoundTrips) {
    DBManager.loadGame();
    SavedSettings& s = DBManager.settings();
    s.isFirstTime = false;
    s.roomTutorialViewed = true;
    s.puzzleTutorialViewed = true;
    s.seqMode = 2;
    s.showNumbers = true;
    s.promoShown = {{"spring", true}, {"12", true}};
    s.askReviewResponse = 3;
    character.SetPack(3);
    character.SetGame(7);
    character.updateGameResults(640, 21, 95, 4);
    character.addCoin(1500);
    character.lives = 5;
    character.timeToLife = 321;
    character.diffLevel = 3;
    character.addToy({120.5, 300, 0.8, "candy6"});
    character.addToy({400, 512.25, 1.2, "heart"});
    user.SetName("Pip");
    user.SetEMail("pip@example.org");
    user.updateAddBalls(4);
    user.updateRemoveBalls(2);
    user.SetBoostVal(0.42);
    user.SetBoostId(9);
    user.setPostedToFacebook();
    user.AddTransaction({{"state", "purchased"}, {"productIdentifier", "com.radededidodoze.glimmerdew.coin1"}});
    DBManager.saveGame();

    // The records are cleared first, so what follows can only have come from the file.
    relaunch();
    const SavedSettings& r = DBManager.settings();
    EXPECT_FALSE(r.isFirstTime);
    EXPECT_TRUE(r.roomTutorialViewed);
    EXPECT_TRUE(r.puzzleTutorialViewed);
    EXPECT_EQ(r.seqMode, 2);
    EXPECT_TRUE(r.showNumbers);
    EXPECT_EQ(r.promoShown, (pf::Json{{"spring", true}, {"12", true}}));
    EXPECT_EQ(r.askReviewResponse, 3);
    const BestResult& b = character.bestResults.at("pack3").at("L7");
    EXPECT_EQ(b.score, 640);
    EXPECT_EQ(b.steps, 21);
    EXPECT_EQ(b.time, 95);
    EXPECT_EQ(b.qLeft, 4);
    EXPECT_TRUE(character.IsCompletedItem(7, 3));
    EXPECT_EQ(character.totalxp, 1500);
    // 1500 XP is past the rank thresholds 100, 450 and 1100, which gives rank 3.
    EXPECT_EQ(character.rank, 3);
    EXPECT_EQ(character.lives, 5);  // saved and loaded at the same pinned second
    EXPECT_EQ(character.timeToLife, 321);
    EXPECT_EQ(character.diffLevel, 3);
    ASSERT_EQ(character.toys.size(), 2u);
    EXPECT_DOUBLE_EQ(character.toys[0]->x, 120.5);
    EXPECT_DOUBLE_EQ(character.toys[0]->scale, 0.8);
    EXPECT_EQ(character.toys[1]->name, "heart");
    EXPECT_EQ(user.name, std::optional<std::string>("Pip"));
    EXPECT_EQ(user.email, std::optional<std::string>("pip@example.org"));
    EXPECT_EQ(user.AddBallsNum(), 4);
    EXPECT_EQ(user.RemoveBallsNum(), 2);
    EXPECT_DOUBLE_EQ(user.LastBoostVal(), 0.42);
    EXPECT_EQ(user.LastBoostId(), 9);
    EXPECT_TRUE(user.hasPostedToFacebook());
    ASSERT_EQ(user.transactions.size(), 1u);
    EXPECT_EQ(user.transactions[0]["state"], "purchased");
    EXPECT_FALSE(user.transactions[0].contains("receipt"));
}

// Without a saved activity time there is nothing to measure the absence from, so lives and
// countdown load as they stand.
TEST_F(DBManagerTest, RegrowthIsCreditedOnlyFromASavedTime) {
    writeFile(R"({"characterLives": 3, "characterTimeToLife": 100})");
    DBManager.loadGame();
    EXPECT_EQ(character.lives, 3);
    EXPECT_EQ(character.timeToLife, 100);

    // Two hours away with 100 s left on the countdown brings lives at 100, 1900, 3700 and 5500 s,
    // so 3 becomes 7. The next is due at 7300 s, 100 s after the present.
    writeFile(pf::Json{{"characterLives", 3}, {"characterTimeToLife", 100},
                       {"characterLastActivityTime", kNow - 7200}}.dump());
    relaunch();
    EXPECT_EQ(character.lives, 7);
    EXPECT_EQ(character.timeToLife, 100);
}

// No listener is set, so the failed save passes without a word and the coins stay in memory. Once
// the path is usable again the next save writes them, with no new load in between.
TEST_F(DBManagerTest, UnwritableFileIsSkippedSilently) {
    DBManager.setFilePath(m_dir + "/no/such/folder/glimmerdewDB.json");
    DBManager.loadGame();
    character.addCoin(50);
    DBManager.saveGame();
    EXPECT_EQ(character.totalxp, 50);
    DBManager.setFilePath(path());
    DBManager.saveGame();
    EXPECT_EQ(readBack()["characterTotalXP"], 50);
}

// Storing nullopt and storing a JSON null both remove the member, so a null never lingers in the
// settings.
TEST_F(DBManagerTest, StoreAndGet) {
    DBManager.loadGame();
    DBManager.store("custom", pf::Json{{"a", 1}});
    EXPECT_EQ(DBManager.get("custom"), (pf::Json{{"a", 1}}));
    DBManager.store("custom", std::nullopt);
    EXPECT_FALSE(DBManager.get("custom").has_value());
    DBManager.store("custom", pf::Json());
    EXPECT_FALSE(DBManager.settings().db.contains("custom"));
}

// Each nesting level is indented by two spaces, and array elements are listed under their position
// counted from 1. No save file is involved, so the fixture is not needed.
TEST(DBManagerDump, IndentsNestedMembers) {
    pf::Json v = pf::Json::parse(R"({"a": 1, "b": {"c": "x", "d": true}, "e": [5]})");
    EXPECT_EQ(SaveStore::dump(v), "a: 1\nb:\n  c: x\n  d: true\ne:\n  1: 5\n");
}

TEST_F(DBManagerTest, AttachedSettingsAreTheOnesSaved) {
    struct SharedRecord : SavedSettings {
        bool debug = false;
    } shared;
    // From here on load and save work on this caller-owned record, which may be a type derived
    // from SavedSettings. The debug flag lies outside the base type, so its address is passed
    // separately.
    DBManager.attach(shared, &shared.debug);
    DBManager.loadGame();
    shared.roomTutorialViewed = true;
    DBManager.saveGame();
    // shared is a local, so the manager must let go of it before the test returns.
    DBManager.detach();
    EXPECT_EQ(readBack()["roomTutorialViewed"], true);
}

// Prefers a memory-backed folder, since the crash test below saves a thousand times.
class DBManagerCrashTest : public StateTest {
protected:
    std::filesystem::path baseFolder() const override {
        std::error_code ec;
        // With the error code argument a failed lookup returns false instead of throwing, and the
        // default temporary folder is used.
        if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
        return StateTest::baseFolder();
    }
};

// A save interrupted at any instant (the system killing the app, a crash) must leave a file
// that loads to the state before or after that save, never a cut-off one. 1000 saves in all,
// in runs of a child process that is killed at a random moment; a large member that the game
// does not know makes every write long enough for a kill to land inside it.
TEST_F(DBManagerCrashTest, KilledDuringSavesLeavesTheOldOrTheNewState) {
    // Fills 8 packs of 30 levels, 240 wins in all, which later serve as a check that no part of
    // the progress was lost.
    DBManager.loadGame();
    for (int pack = 1; pack <= 8; ++pack) {
        character.SetPack(pack);
        for (int level = 1; level <= 30; ++level) {
            character.SetGame(level);
            character.updateGameResults(100 + level, level, 60 + level, 2);
        }
    }
    const std::string blob(256 * 1024, 'g');
    DBManager.store("futureAlbum", blob);
    DBManager.saveGame();

    constexpr int kRuns = 40;
    constexpr int kSavesPerRun = 25;
    auto runSaves = [](int64_t base) {
        pid_t pid = ::fork();
        // The child starts with a copy of the parent's loaded records, and its changes reach the
        // parent only through the file. It leaves through _exit, so it runs neither the remaining
        // tests nor the cleanup that would delete the shared folder.
        if (pid == 0) {
            for (int i = 1; i <= kSavesPerRun; ++i) {
                // Both fields get the same number in every save, so a file mixing two saves would
                // show them apart.
                character.totalxp = base + i;
                user.addBalls = int(base + i);
                DBManager.saveGame();
            }
            ::_exit(0);
        }
        return pid;
    };

    // The first run goes to its end and shows how long a run takes; the others are killed at
    // random moments inside that span.
    auto start = std::chrono::steady_clock::now();
    pid_t first = runSaves(0);
    ASSERT_GT(first, 0);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The span includes starting and reaping the child, so some of the later kills may come before
    // its first save or after its last.
    const auto spanUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start).count();
    relaunch();
    // The complete run ends at exactly 25, which proves that the child's saves are visible here
    // before any kill is tried.
    ASSERT_EQ(character.totalxp, kSavesPerRun);

    // A fixed seed repeats the same delays, though where each kill lands still depends on
    // scheduling.
    pf::Random rng(20240601);
    int64_t before = character.totalxp;
    int interrupted = 0;
    for (int run = 1; run < kRuns; ++run) {
        pid_t pid = runSaves(before);
        ASSERT_GT(pid, 0);
        ::usleep(useconds_t(rng.range(0, int(std::max<int64_t>(spanUs, 1)))));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // A child that finished before the signal counts as a normal exit, not as an interruption.
        interrupted += WIFSIGNALED(status) ? 1 : 0;

        // The file is read directly before relaunch(), because a load would turn a broken file
        // into first-launch defaults and hide the damage.
        auto file = pf::Storage::readJson(path());
        ASSERT_TRUE(file && file->is_object()) << "run " << run;
        EXPECT_EQ((*file)["futureAlbum"], blob) << "run " << run;
        relaunch();
        // A kill may fall before the first save or after the last one. With 25 before the run, any
        // total from 25 to 50 is a whole state.
        EXPECT_GE(character.totalxp, before) << "run " << run;
        EXPECT_LE(character.totalxp, before + kSavesPerRun) << "run " << run;
        EXPECT_EQ(int64_t(user.addBalls), character.totalxp) << "run " << run;
        int won = 0;
        for (int pack = 1; pack <= 8; ++pack) won += character.GetPackNumCompletedItems(pack);
        EXPECT_EQ(won, 240) << "run " << run;
        // The next run continues from whatever survived, so the totals never step back between
        // runs.
        before = character.totalxp;
    }
    // If no child was caught alive, the loop has shown nothing about interruption.
    EXPECT_GT(interrupted, 0);
}

}  // namespace
