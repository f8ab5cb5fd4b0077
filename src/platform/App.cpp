/*
 * Turns a command line into one run of the game and an exit code. runApp parses the options,
 * refuses to start when the display, resources, data folder or instance lock is not as needed, and
 * only then builds the Runtime, binds the services and calls the game's start hook. After that
 * either the runtime's own loop runs, or a script does: runScript reads lines, parses them and
 * hands them to a ScriptRunner, which injects input and lets time pass on the same Runtime. Live
 * and headless scripts share this path and differ in which clock moves. Reports are written last,
 * while the Runtime they read from still exists.
 */
#include "platform/App.h"

#include <SDL.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/DesktopFolders.h"
#include "platform/FrameReport.h"
#include "platform/Guard.h"
#include "platform/Purchases.h"
#include "platform/Renderer.h"
#include "platform/Script.h"
#include "platform/Services.h"
#include "platform/Web.h"

namespace pf {

namespace {
// The parsed command line. An empty string means the option was not given; `windowGiven` and
// `seedGiven` are needed because the window size and the seed hold usable defaults that could also
// be typed by hand.
struct Options {
    bool help = false, version = false, headless = false, fullscreen = false, debug = false, draw = false;
    bool wholeFrames = false;
    int windowW = 1024, windowH = 742;
    bool windowGiven = false;
    std::string device = "desktop", dataDir, resDir, script, store, frameReport, startupReport;
    WindowRendering rendering = WindowRendering::Auto;
    uint64_t seed = 1;
    bool seedGiven = false;
};

void printHelp(const AppHooks& hooks, const char* argv0) {
    std::printf("Usage: %s [options]\n\n", argv0);
    std::printf(
        "  --help              show this text\n"
        "  --version           show the version\n"
        "  --window WxH        window size in pixels (default 1024x742)\n"
        "  --fullscreen        start in full screen (F11 or Alt+Enter toggles)\n"
        "  --device NAME       device profile:");
    // The names come from the same null-terminated list that parseArgs checks against, so the help
    // and the accepted devices cannot drift apart.
    for (const char* const* n = DeviceProfile::names(); *n; ++n) std::printf(" %s", *n);
    std::printf(
        "\n"
        "  --data-dir DIR      documents folder (default: the user's data folder)\n"
        "  --res-dir DIR       resource folder\n"
        "  --renderer MODE     what draws the window: auto (the GPU when there is one),\n"
        "                      gpu or software\n"
        "  --seed N            seed of the random generator\n"
        "  --debug             print diagnostic lines\n"
        "  --store MODE        store simulator answers: normal, fail, refund, disabled, unavailable\n"
        "  --headless          no window: run on a virtual clock under a script\n"
        "  --script FILE|-     automation script (- reads commands from standard input and\n"
        "                      answers each with a line: ok, ok <json> or error <message>);\n"
        "                      without --headless it drives a window in real time (headless\n"
        "                      when there is no display)\n"
        "  --draw              headless: draw every frame off screen, as a window would\n"
        "  --whole-frames      repaint all of a frame that changed, not only where it changed\n"
        "                      (to measure what that saves)\n"
        "  --frame-report FILE at exit, write JSON of the update, draw and frame times\n"
        "  --startup-report FILE  at exit, write JSON of the start-up times and peak memory\n\n"
        "Script commands: wait MS, tap X Y, drag X1 Y1 X2 Y2 MS, wheel X Y NOTCHES, move X Y (the\n"
        "pointer, no button held), key NAME, suspend, resume, screenshot FILE, dump FILE|-,\n"
        "expect scene NAME, quit; # starts a comment.\n"
        "key NAME takes modifiers before the name: key shift+tab, key ctrl+alt+x.\n"
        "waitweb MS steps frames until no web request has been pending for a few frames, for at\n"
        "most MS of real time (the network keeps real time, the virtual clock does not).\n");
    if (!hooks.extraHelp.empty()) std::printf("%s\n", hooks.extraHelp.c_str());
}

// Ends in nullptr like DeviceProfile::names(), since oneOf and listOf stop at the null and take no
// length. The help text repeats these names by hand, so change both together.
const char* const kStoreModes[] = {"normal", "fail", "refund", "disabled", "unavailable", nullptr};

bool oneOf(const std::string& v, const char* const* names) {
    for (; *names; ++names)
        if (v == *names) return true;
    return false;
}

// Joins the names for an error message: "normal" and "fail" give "normal, fail". The separator
// goes in front of each name but the first, so none trails.
std::string listOf(const char* const* names) {
    std::string out;
    for (; *names; ++names) out += (out.empty() ? "" : ", ") + std::string(*names);
    return out;
}

// Fills `o` from left to right and stops at the first bad argument with the reason in `err`; `o`
// is then half filled and must not be used. When an option with a value is repeated, the last one
// wins.
bool parseArgs(int argc, char** argv, Options& o, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // GNU style: --opt=value is --opt value.
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split, and at the first "=", so "--script=a=b"
        // becomes option "--script" with value "a=b".
        if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = a.substr(eq + 1);
            a.resize(eq);
        }
        // Fetches the option's value: the part after "=" if there was one, otherwise the next
        // argument, which `++i` also keeps the outer loop from reading as an option. The next
        // argument is taken whatever it looks like, which is what lets "--script -" work.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                inlineValue.reset();
                return true;
            }
            if (i + 1 >= argc) {
                err = "option '" + a + "' needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        // Must name each option that calls value() below. One left out would still work as "--opt
        // value" but be refused as "--opt=value".
        const bool takesValue = a == "--window" || a == "--device" || a == "--data-dir" || a == "--res-dir" ||
                                a == "--script" || a == "--frame-report" || a == "--startup-report" ||
                                a == "--renderer" || a == "--store" || a == "--seed";
        // Refuses "--debug=1" here, because the branches for plain switches never look at
        // `inlineValue` and would drop it silently.
        if (inlineValue && !takesValue) {
            err = "option '" + a + "' takes no value";
            return false;
        }
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--headless") o.headless = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--debug") o.debug = true;
        else if (a == "--draw") o.draw = true;
        else if (a == "--whole-frames") o.wholeFrames = true;
        else if (a == "--window") {
            if (!value(v)) return false;
            int w = 0, h = 0;
            char x = 0;
            std::istringstream in(v);
            // For "1280x800" the stream yields 1280, then 'x', then 800. Both sides must lie
            // between kMinWindowSide and kMaxWindowSide, the limits included.
            if (!(in >> w >> x >> h) || x != 'x' || w < kMinWindowSide || h < kMinWindowSide ||
                w > kMaxWindowSide || h > kMaxWindowSide) {
                err = "--window wants WxH, e.g. 1280x800";
                return false;
            }
            o.windowW = w;
            o.windowH = h;
            o.windowGiven = true;
        } else if (a == "--device") {
            if (!value(o.device)) return false;
            if (!oneOf(o.device, DeviceProfile::names())) {
                err = "unknown device '" + o.device + "'; valid devices: " + listOf(DeviceProfile::names());
                return false;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
        } else if (a == "--res-dir") {
            if (!value(o.resDir)) return false;
        } else if (a == "--script") {
            if (!value(o.script)) return false;
        } else if (a == "--frame-report") {
            if (!value(o.frameReport)) return false;
        } else if (a == "--startup-report") {
            if (!value(o.startupReport)) return false;
        } else if (a == "--renderer") {
            if (!value(v)) return false;
            if (v == "auto") o.rendering = WindowRendering::Auto;
            else if (v == "gpu") o.rendering = WindowRendering::Accelerated;
            else if (v == "software") o.rendering = WindowRendering::Software;
            else {
                err = "--renderer wants auto, gpu or software";
                return false;
            }
        } else if (a == "--store") {
            if (!value(o.store)) return false;
            if (!oneOf(o.store, kStoreModes)) {
                err = "unknown store mode '" + o.store + "'; valid modes: " + listOf(kStoreModes);
                return false;
            }
        } else if (a == "--seed") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.seed = std::strtoull(v.c_str(), &end, 10);
            // `*end` catches text after the digits, as in "12a". Empty text needs its own test:
            // strtoull then leaves `end` at the terminating null, which looks like a complete
            // number.
            if (v.empty() || *end) {
                err = "--seed wants a whole number";
                return false;
            }
            o.seedGiven = true;
        } else {
            err = "unrecognized option '" + a + "'";
            return false;
        }
    }
    return true;
}

