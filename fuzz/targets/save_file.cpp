// The save file: whatever the documents folder holds is read at start, distributed to the
// records, and written back at the next save.
#include <cstdio>

#include "core/consts.h"
#include "fuzzWorld.h"
#include "platform/Storage.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"

namespace {

void launch(const std::string& path) {
    DBManager.detach();
    DBManager.settings() = SavedSettings{};
    character = ProgressRecord{};
    user = AccountRecord{};
    DBManager.setFilePath(path);
    DBManager.loadGame();
}

// What the menu, the level pages and play read from the records first.
void readRecords() {
    (void)character.GetLevelIndex();
    (void)character.packId2Name();
    for (int pack = 1; pack <= consts.packNum; ++pack) (void)character.GetPackNumCompletedItems(pack);
    (void)character.IsCompletedItem(1);
    (void)user.getLives();
    character.updateLives(pf::wallClockSeconds() - 3600);
    character.tickTimeToLife();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::setWallClockOverride(1700000000);
    const std::string path = fuzz::writeInput("glimmerdewDB.json", data, size);
    launch(path);
    readRecords();
    DBManager.saveGame();
    const auto saved = pf::Storage::readJson(path);
    fuzz::check(saved && saved->is_object(), "the save written after a load does not read back");

    // A second launch on the written file keeps what the first one wrote.
    launch(path);
    readRecords();
    DBManager.saveGame();
    auto again = pf::Storage::readJson(path);
    fuzz::check(again && again->is_object(), "the save written after a second load does not read back");
    // Every launch counts one play more, and each launch here credits an hour away, which may
    // regrow lives and move their countdown: nothing else may change.
    pf::Json expected = *saved;
    expected["userPlayCount"] = expected.value("userPlayCount", 0) + 1;
    for (const char* lifeBox : {"characterLives", "characterTimeToLife"}) {
        expected.erase(lifeBox);
        again->erase(lifeBox);
    }
    if (*again != expected) {
        std::fprintf(stderr, "first save:  %s\nsecond save: %s\n", saved->dump().c_str(), again->dump().c_str());
        fuzz::fault("a second load and save changed the file");
    }
    return 0;
}
