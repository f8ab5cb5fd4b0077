/*
 * Runs the whole application inside the test process through runApp and judges it by exit status,
 * the files a script leaves behind, what it prints and what the hooks saw. A ScriptTest fills in
 * hooks, writes a script into its scratch folder and passes both on; hooks.start sets up scenes
 * and listeners before the script's commands run on the virtual clock. The hooks stay in place
 * between runs of one test, so a later run calls them again unless they are replaced. The
 * command-line test at the end uses neither the fixture nor its hooks.
 */
#include "platform/App.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/Storage.h"
#include "support/tempFolder.h"

// SDL's video start-up on a display that is not there makes libdbus keep a buffer for the
// life of the process; it is theirs, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace pf {
namespace {

class ScriptTest : public ::testing::Test {
protected:
    // Declared before dir, which is initialised from it.
    support::TempFolder scratch{"gd_script_"};
    std::string dir = scratch.path().string();
    std::string script(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before runApp opens it.
        std::ofstream(path) << text;
        return path;
    }
    int run(const std::string& scriptPath) {
        std::vector<std::string> args = {"app", "--headless", "--seed", "7", "--script", scriptPath};
        // The pointers lead into the strings of args, which must neither grow nor go away until
        // runApp returns.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        return runApp(int(argv.size()), argv.data(), hooks);
    }
    AppHooks hooks;
};

struct Probe : Scene {
    void create(const SceneParams&) override {
        auto r = newRect(100, 100, 50, 50, &view());
        r->setTouchListener([this](const TouchEvent& e) {
            // Focus sends the rest of this touch to the rect even when it ends outside, as the
            // script's drag to 400, 400 does.
            if (e.phase == TouchPhase::Began) rt().setFocus(e.target, e.id);
            if (e.phase == TouchPhase::Ended) ++taps;
            return true;
        });
    }
    int taps = 0;
};

TEST_F(ScriptTest, RunsCommandsOnTheVirtualClockAndDumpsTheState) {
    hooks.start = [](Runtime& r) {
        r.scenes().registerScene("probe", [] { return std::make_unique<Probe>(); });
        r.scenes().gotoScene("probe");
        // Uses the back key; unhandled, it would end the script before the dump.
        r.addKeyListener([](const KeyEvent& e) { return e.keyName == "back"; });
    };
    hooks.dump = [] {
        // The cast holds because probe is the one scene registered here. The scene field that the
        // test reads is not set here: the application adds it.
        Json j;
        j["taps"] = static_cast<Probe*>(rt().scenes().currentScene())->taps;
        j["now"] = rt().now();
        return j;
    };
    const std::string out = dir + "/dump.json";
    const std::string shot = dir + "/shot.png";
    // The clock ends at 400: 300 from wait and 100 from the drag's last number, while the other
    // commands take no virtual time. The tap and the drag each end one touch on the rect, hence
    // two taps.
    const int status = run(script("ok.txt", "# a comment\n\nwait 300\ntap 100 100\ndrag 90 90 400 400 100\n"
                                            "key back\nsuspend\nresume\nscreenshot " + shot + "\ndump " + out + "\n"));
    EXPECT_EQ(status, 0);
    auto j = Storage::readJson(out);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ((*j)["scene"], "probe");
    EXPECT_EQ((*j)["taps"], 2);
    EXPECT_DOUBLE_EQ((*j)["now"].get<double>(), 400);
    EXPECT_TRUE(Storage::exists(shot));
}

TEST_F(ScriptTest, WheelTurnsReachTheListenersWithTheirPointUntilOneUsesThem) {
    // Static, so the hook's lambdas reach them without a capture; cleared because they outlive a
    // single run of the test.
    static std::vector<WheelEvent> seen;
    static int second = 0;
    seen.clear();
    second = 0;
    hooks.start = [](Runtime& r) {
        r.addWheelListener([](const WheelEvent& e) {
            seen.push_back(e);
            // Uses the turn by 2 and lets -1.5 through, so the second listener is called once.
            return e.dy > 0;
        });
        r.addWheelListener([](const WheelEvent&) { return bool(++second); });
    };
    EXPECT_EQ(run(script("wheel.txt", "wait 50\nwheel 300 200 2\nwheel 10 20 -1.5\n")), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].x, 300);
    EXPECT_EQ(seen[0].y, 200);
    EXPECT_EQ(seen[0].dy, 2);
    EXPECT_DOUBLE_EQ(seen[0].time, 50);
    EXPECT_EQ(seen[1].dy, -1.5f);
    EXPECT_EQ(second, 1) << "a used turn goes no further";
    // A wheel command needs three numbers; a missing one fails the run.
    EXPECT_NE(run(script("badwheel.txt", "wheel 1 2\n")), 0);
}