// "shift+tab", "ctrl+alt+x": modifiers before the key's name, each ending in "+".
KeyEvent keyOf(std::string text) {
    KeyEvent e;
    const std::pair<const char*, bool KeyEvent::*> mods[] = {
        {"shift+", &KeyEvent::shift}, {"ctrl+", &KeyEvent::ctrl}, {"alt+", &KeyEvent::alt}};
    // Passes repeat until one strips nothing, so modifiers may come in any order. "alt+ctrl+x"
    // loses "alt+" in the first pass, when the test for "ctrl+" has already gone by, and "ctrl+"
    // in the second, leaving "x".
    for (bool more = true; more;) {
        more = false;
        for (const auto& [prefix, flag] : mods) {
            const std::string p = prefix;
            // The text must be longer than the prefix, so a bare "shift+" stays as the key name
            // instead of leaving an empty one.
            if (text.size() > p.size() && text.compare(0, p.size(), p) == 0) {
                e.*flag = true;
                text.erase(0, p.size());
                more = true;
            }
        }
    }
    e.keyName = text;
    return e;
}

// Runs automation commands: on the virtual clock headless, in real time in a window.
class ScriptRunner {
public:
    // Keeps references to the runtime and the hooks, so both must outlive the runner.
    ScriptRunner(Runtime& r, const AppHooks& h, bool live) : m_rt(r), m_hooks(h), m_live(live) {}

