// The local leaderboard file: read at every score sent and when the boards are shown.
#include "fuzzWorld.h"
#include "platform/Alert.h"
#include "platform/GameNetwork.h"
#include "platform/Storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::Runtime& rt = fuzz::runtime();
    const std::string path = fuzz::writeInput("platform/leaderboards.json", data, size);
    pf::LocalGameNetwork net(rt, path);
    net.init("gamecenter", {});
    fuzz::frames();
    // Starting with one name keeps boards.back() valid when the input is not a JSON object.
    // Otherwise the file's own names follow, and the last of them receives the score.
    std::vector<std::string> boards{"rank"};
    if (auto j = pf::Storage::readJson(path); j && j->is_object())
        for (const auto& [name, value] : j->items()) boards.push_back(name);
    for (const std::string& id : boards) {
        (void)net.board(id);
        net.nameLeaderboard(id, "Ranks");
    }
    net.setHighScore(boards.back(), 1234, {});
    fuzz::frames();
    (void)net.board(boards.back());
    net.showLeaderboards();
    fuzz::frames();
    // The overlay is answered only if there is one, and the frames after it let the answer take
    // effect.
    if (auto overlay = net.overlay()) overlay->answer(0);
    fuzz::frames();
    return 0;
}