TEST_F(ScriptTest, KeyCommandsCarryTheirModifiers) {
    static std::vector<KeyEvent> seen;
    seen.clear();
    hooks.start = [](Runtime& r) {
        r.addKeyListener([](const KeyEvent& e) {
            if (e.phase == KeyPhase::Down) seen.push_back(e);
            return true;
        });
    };
    // A lone + is a key itself and not a separator, so shift++ means Shift with the + key.
    EXPECT_EQ(run(script("keys.txt", "key tab\nkey shift+tab\nkey ctrl+alt+x\nkey +\nkey shift++\nkey question\n")), 0);
    struct Want {
        const char* name;
        bool shift, ctrl, alt;
    };
    const Want want[] = {{"tab", false, false, false}, {"tab", true, false, false}, {"x", false, true, true},
                         {"+", false, false, false},   {"+", true, false, false},   {"question", false, false, false}};
    ASSERT_EQ(seen.size(), std::size(want));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(seen[i].keyName, want[i].name);
        EXPECT_EQ(seen[i].shift, want[i].shift);
        EXPECT_EQ(seen[i].ctrl, want[i].ctrl);
        EXPECT_EQ(seen[i].alt, want[i].alt);
    }
}

TEST_F(ScriptTest, MoveIsThePointerWithNoButtonHeld) {
    static std::vector<PointerEvent> moves;
    moves.clear();
    hooks.start = [](Runtime& r) { r.addPointerListener([](const PointerEvent& e) { moves.push_back(e); }); };
    EXPECT_EQ(run(script("move.txt", "wait 20\nmove 300 200\n")), 0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 300);
    EXPECT_EQ(moves[0].y, 200);
    EXPECT_TRUE(moves[0].inside);
    EXPECT_DOUBLE_EQ(moves[0].time, 20);
    EXPECT_NE(run(script("badmove.txt", "move 1\n")), 0);
}

TEST_F(ScriptTest, UnknownCommandsAndReportedErrorsFailTheRun) {
    std::string seen;
    // Returning true claims the line as a known command; false for "fly away" makes the run fail.
    hooks.command = [&](const std::string& line, std::string&) { seen = line; return line == "autoplay"; };
    EXPECT_EQ(run(script("known.txt", "autoplay\nwait 10\n")), 0);
    EXPECT_NE(run(script("unknown.txt", "wait 10\nfly away\n")), 0);
    EXPECT_EQ(seen, "fly away");
    EXPECT_NE(run(script("bad.txt", "wait soon\n")), 0);
    // Due at 5 ms, inside the wait of 10, so the exception is thrown while the script runs and
    // must come back as a failing status.
    hooks.start = [](Runtime& r) { r.timers().performWithDelay(5, [] { throw std::runtime_error("late"); }); };
    EXPECT_NE(run(script("throws.txt", "wait 10\n")), 0);
}