    // True when the command ran; `answer` is what a dump to "-" produced.
    bool run(const ScriptCommand& c, const std::string& line, std::string& answer, std::string& err) {
        // The branches below index `n` without checking its size, so a command must arrive with as
        // many numbers as its branch reads, five for a drag.
        const std::vector<double>& n = c.numbers;
        // Game commands go to the hook as the whole line, not as parsed numbers. `known` starts
        // false, so having no hook and a hook that declines both end in the same error.
        if (c.forGame) {
            bool known = false;
            if (m_hooks.command) guarded([&] { known = m_hooks.command(line, answer); });
            if (!known) return fail(err, "unknown command: " + line);
        } else if (c.name == "wait") {
            pass(n[0]);
        } else if (c.name == "waitweb") {
            waitWeb(n[0]);
        } else if (c.name == "tap") {
            // Both phases are injected with no time between them; a script that needs a held press
            // uses a drag with equal end points.
            m_rt.injectTouch(TouchPhase::Began, float(n[0]), float(n[1]), 0);
            m_rt.injectTouch(TouchPhase::Ended, float(n[0]), float(n[1]), 0);
        } else if (c.name == "drag") {
            drag(float(n[0]), float(n[1]), float(n[2]), float(n[3]), n[4]);
        } else if (c.name == "wheel") {
            m_rt.injectWheel(float(n[0]), float(n[1]), float(n[2]));
        } else if (c.name == "move") {
            m_rt.injectPointer(float(n[0]), float(n[1]));
        } else if (c.name == "key") {
            // Down and up carry the same name and modifiers, so "shift+tab" is released with shift
            // still set.
            KeyEvent e = keyOf(c.text);
            e.phase = KeyPhase::Down;
            m_rt.injectKey(e);
            e.phase = KeyPhase::Up;
            m_rt.injectKey(e);
        } else if (c.name == "suspend") {
            m_rt.injectSystem(SystemEvent::Suspend);
        } else if (c.name == "resume") {
            m_rt.injectSystem(SystemEvent::Resume);
        } else if (c.name == "quit") {
            // Only asks the runtime to quit; runScript's loop then sees quitting() and reads no
            // further line.
            m_rt.quit(0);
        } else if (c.name == "expect") {
            const std::string current = m_rt.scenes().currentSceneName();
            if (current != c.text) return fail(err, "expected scene " + c.text + ", found " + current);
        } else if (c.name == "screenshot") {
            if (!m_rt.screenshot(c.text)) return fail(err, "cannot write " + c.text);
        } else if (c.name == "dump") {
            // For "-" the JSON travels back in `answer` and runScript prints it, which keeps it on
            // the single "ok" line that a driving program expects. A file gets a closing newline
            // instead.
            const std::string text = dump().dump();
            if (c.text == "-") {
                answer = text;
            } else if (!Storage::writeFile(c.text, text + "\n")) {
                return fail(err, "cannot write " + c.text);
            }
        }
        return true;
    }

private:
    // Returns false so that a caller can set the message and leave in one statement.
    static bool fail(std::string& err, std::string msg) {
        err = std::move(msg);
        return false;
    }

