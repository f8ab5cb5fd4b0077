// Automation scripts: every line read as the command-line runner reads it, and the input
// commands among them played into a headless runtime.
#include <algorithm>
#include <sstream>

#include "fuzzWorld.h"
#include "platform/Script.h"

namespace {

// The fuzzer's own budget: a script may wait hours of virtual time, which is valid and only slow.
constexpr double kMaxMs = 200;

void play(pf::Runtime& rt, const pf::ScriptCommand& c) {
    const auto& n = c.numbers;
    if (c.name == "wait") {
        rt.advance(std::min(n[0], kMaxMs));
    } else if (c.name == "tap") {
        rt.injectTouch(pf::TouchPhase::Began, float(n[0]), float(n[1]), 0);
        rt.injectTouch(pf::TouchPhase::Ended, float(n[0]), float(n[1]), 0);
    } else if (c.name == "drag") {
        rt.injectTouch(pf::TouchPhase::Began, float(n[0]), float(n[1]), 0);
        rt.advance(std::min(n[4], kMaxMs));
        rt.injectTouch(pf::TouchPhase::Moved, float(n[2]), float(n[3]), 0);
        rt.injectTouch(pf::TouchPhase::Ended, float(n[2]), float(n[3]), 0);
    } else if (c.name == "wheel") {
        rt.injectWheel(float(n[0]), float(n[1]), float(n[2]));
    } else if (c.name == "key") {
        rt.injectKey(c.text, pf::KeyPhase::Down);
        rt.injectKey(c.text, pf::KeyPhase::Up);
    } else if (c.name == "suspend") {
        rt.injectSystem(pf::SystemEvent::Suspend);
    } else if (c.name == "resume") {
        rt.injectSystem(pf::SystemEvent::Resume);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::Runtime& rt = fuzz::runtime();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string raw;
    while (std::getline(in, raw)) {
        std::string err;
        const auto c = pf::parseScriptLine(raw, err);
        if (!c) {
            fuzz::check(err.empty() || !pf::trimScriptLine(raw).empty(), "a blank line was refused");
            continue;
        }
        fuzz::check(!c->name.empty(), "a command without a name");
        play(rt, *c);
    }
    rt.advance(rt.frameMs());
    return 0;
}