TEST_F(ScriptTest, UnhandledBackKeyEndsTheScriptLikeTheSystemBackAction) {
    bool exited = false;
    // No key listener is added, so nothing uses the back key and the run ends with status 0 before
    // the dump.
    hooks.start = [&](Runtime& r) { r.addSystemListener([&](SystemEvent e) { exited |= e == SystemEvent::Exit; }); };
    const std::string out = dir + "/never.json";
    std::remove(out.c_str());
    EXPECT_EQ(run(script("back.txt", "key back\ndump " + out + "\n")), 0);
    EXPECT_TRUE(exited);
    EXPECT_FALSE(Storage::exists(out));
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnv {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // Copied before the change, because setenv may make the pointer from getenv invalid. An
        // empty optional records that the variable was not set.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // Backwards, so that a name set twice ends with its first saved value: after going from a
        // through b to c, b is restored and then a.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(ScriptTest, ADisplayThatIsNotThereIsNoWindowAndEndsTheRun) {
    ScopedEnv env;
    env.set("DISPLAY", ":9731");  // no server listens there
    // Unset so that SDL does not take a Wayland display or a driver named in the caller's
    // environment instead.
    env.set("WAYLAND_DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", nullptr);
    bool started = false;
    hooks.start = [&](Runtime&) { started = true; };
    const std::string path = script("display.txt", "wait 10\nquit\n");
    // Not through run, which adds --headless and would never ask for a window.
    std::vector<std::string> args = {"app", "--script", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_NE(runApp(int(argv.size()), argv.data(), hooks), 0);
    EXPECT_FALSE(started) << "the game never runs unseen";
}

TEST_F(ScriptTest, MissingResourcesOrAnUnusableDataFolderStopTheStartAndSaySo) {
    const std::string res = dir + "/res_ok";
    std::filesystem::create_directories(res);
    ASSERT_TRUE(Storage::writeFile(res + "/assets.json", "{}"));
    const std::string notAFolder = dir + "/plain_file";
    ASSERT_TRUE(Storage::writeFile(notAFolder, "x"));
    hooks.requiredResources = {"assets.json"};
    // An empty dataDir leaves the option out and an empty said skips the look at stderr. The
    // second case asks for a folder below a plain file, which cannot be created.
    const struct {
        const char* name;
        std::string resDir, dataDir, said;
        bool starts;
    } cases[] = {
        {"no resources", dir + "/nowhere", "", "no assets.json in " + dir + "/nowhere", false},
        {"data folder under a file", res, notAFolder + "/docs", "Cannot use the data folder " + notAFolder, false},
        {"all there", res, dir + "/docs_ok", "", true},
    };
    const std::string path = script("empty.txt", "wait 10\n");
    for (const auto& c : cases) {
        bool started = false;
        hooks.start = [&](Runtime&) { started = true; };
        std::vector<std::string> args = {"app", "--headless", "--res-dir", c.resDir, "--script", path};
        if (!c.dataDir.empty()) args.insert(args.end(), {"--data-dir", c.dataDir});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        ::testing::internal::CaptureStderr();
        const int status = runApp(int(argv.size()), argv.data(), hooks);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status == 0, c.starts) << c.name;
        EXPECT_EQ(started, c.starts) << c.name;
        if (!c.said.empty()) {
            EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
        }
    }
}

TEST_F(ScriptTest, EveryWayOutOfAScriptRunSendsOneExitEvent) {
    struct Case {
        const char* name;
        const char* text;
    };
    // A signal arrives mid-run; the rest of the script is never read.
    hooks.command = [](const std::string& line, std::string&) {
        if (line != "term") return false;
        // The signal is handled before raise returns, so the request to stop is in place before
        // the next line of the script.
        std::raise(SIGTERM);
        return true;
    };
    for (const Case& c : {Case{"quit", "wait 10\nquit\nwait 10\n"}, Case{"end", "wait 10\n"},
                          Case{"sigterm", "wait 10\nterm\nwait 10\ndump NEVER\n"}}) {
        int exits = 0;
        bool quitting = false;
        hooks.start = [&](Runtime& r) {
            r.addSystemListener([&](SystemEvent e) {
                exits += e == SystemEvent::Exit;
                // Read inside the listener, because the runtime is reached through r and may be
                // gone once runApp has returned.
                quitting = r.quitting();
            });
        };
        const std::string never = dir + "/never_" + c.name + ".json";
        std::string text = c.text;
        // NEVER holds the place of a path known only at run time; texts without it stay as they
        // are.
        if (auto at = text.find("NEVER"); at != std::string::npos) text.replace(at, 5, never);
        EXPECT_EQ(run(script(std::string(c.name) + ".txt", text)), 0) << c.name;
        EXPECT_EQ(exits, 1) << c.name;
        EXPECT_TRUE(quitting) << c.name;
        EXPECT_FALSE(Storage::exists(never)) << c.name;
    }
}

// Command lines as the GNU tools take them: --opt=value, wrong values refused with the choices,
// and exit status 2 for every mistake of the command line.
TEST(CommandLine, TakesGnuFormsAndRefusesWrongValuesWithStatusTwo) {
    // A closing --version gives the accepted options a quick way out with status 0.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;  // part of what stderr must hold; null when it must stay quiet
    } cases[] = {
        {{"--version"}, 0, nullptr},
        {{"--window=800x600", "--version"}, 0, nullptr},
        {{"--device=ipad", "--store=fail", "--version"}, 0, nullptr},
        {{"--device", "toaster"}, 2, "unknown device 'toaster'; valid devices: desktop"},
        {{"--store=sometimes"}, 2, "valid modes: normal, fail, refund, disabled, unavailable"},
        {{"--headless=yes"}, 2, "option '--headless' takes no value"},
        {{"--data-dir"}, 2, "option '--data-dir' needs a value"},
        {{"--frobnicate"}, 2, "glimmerdew-test: unrecognized option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        // The messages name the program by the last part of this path, without its folders.
        std::vector<std::string> args = {"/some/where/glimmerdew-test"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        AppHooks hooks;
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        const int status = runApp(int(argv.size()), argv.data(), hooks);
        ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.args.front();
        if (c.says) {
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_NE(err.find("Try 'glimmerdew-test --help'"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "") << c.args.front();
        }
    }
}

}  // namespace
}  // namespace pf