    // The one place where live and headless runs part over time: a window runs for `ms` of real
    // time, a headless run moves its virtual clock by `ms`.
    void pass(double ms) {
        if (m_live)
            m_rt.runFor(ms);
        else
            m_rt.advance(ms);
    }

    // A web answer may start the next request a frame later (a picture after its data file),
    // so the network counts as quiet only after some frames without a pending request.
    void waitWeb(double realMs) {
        // Ten frames in a row must be quiet; a pending request sets the count back to 0. The
        // deadline uses the steady clock in both modes, and reaching it is not an error: the
        // command still succeeds.
        constexpr int kQuietFrames = 10;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(realMs);
        int quiet = 0;
        while (quiet < kQuietFrames && std::chrono::steady_clock::now() < end) {
            pass(m_rt.frameMs());
            quiet = services().web().pending() > 0 ? 0 : quiet + 1;
            // The virtual clock gives the network no real time, so without this pause a headless
            // run would rush through its ten quiet frames before an answer could arrive.
            if (!m_live) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Moves the finger in a straight line, one Moved event a frame. From x 0 to 100 in 40 ms with
    // 16 ms frames, the steps are 16, 16 and 8 ms and the moves land on 40, 80 and 100.
    void drag(float x1, float y1, float x2, float y2, double ms) {
        m_rt.injectTouch(TouchPhase::Began, x1, y1, 0);
        const double frame = m_rt.frameMs();
        double t = 0;
        while (t < ms) {
            // The last step is cut to what remains, so the drag lasts `ms` in all and its final
            // move lands on the end point.
            const double dt = std::min(frame, ms - t);
            pass(dt);
            t += dt;
            const float k = ms > 0 ? float(t / ms) : 1.f;
            m_rt.injectTouch(TouchPhase::Moved, x1 + (x2 - x1) * k, y1 + (y2 - y1) * k, 0);
        }
        // With no duration the loop never runs, so this sends the single move that takes the
        // finger to the end point before it lifts.
        if (ms <= 0) m_rt.injectTouch(TouchPhase::Moved, x2, y2, 0);
        m_rt.injectTouch(TouchPhase::Ended, x2, y2, 0);
    }

    // Builds the state snapshot for "dump"; `overlay` is null when no overlay scene is up.
    Json dump() {
        Json j = Json::object();
        j["scene"] = m_rt.scenes().currentSceneName();
        Scene* o = m_rt.scenes().overlay();
        j["overlay"] = o ? Json(o->name()) : Json(nullptr);
        j["time"] = m_rt.now();
        j["errors"] = m_rt.errorCount();
        if (m_hooks.dump) {
            Json game;
            guarded([&] { game = m_hooks.dump(); });
            // The game's fields are merged last, so one named like a field above, such as "scene",
            // replaces it. Anything but an object is ignored, including the null left when the
            // hook gives nothing.
            if (game.is_object()) j.update(game);
        }
        return j;
    }

    Runtime& m_rt;
    const AppHooks& m_hooks;
    bool m_live;
};

// Returns 2 when the script cannot be opened, 1 when a command failed or the runtime has counted
// an error, even one from before the script, and 0 otherwise. A script file stops at its first
// failure; standard input goes on, so that the driving program can decide.
int runScript(Runtime& rt, const AppHooks& hooks, const std::string& script, bool live) {
    const bool interactive = script == "-";
    std::ifstream file;
    if (!interactive) {
        file.open(script);
        if (!file) {
            std::fprintf(stderr, "Cannot read the script %s\n", script.c_str());
            return 2;
        }
    }
    std::istream& in = interactive ? std::cin : file;
    ScriptRunner runner(rt, hooks, live);
    bool failed = false;
    std::string raw;
    int lineNo = 0;
    // quitting() is tested before the read, so after a quit the loop does not wait for another
    // line of input.
    while (!rt.quitting() && std::getline(in, raw)) {
        ++lineNo;
        std::string answer, err;
        const std::optional<ScriptCommand> command = parseScriptLine(raw, err);
        // Neither a command nor an error means there is nothing to run on this line. It gets no
        // answer either, so a driving program must not wait for one.
        if (!command && err.empty()) continue;
        const std::string line = trimScriptLine(raw);
        // Remembered so that an error raised while the command runs, even in game code that
        // reports nothing back, is charged to this command and its line number.
        const int errorsBefore = rt.errorCount();
        bool ok = command && runner.run(*command, line, answer, err);
        // A command may change what is shown between frames; a sleeping window must show it.
        rt.requestFrame();
        if (ok && rt.errorCount() > errorsBefore) {
            ok = false;
            err = rt.lastError();
        }
        if (interactive) {
            // std::endl flushes, which a program waiting on the other end of a pipe depends on.
            if (ok)
                std::cout << (answer.empty() ? "ok" : "ok " + answer) << std::endl;
            else
                std::cout << "error " << err << std::endl;
        } else if (!answer.empty()) {
            std::cout << answer << std::endl;
        }
        if (!ok) {
            failed = true;
            std::fprintf(stderr, "%s:%d: %s\n", interactive ? "stdin" : script.c_str(), lineNo, err.c_str());
            if (!interactive) break;
        }
    }
    if (failed || rt.errorCount() > 0) return 1;
    return 0;
}

// Prints its own message on failure; runApp only has to turn the false into exit status 1.
bool writeJson(const std::string& file, const Json& j) {
    if (Storage::writeFile(file, j.dump(2) + "\n")) return true;
    std::fprintf(stderr, "Cannot write %s\n", file.c_str());
    return false;
}

// Times in ms since the kernel started the process.
Json startupReport(const Runtime& rt, double mainMs) {
    // `mainMs` is passed in because it has to be measured at the top of runApp, long before this
    // runs.
    Json j;
    j["staticInitMs"] = staticInitMs();
    j["mainMs"] = mainMs;
    j["firstFrameMs"] = rt.firstFrameMs();
    // Made an object explicitly, so a run without ready marks reports {} and not null.
    Json ready = Json::object();
    for (const auto& [name, m] : rt.readyMarks())
        ready[name] = {{"calledMs", m.calledMs}, {"presentedMs", m.presentedMs}, {"scene", m.scene}};
    j["ready"] = ready;
    j["vmHWMKb"] = peakResidentKb();
    j["headless"] = rt.def().headless;
    j["units"] = "ms since process start";
    return j;
}

// SIGTERM and SIGINT end the game the way closing its window does. No SA_RESTART: a script read
// from standard input stops waiting for its next line.
class QuitOnSignals {
public:
    // Saves the previous handlers while installing its own, and the destructor puts them back, so
    // the signals are redirected only during this object's lifetime.
    QuitOnSignals() {
        struct sigaction sa {};
        // A lambda without captures converts to the plain function pointer that sigaction wants.
        // It runs in signal context, so requestQuit must stay limited to what is allowed there.
        sa.sa_handler = [](int) { Runtime::requestQuit(); };
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &sa, &m_old[i]);
    }
    ~QuitOnSignals() {
        for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &m_old[i], nullptr);
    }
    // A copy would restore the old handlers a second time, and possibly too early.
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    static constexpr std::array<int, 2> kSignals{SIGTERM, SIGINT};
    std::array<struct sigaction, 2> m_old{};
};

