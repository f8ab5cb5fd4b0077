/*
 * Looks a simulated device up in a fixed table and works out its frame rate from the machine id. A
 * lookup copies the matching row into a fresh profile, so locale and language keep the struct's
 * defaults. The frame rate is then computed from the stored strings alone, without going back to
 * the table.
 */
#include "platform/Device.h"

namespace pf {

namespace {
struct Row {
    const char* profile;
    const char* platformName;
    const char* model;
    const char* machineId;
    const char* osVersion;
    const char* targetStore;
    float scale;
};

// Machine ids chosen so that both sides of the 30 fps rule can be run: "iPhone1,2" and
// "iPhone10,1" read the digit 1, "iPhone3,1" the digit 3; "iPod2,1" is below 3.
const Row kRows[] = {
    {"desktop", "Linux", "Desktop", "x86_64", "", "", 1},
    {"iphone", "iPhone OS", "iPhone", "iPhone10,1", "11.0", "apple", 2},
    {"iphone-old", "iPhone OS", "iPhone", "iPhone1,2", "3.1", "apple", 1},
    {"iphone4", "iPhone OS", "iPhone", "iPhone3,1", "7.1", "apple", 2},
    {"ipod-old", "iPhone OS", "iPod touch", "iPod2,1", "4.2", "apple", 1},
    {"ipad", "iPhone OS", "iPad", "iPad4,1", "7.1", "apple", 2},
    {"android", "Android", "Nexus 7", "flo", "4.4", "google", 1.5f},
    {"amazon", "Android", "KFTHWI", "KFTHWI", "4.0.3", "amazon", 1.5f},
};

// Kept by hand beside kRows: a new row is found by byName at once, but appears in this list only
// when its name is added here too.
const char* const kNames[] = {"desktop", "iphone", "iphone-old", "iphone4", "ipod-old",
                              "ipad", "android", "amazon", nullptr};
}  // namespace

bool DeviceProfile::byName(const std::string& name, DeviceProfile& out) {
    for (const Row& r : kRows) {
        if (name != r.profile) continue;
        DeviceProfile p;
        p.profile = r.profile;
        p.platformName = r.platformName;
        p.model = r.model;
        p.machineId = r.machineId;
        p.osVersion = r.osVersion;
        p.targetStore = r.targetStore;
        p.contentScaleHint = r.scale;
        p.isSimulator = true;
        out = p;
        return true;
    }
    return false;
}

const char* const* DeviceProfile::names() { return kNames; }

int DeviceProfile::frameRate() const {
    if (platformName != "iPhone OS") return 60;
    // The size test keeps the index inside the string when the id is the bare prefix. "iPod2,1"
    // reads '2', which is below '3', and gives 30; "iPad4,1" matches neither prefix and gives 60.
    auto digitBelow = [&](const char* prefix, char limit) {
        const std::string p = prefix;
        if (machineId.compare(0, p.size(), p) != 0 || machineId.size() <= p.size()) return false;
        const char c = machineId[p.size()];
        return c >= '0' && c <= '9' && c < limit;
    };
    return digitBelow("iPhone", '2') || digitBelow("iPod", '3') ? 30 : 60;
}

}  // namespace pf
