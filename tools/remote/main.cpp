// glimmerdew-remote-data: checks a data file of the data server with the game's own reader and
// prints what the game would apply, what it would refuse and which promotion would show.
//
//   glimmerdew-remote-data [--store apple|google|amazon] [--play-count N] FILE
//
// Exit status: 0 the file is sound; 1 it is no data file (unreadable, or not a JSON object);
// 2 wrong arguments; 3 the game would refuse some of it, or a picture is missing beside it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/consts.h"
#include "platform/Storage.h"
#include "remote/appsRemoteDataReader.h"

namespace {

namespace fs = std::filesystem;

int usage() {
    std::fprintf(stderr, "usage: glimmerdew-remote-data [--store apple|google|amazon] [--play-count N] FILE\n");
    return 2;
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::string store = "google", file;
    int playCount = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--store" && i + 1 < argc) store = argv[++i];
        else if (a == "--play-count" && i + 1 < argc) playCount = std::atoi(argv[++i]);
        else if (!a.empty() && a[0] != '-' && file.empty()) file = a;
        else return usage();
    }
    if (file.empty() || (store != "apple" && store != "google" && store != "amazon")) return usage();

    PlatformFacts facts;
    facts.platformName = store == "apple" ? "iPhone OS" : "Android";
    facts.targetStore = store;
    consts.loadPlatformFacts(facts);
    // The game's own ids, as the shipped settings give them.
    consts.loadSettingsFile(std::string(GD_SOURCE_DIR) + "/res/settings.json");

    const auto body = pf::Storage::readFile(file);
    if (!body) {
        std::printf("%s: cannot be read\n", file.c_str());
        return 1;
    }
    const auto data = appsRemoteDataReader::parse(*body);
    if (!data) {
        std::printf("%s: not a JSON object; the game keeps its settings\n", file.c_str());
        return 1;
    }
    bool sound = data->refused.empty();
    std::printf("%s, read as the %s build reads it:\n\nsettings applied, in this order:\n", file.c_str(), store.c_str());
    auto line = [](const char* name, const std::string& v) { std::printf("  %-29s %s\n", name, v.c_str()); };
    const char* keep = "(absent: kept as it is)";
    line("askReviewAfterPlayNum", data->askReviewAfterPlayNum ? std::to_string(*data->askReviewAfterPlayNum) : keep);
    line("showSpecialOfferAfterPlayNum",
         data->showSpecialOfferAfterPlayNum ? std::to_string(*data->showSpecialOfferAfterPlayNum) : keep);
    std::string offers = keep;
    if (data->showSpecialOfferList) {
        offers.clear();
        for (int n : *data->showSpecialOfferList) offers += (offers.empty() ? "" : ", ") + std::to_string(n);
    }
    line("showSpecialOfferList", offers);
    line("showGlobalBoost", data->showGlobalBoost ? (*data->showGlobalBoost ? "true" : "false") : keep);
    if (const auto& b = data->boost) {
        std::string s = "id " + std::to_string(b->id) + ", val " + number(b->val);
        if (b->xp) s += ", xp " + number(*b->xp);
        if (b->addBall) s += ", addBall " + std::to_string(*b->addBall);
        if (b->removeBall) s += ", removeBall " + std::to_string(*b->removeBall);
        line("boost", s);
    } else {
        line("boost", "(absent: the current boost is cleared)");
    }

    // The pictures lie under the folder that holds the store folders (.../data/).
    const fs::path base = fs::absolute(file).parent_path().parent_path();
    std::printf("\npromotions (%zu), this device's store id from \"%s\":\n", data->promos.size(),
                store == "apple" ? "ios" : "android");
    for (const RemotePromo& p : data->promos) {
        const std::string id = store == "apple" ? p.ios : p.android;
        std::string what;
        if (id.empty()) what = "no store id for this device: skipped";
        else if (id == consts.getGameId()) what = "this game itself: put into the shown-set, never shown";
        else if (p.im.empty()) what = "no picture: skipped";
        else {
            const bool found = fs::exists(base / p.im);
            sound = sound && found;
            what = "store id " + id + ", picture " + consts.remoteBasePath + p.im +
                   (found ? " (found beside the file)" : " (MISSING beside the file)");
        }
        std::printf("  %-24s %s\n", p.id.c_str(), what.c_str());
    }
    pf::Json shown = pf::Json::object();
    const RemotePromo* due = appsRemoteDataReader::duePromo(*data, playCount, shown);
    std::printf("\nat play count %d with nothing shown yet: %s\n", playCount,
                due ? ("the promotion \"" + due->id + "\" would show").c_str() : "no promotion would show");

    std::printf("\nrefused (%zu)%s\n", data->refused.size(), data->refused.empty() ? "" : ":");
    for (const std::string& r : data->refused) std::printf("  %s\n", r.c_str());
    return sound ? 0 : 3;
}