// A folder the game can keep the player's data in: made when missing, and writable.
bool usableFolder(const std::string& dir, std::string& why) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // `ec` may be set by either call. The text "not a folder" covers the case where the check says
    // no without an error code.
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        why = ec ? ec.message() : "not a folder";
        return false;
    }
    // Tries a real write, since permission bits alone do not reveal a read-only file system.
    const std::string probe = dir + "/.glimmerdew-write-test";
    if (!Storage::writeFile(probe, "")) {
        // errno is read straight after the failed write, before another call can change it.
        why = std::strerror(errno);
        return false;
    }
    // Passing `ec` keeps a failed removal from throwing; the folder still counts as usable.
    std::filesystem::remove(probe, ec);
    return true;
}

// Looks only at the environment and does not connect, so a stale value still counts as a display.
// A variable set to empty text counts as unset.
bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
}  // namespace

// Returns 2 for a command line it cannot use, 1 when the game cannot start or a report cannot be
// written, and otherwise the status of the run. The checks come before the Runtime is built, so a
// refused start opens no game window.
int runApp(int argc, char** argv, const AppHooks& hooks) {
    // Taken before anything else, so the startup report does not count option parsing as time
    // before main.
    const double mainMs = processMs();
    Options o;
    std::string err;
    if (!parseArgs(argc, argv, o, err)) {
        const std::string prog = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : hooks.name;
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", prog.c_str(), err.c_str(),
                     prog.c_str());
        return 2;
    }
    // Reached only after the whole line has parsed, so a bad option is reported even when --help
    // stands beside it.
    if (o.help) {
        printHelp(hooks, argc > 0 ? argv[0] : hooks.name.c_str());
        return 0;
    }
    if (o.version) {
        std::printf("%s %s\n", hooks.name.c_str(), hooks.version.c_str());
        return 0;
    }
    RuntimeDef def;
    // A script runs headless where no window can open, so smoke runs need no flag; with a
    // display it drives the window in real time.
    def.headless = o.headless || (!o.script.empty() && !haveDisplay());
    // An SDL_VIDEODRIVER set by the user passes this check, since a driver was then chosen on
    // purpose.
    if (!def.headless && !haveDisplay() && !std::getenv("SDL_VIDEODRIVER")) {
        // Without this, SDL would fall back to an invisible driver and the game would run unseen.
        std::fprintf(stderr, "No display to open a window on: set DISPLAY (or WAYLAND_DISPLAY), "
                             "or run headless with --headless --script FILE.\n");
        return 1;
    }
    def.softwareRenderer = def.headless;
    def.windowW = o.windowW;
    def.windowH = o.windowH;
    def.fullscreen = o.fullscreen;
    def.rememberWindow = !def.headless;
    def.windowChosen = o.windowGiven || o.fullscreen;
    def.windowRendering = o.rendering;
    def.debug = o.debug;
    // `seedFixed` carries what the number cannot: "--seed 1" and no seed at all both give 1 here.
    def.seed = o.seedGiven ? o.seed : 1;
    def.seedFixed = o.seedGiven;
    def.resourceDir = o.resDir.empty() ? hooks.defaultResourceDir : o.resDir;
    def.documentsDir = o.dataDir;
    def.firstFramePictures = hooks.firstFramePictures;
    for (const std::string& f : hooks.requiredResources) {
        if (Storage::exists(def.resourceDir + "/" + f)) continue;
        std::error_code ec;
        // A relative resource folder is made absolute for the message, so the player sees which
        // folder was searched from the current directory.
        const std::string where = std::filesystem::absolute(def.resourceDir, ec).string();
        std::fprintf(stderr, "Cannot start: the game's resources are missing (no %s in %s). "
                             "Build them, or point --res-dir at the resource folder.\n",
                     f.c_str(), where.c_str());
        return 1;
    }
    // Only a folder named on the command line is tested here; without one, `documentsDir` stays
    // empty.
    if (!o.dataDir.empty()) {
        std::string why;
        if (!usableFolder(o.dataDir, why)) {
            std::fprintf(stderr, "Cannot use the data folder %s: %s\n", o.dataDir.c_str(), why.c_str());
            return 1;
        }
    }
    // One game in a window per save: a second start (the menu entry clicked twice) would play on
    // the same save and overwrite the first one's progress when either saves.
    InstanceLock instance;
    // Headless runs take no lock. `instance` is declared outside this block and outside the
    // runtime's, so it lives until runApp returns, after the Runtime is gone.
    if (!def.headless) {
        // The state folder, not the data folder: the data folder must stay empty until an
        // earlier version's save has moved into it.
        const std::string folder =
            !o.dataDir.empty() ? o.dataDir
                               : desktopFolders("glimmerdew", [](const char* v) { return std::getenv(v); }).state;
        // With no folder to put the lock in, the game starts without this protection instead of
        // refusing to run.
        if (!folder.empty() && instance.heldElsewhere(folder + "/instance.lock")) {
            const char* text = "Glimmerdew is already running. Switch to its window to go on playing.";
            std::fprintf(stderr, "%s\n", text);
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Glimmerdew", text, nullptr);
            return 1;
        }
    }
    // parseArgs has already checked the name; this call is what fills in `def.device`.
    if (!DeviceProfile::byName(o.device, def.device)) {
        std::fprintf(stderr, "Unknown device %s\n", o.device.c_str());
        return 2;
    }
    if (def.headless) {
        // No display and no sound card needed: the picture comes from the software renderer.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // The final 0 keeps a value already in the environment, so a caller can still pick another
        // driver for a headless run.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    // This block ends the Runtime's life before the status is returned. The objects inside go in
    // reverse order, so the old signal handlers are back before the Runtime is destroyed.
    int status = 0;
    {
        if (!o.store.empty()) StoreSimulator::setDefaultMode(storeModeFromName(o.store));
        Runtime runtime(def);
        // Only a window needs a renderer to go on; a headless run may continue without one, hence
        // the null check before setPartialRepaint below.
        if (!def.headless && !runtime.renderer()) return 1;
        // Dialogs must see Enter and Escape before the game's back-key handler does.
        services().bind();
        QuitOnSignals signals;
        if (hooks.start) guarded([&] { hooks.start(runtime); });
        if (!o.frameReport.empty()) runtime.setFrameRecording(true);
        if (o.draw) runtime.setDrawEachFrame(true);
        if (o.wholeFrames && runtime.renderer()) runtime.renderer()->setPartialRepaint(false);
        // Both scripted ways let zero time pass before the first command. A headless run without a
        // script ends there, and its status tells whether starting up raised an error.
        if (def.headless) {
            runtime.advance(0);
            status = o.script.empty() ? (runtime.errorCount() > 0 ? 1 : 0)
                                      : runScript(runtime, hooks, o.script, /*live=*/false);
        } else if (!o.script.empty()) {
            runtime.runFor(0);
            status = runScript(runtime, hooks, o.script, /*live=*/true);
        } else {
            status = runtime.runLoop();
        }
        // A script that ran out of lines ends the game too, through the same exit.
        if (!runtime.quitting()) runtime.quit(status);
        // Both reports are tried even if the first fails, and a failure turns a successful run
        // into status 1.
        if (!o.frameReport.empty() && !writeJson(o.frameReport, frameReport(runtime.frameSamples()))) status = 1;
        if (!o.startupReport.empty() && !writeJson(o.startupReport, startupReport(runtime, mainMs))) status = 1;
    }
    return status;
}

}  // namespace pf
