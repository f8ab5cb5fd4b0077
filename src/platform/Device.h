#pragma once
#include <string>

namespace pf {

// What the platform tells about the device. On the desktop it comes from a profile chosen
// with --device, so every platform branch of the game can be run and tested.
struct DeviceProfile {
    std::string profile = "desktop";      // desktop, iphone, iphone-old, ipad, android, amazon
    std::string platformName = "Linux";   // "iPhone OS", "Android", "Linux"
    std::string model = "Desktop";        // "iPhone", "iPad", device model
    std::string machineId = "x86_64";     // e.g. "iPhone3,1"
    std::string osVersion = "";           // e.g. "7.1"
    std::string targetStore = "";         // "apple", "google", "amazon" or "" (none)
    std::string locale = "en_US";
    std::string language = "en";
    bool isSimulator = true;              // the desktop counts as a simulator
    // Extra scale of the output over the window's logical size (e.g. 2 on a retina tablet).
    float contentScaleHint = 1;

    // The named profile; false when the name is unknown (the desktop profile is left in place).
    static bool byName(const std::string& name, DeviceProfile& out);
    static const char* const* names();  // null-terminated list for --help
    // Frames per second for this device: 30 on the oldest iPhones and iPods, else 60.
    int frameRate() const;
};

}  // namespace pf
