// The store simulator's file of unfinished transactions: read when the store starts, each
// delivered to the game again, finished and written back.
#include "fuzzWorld.h"
#include "platform/Purchases.h"
#include "platform/Storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::Runtime& rt = fuzz::runtime();
    const std::string path = fuzz::writeInput("platform/store.json", data, size);
    {
        pf::StoreSimulator store(rt, path);
        store.setMode(pf::StoreMode::Normal);
        store.init("apple", [&store](const pf::Transaction& t) {
            (void)t.toJson();
            store.finishTransaction(t);
        });
        fuzz::frames();
        fuzz::check(store.unfinished().empty(), "a finished transaction stayed unfinished");
    }
    // What it wrote is what the next start reads.
    const auto written = pf::Storage::readJson(path);
    if (written) {
        pf::StoreSimulator next(rt, path);
        next.init("google", [](const pf::Transaction&) {});
        fuzz::frames();
    }
    return 0;
}
