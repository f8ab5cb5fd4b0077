#include "platform/Runtime.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "platform/Audio.h"
#include "platform/DesktopFolders.h"
#include "platform/FrameReport.h"
#include "platform/Guard.h"
#include "platform/Links.h"
#include "platform/Renderer.h"
#include "platform/TextRender.h"

namespace pf {

namespace {
// The Runtime built last, or null when none is alive. Each one remembers its predecessor in
// m_previous and puts it back when destroyed.
Runtime* g_current = nullptr;
// Set by a signal handler, taken on the event thread.
volatile std::sig_atomic_t g_quitRequested = 0;

// Paths are built by adding "/" to the result, so trailing slashes are cut: "/var/tmp//" becomes
// "/var/tmp", while a lone "/" stays. An empty TMPDIR counts as unset.
std::string tempRoot() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// mkdtemp writes the chosen name over the six X's in place, so it gets a writable, zero-terminated
// copy instead of the string itself.
std::string makeTempDir(const std::string& prefix) {
    std::string templ = tempRoot() + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return tempRoot() + "/" + prefix;
    return buf.data();
}

// Taken from the steady clock, so a change of the system time cannot bend a measurement. The zero
// point is arbitrary: only differences between two calls mean anything.
double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The video driver SDL chose when it shows nothing on any screen, unless it was asked for.
const char* invisibleVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return nullptr;
    // The hint also reflects the SDL_VIDEODRIVER environment variable. A driver asked for by name
    // is accepted even if it shows nothing, and null is returned for it.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked && *asked ? nullptr : driver;
}

// The game takes no typed text, yet SDL's X11 keyboard opens an input method, for which libX11
// reads and parses the locale's whole compose table: about a fifth of the time to the first
// frame, and half a megabyte kept. An empty table is named while the video starts only; the
// programs the game starts later (a browser for a link) get the environment as it was.
class EmptyComposeTable {
public:
    EmptyComposeTable() {
        if (const char* v = std::getenv(kName)) m_old = v;
        setenv(kName, "/dev/null", 1);
    }
    ~EmptyComposeTable() {
        if (m_old)
            setenv(kName, m_old->c_str(), 1);
        else
            unsetenv(kName);
    }
    EmptyComposeTable(const EmptyComposeTable&) = delete;
    EmptyComposeTable& operator=(const EmptyComposeTable&) = delete;

private:
    static constexpr const char* kName = "XCOMPOSEFILE";
    std::optional<std::string> m_old;
};

}  // namespace

void reportCallbackError(const std::string& message) {
    if (g_current)
        g_current->reportError(message);
    else
        std::fprintf(stderr, "Unhandled error: %s\n", message.c_str());
}

// The smaller of the two ratios becomes the scale, so the whole content fits and the other axis
// shows extra units, split evenly by a negative sceneX or sceneY. If the content were 100 x 200, a
// 200 x 200 window would give scale min(2, 1) = 1, screenW 200, sceneX (100 - 200) / 2 = -50 and
// maxContentX 150. Sizes below 1 are raised to 1, which keeps the scale above zero for the
// divisions.
ScreenMetrics ScreenMetrics::forWindow(int w, int h, float pixelScale) {
    ScreenMetrics m;
    const float ow = float(std::max(1, w)) * pixelScale, oh = float(std::max(1, h)) * pixelScale;
    m.scale = std::min(ow / kContentWidth, oh / kContentHeight);
    m.screenW = ow / m.scale;
    m.screenH = oh / m.scale;
    m.sceneX = (kContentWidth - m.screenW) / 2;
    m.sceneY = (kContentHeight - m.screenH) / 2;
    // Whole content units: the letterbox never shows half a unit of nothing.
    if (std::fabs(m.sceneX) < 1e-3f) m.sceneX = 0;
    if (std::fabs(m.sceneY) < 1e-3f) m.sceneY = 0;
    m.maxContentX = kContentWidth - m.sceneX;
    m.maxContentY = kContentHeight - m.sceneY;
    return m;
}

Runtime* Runtime::current() { return g_current; }

// Dereferences without a check, so it may be called only while a Runtime is alive; current() is
// the variant that can return null.
Runtime& rt() { return *g_current; }

Runtime::Runtime(RuntimeDef def) : m_def(std::move(def)), m_previous(g_current) {
    static uint64_t s_serials = 0;
    m_serial = ++s_serials;
    g_current = this;
    // A new window opens in front (focus and minimising move it back and forth from here on).
    screenInFront(true);
    m_fps = m_def.device.frameRate();
    pf::random().setSeed(m_def.seed);
    if (!TTF_WasInit()) TTF_Init();

    m_root = std::make_shared<Group>();
    m_root->name = "root";
    m_stage = std::make_shared<Group>();
    m_stage->name = "stage";
    m_sceneLayer = std::make_shared<Group>();
    m_sceneLayer->name = "scenes";
    m_system = std::make_shared<Group>();
    m_system->name = "system";
    m_root->insert(m_stage);
    m_root->insert(m_system);
    m_stage->insert(m_sceneLayer);
    m_scenes.setLayer(m_sceneLayer);

    const float hint = m_def.device.contentScaleHint > 0 ? m_def.device.contentScaleHint : 1.f;
    // The data folder first: the window's remembered place is kept there.
    setupFolders();
    readFirstFramePictures();
    if (!m_def.headless) {
        bool videoUp = false;
        {
            const EmptyComposeTable noCompose;
            videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
        }
        if (!videoUp) {
            std::fprintf(stderr, "No window: %s\n", SDL_GetError());
        } else if (const char* invisible = invisibleVideoDriver()) {
            // SDL falls back to a driver that shows nothing when the display named by DISPLAY
            // is not there: the game would run unseen at full speed on the player's save.
            const char* display = std::getenv("DISPLAY");
            std::fprintf(stderr,
                         "No window: the display %s cannot be opened (SDL found only its %s driver). "
                         "Set DISPLAY to a running display, or run headless with --headless --script FILE.\n",
                         display && *display ? display : "(none)", invisible);
        } else {
            openWindow();
        }
    }
    if (m_renderer) {
        int ow = 0, oh = 0;
        m_renderer->outputSize(ow, oh);
        m_metrics = ScreenMetrics::forWindow(ow, oh, 1);
    } else {
        m_metrics = ScreenMetrics::forWindow(m_def.windowW, m_def.windowH, hint);
        if (m_def.headless && m_def.softwareRenderer) ensureRenderer();
    }
    if (m_renderer) m_renderer->setView(m_metrics);
    if (m_renderer && m_picturesAhead) m_renderer->usePicturesAhead(std::move(m_picturesAhead));
    m_picturesAhead.reset();
    if (!m_def.headless && SDL_WasInit(SDL_INIT_EVENTS)) {
        const Uint32 wake = SDL_RegisterEvents(1);
        if (wake != Uint32(-1)) m_wakeEvent = wake;
    }
    m_sheetsHighRes = useHighRes();
}

void Runtime::openWindow() {
    int w = m_def.windowW, h = m_def.windowH;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    bool full = m_def.fullscreen;
    if (m_def.rememberWindow && !m_def.windowChosen) {
        if (auto stored = Storage::readJson(windowPlaceFile()); stored)
            if (auto place = WindowPlace::fromJson(*stored); place) {
                std::vector<DesktopRect> displays;
                for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
                    SDL_Rect r{};
                    if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0)
                        displays.push_back({r.x, r.y, r.w, r.h});
                }
                const WindowStart start = usablePlace(*place, displays);
                full = start.fullscreen;
                if (start.size) {
                    w = start.size->w;
                    h = start.size->h;
                }
                if (start.at) {
                    x = start.at->x;
                    y = start.at->y;
                }
            }
    }
    m_renderer = Renderer::createWindow("Glimmerdew", w, h, full, m_def.windowRendering, x, y);
    if (!m_renderer) {
        std::fprintf(stderr, "No window: %s\n", SDL_GetError());
        return;
    }
    // Decoding the icon would hold up the first frame; it follows it.
    m_iconFile = m_def.resourceDir + "/res/icon.png";
    SDL_Window* win = m_renderer->window();
    if (!full) {
        noteWindowPlace();
        return;
    }
    // Opened fullscreen: leaving it later gives back the size asked for, placed where SDL puts it.
    m_windowed = {x, y, w, h};
    if (x == int(SDL_WINDOWPOS_CENTERED) || y == int(SDL_WINDOWPOS_CENTERED)) {
        SDL_Rect r{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(win));
        if (SDL_GetDisplayUsableBounds(display, &r) == 0) m_windowed = {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
    }
}

// Out of fullscreen, the window's size and place are what the next start should open with.
void Runtime::noteWindowPlace() {
    SDL_Window* win = m_renderer ? m_renderer->window() : nullptr;
    // Fullscreen and minimized windows leave m_windowed as it was, so it keeps the last ordinary
    // place.
    if (!win || (SDL_GetWindowFlags(win) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED))) return;
    DesktopRect r;
    SDL_GetWindowPosition(win, &r.x, &r.y);
    SDL_GetWindowSize(win, &r.w, &r.h);
    // SDL reports where the picture is but a new window is placed by its frame: kept as it is,
    // every start would open the window a title bar lower than the last.
    int top = 0, left = 0, bottom = 0, right = 0;
    // With a title bar 30 pixels high, a picture at y = 130 is stored as 100. Where SDL cannot
    // tell the border sizes, the position is stored unadjusted.
    if (SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right) == 0) {
        r.x -= left;
        r.y -= top;
    }
    if (r.w > 0 && r.h > 0) m_windowed = r;
}

// Has to run while the window still exists, so the destructor calls it before dropping the
// renderer.
void Runtime::saveWindowPlace() {
    SDL_Window* win = m_renderer ? m_renderer->window() : nullptr;
    if (!m_def.rememberWindow || !win) return;
    noteWindowPlace();
    // No ordinary place was ever noted, so the stored file is left alone.
    if (m_windowed.w <= 0) return;
    WindowPlace p;
    p.rect = m_windowed;
    // The flag is saved beside the windowed rectangle, so a run that ends fullscreen still hands
    // on the size to return to.
    p.fullscreen = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN) != 0;
    // Losing it only costs the next start its place, never the game.
    Storage::atomicReplace(windowPlaceFile(), p.toJson().dump() + "\n");
}

void Runtime::setupFolders() {
    std::string res = m_def.resourceDir.empty() ? std::string(".") : m_def.resourceDir;
    std::string docs = m_def.documentsDir;
    std::string tmp = m_def.tempDir;
    std::string logs;
    if (docs.empty()) {
        if (m_def.headless) {
            // A headless run never touches the player's real save.
            docs = makeTempDir("glimmerdew-docs");
            // The destructor deletes whatever is listed in m_ownedDirs. Only folders made for this
            // run belong there, not one passed in by the caller.
            m_ownedDirs.push_back(docs);
        } else {
            const DesktopFolders xdg = desktopFolders("glimmerdew", [](const char* v) { return std::getenv(v); });
            // Earlier versions kept the save under the maker's name; it moves over once.
            const DesktopFolders earlier =
                desktopFolders("radededidodoze/glimmerdew", [](const char* v) { return std::getenv(v); });
            docs = xdg.data.empty() ? tempRoot() + "/glimmerdew-docs" : adoptEarlierFolder(earlier.data, xdg.data);
            if (!xdg.state.empty()) logs = xdg.state + "/logs";
        }
    }
    if (tmp.empty()) {
        // Private to this run (mkdtemp makes it 0700) and removed at the end, never a fixed name
        // another user could have made first.
        tmp = makeTempDir("glimmerdew-tmp");
        m_ownedDirs.push_back(tmp);
    }
    for (std::string* d : {&res, &docs, &tmp})
        while (d->size() > 1 && d->back() == '/') d->pop_back();
    // The resolved paths are written back because later code, such as resourcePath() and the
    // window's icon, reads them from m_def.
    m_def.resourceDir = res;
    m_def.documentsDir = docs;
    m_def.tempDir = tmp;
    m_storage.setFolders(res, docs, tmp);
    m_storage.setLogsFolder(logs.empty() ? docs + "/logs" : logs);
}

// Takes ownership and destroys the Audio held before. The returned reference lasts until the next
// adoption or the runtime's end.
Audio& Runtime::adoptAudio(std::unique_ptr<Audio> audio) {
    m_audio = std::move(audio);
    return *m_audio;
}

// The order matters: scenes, timers and sheets go while the renderer and g_current still exist,
// fonts are closed before TTF_Quit, and the window's place is saved and the cursor freed before
// the video subsystem shuts down. Temporary folders go once their users are gone.
Runtime::~Runtime() {
    m_audio.reset();
    m_scenes.removeAll();
    m_timers.cancelAll();
    m_transitions.cancelAll();
    m_root->removeSelf();
    m_focus.clear();
    m_sheets.clear();
    closeFonts();
    saveWindowPlace();
    if (m_handCursor) SDL_FreeCursor(m_handCursor);
    m_renderer.reset();
    if (TTF_WasInit()) TTF_Quit();
    if (!m_def.headless) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    for (const auto& d : m_ownedDirs) {
        // The error code overload reports a failed removal without throwing, which would otherwise
        // end the process from inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
    }
    // Restored only if this runtime is still the current one; a newer one keeps its place.
    if (g_current == this) g_current = m_previous;
}

// Without a fixed seed, the wall clock in whole seconds decides. With one, the counter is raised
// before use, so the first reseed already mixes in 1 and does not repeat the constructor's plain
// seed.
void Runtime::reseedRandom() {
    if (!m_def.seedFixed) {
        pf::random().setSeed(uint64_t(wallClockSeconds()));
        return;
    }
    // splitmix64 of the seed and the count: every reseed of a run differs, every run alike.
    uint64_t z = m_def.seed + 0x9E3779B97F4A7C15ull * ++m_reseeds;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    pf::random().setSeed(z ^ (z >> 31));
}

// Two rates are accepted: 30 stays 30, and any other value becomes 60.
void Runtime::setFps(int fps) { m_fps = fps == 30 ? 30 : 60; }

// Splits the time into frame-long steps and one shorter remainder: with 16 ms frames, advance(40)
// steps 16, 16 and 8. Zero or negative time still runs one step with a dt of 0. A quit during a
// step ends the loop early.
void Runtime::advance(double ms) {
    if (ms <= 0) {
        stepTo(m_now);
        return;
    }
    const double target = m_now + ms;
    while (m_now < target && !m_quit) {
        const double left = target - m_now;
        // The last step lands exactly on target, so rounding cannot leave a sliver behind. The
        // 1e-9 lets a remainder a hair over one frame count as that frame.
        stepTo(left <= frameMs() + 1e-9 ? target : m_now + frameMs());
    }
}

void Runtime::step(double dt) { stepTo(m_now + std::max(0.0, dt)); }

// The clock and its copies in the timers and transitions move first, so every callback below sees
// the new time. Start goes out once, ahead of the first posted work and input.
void Runtime::stepTo(double t) {
    const double began = m_recording ? wallMs() : 0;
    const double dt = t - m_now;
    m_now = t;
    m_timers.setNow(m_now);
    m_transitions.setNow(m_now);
    if (!m_started) {
        m_started = true;
        injectSystem(SystemEvent::Start);
    }
    takeQuitRequest();
    runPosted();
    if (!m_def.headless) pumpEvents();
    m_timers.update(m_now);
    m_transitions.update(m_now);
    // A listener may remove others while it runs, so the loop walks a snapshot and asks has()
    // again before each call. The `&f = fn` is needed because C++17 does not let a lambda capture
    // a structured binding directly.
    for (auto& [id, fn] : m_frame.snapshot())
        if (m_frame.has(id)) runGuarded([&, &f = fn] { f(dt); });
    for (auto& [id, fn] : m_steppers.snapshot())
        if (m_steppers.has(id)) runGuarded([&, &f = fn] { f(dt); });
    ++m_framesStepped;
    // Cleared before drawing: a request made during this step's callbacks is met by the draw
    // below, while one made during that draw stands for the next step.
    m_frameRequested = false;
    if (!m_recording) {
        drawFrame();
        return;
    }
    const double updated = wallMs();
    drawFrame();
    const double drawn = wallMs();
    // Holds the update time, the drawing time and the gap since the previous step began. The gap
    // is -1 when there is no previous start to measure from, as after a sleep or when recording
    // was just switched on.
    m_samples.push_back({updated - began, drawn - updated, m_lastStepStart >= 0 ? began - m_lastStepStart : -1});
    m_lastStepStart = began;
}

void Runtime::setFrameRecording(bool on) {
    m_recording = on;
    m_lastStepStart = -1;
}

void Runtime::setDrawEachFrame(bool on) {
    m_drawEachFrame = on;
    if (on && m_def.headless) ensureRenderer();
}

// The first call for a name wins and later ones change nothing. The presented time is filled in by
// notePresented().
void Runtime::markReady(const std::string& what) {
    if (m_ready.count(what)) return;
    ReadyMark& m = m_ready[what];
    m.calledMs = processMs();
    m.scene = m_scenes.currentSceneName();
}

// Also called when the frame equalled the one on screen, since that state is then already visible.
// Each mark gets its time once, at the first frame after it was made.
void Runtime::notePresented() {
    const double t = processMs();
    if (m_firstFrameMs < 0) m_firstFrameMs = t;
    for (auto& [name, m] : m_ready)
        if (m.presentedMs < 0) m.presentedMs = t;
}

void Runtime::runPosted() {
    std::vector<std::function<void()>> work;
    {
        // The list is swapped out under the lock and run outside it, so a posted function may
        // itself call post() without deadlocking. What it posts waits for the next runPosted().
        std::lock_guard<std::mutex> lock(m_postMutex);
        work.swap(m_posted);
        m_hasPosted = false;
    }
    for (auto& fn : work) runGuarded(fn);
}

int Runtime::runLoop() {
    runFor(-1);
    return m_status;
}

// A listener registered without a need function counts as busy all the time and so keeps the loop
// from sleeping.
bool Runtime::anyBusy(const std::vector<std::pair<ListenerId, std::function<void(double)>>>& items) const {
    for (const auto& [id, fn] : items) {
        auto it = m_needs.find(id);
        if (it == m_needs.end() || !it->second) return true;
        // Starts as true, so a need check that fails before answering keeps frames coming.
        bool busy = true;
        guarded([&] { busy = it->second(); });
        if (busy) return true;
    }
    return false;
}

// Returns 0 when a step is wanted at once. Otherwise the result counts from m_now, the time of the
// last step, which is why runFor() compares it with the time elapsed since then.
double Runtime::msToNextFrame() const {
    if (m_frameRequested || m_hasPosted || g_quitRequested || anyBusy(m_frame.items) || anyBusy(m_steppers.items))
        return 0;
    const double due = std::min(m_timers.nextDue(), m_transitions.nextDue());
    return std::max(0.0, due - m_now);
}

// Nothing is due: the clock moves over the time slept without frames (no listener sees a long
// dt, and the frame report does not count the sleep as a slow frame).
void Runtime::sleepIdle(double ms) {
    if (ms <= 0) return;
    m_now += ms;
    m_timers.setNow(m_now);
    m_transitions.setNow(m_now);
    m_lastStepStart = -1;
}

// A negative ms means no limit, so only a quit ends the loop. m_liveLast survives between calls,
// and its 0 marks a loop that has never run.
void Runtime::runFor(double ms) {
    const double freq = double(SDL_GetPerformanceFrequency());
    const Uint64 start = SDL_GetPerformanceCounter();
    if (m_liveLast == 0) {
        // The first frame goes on screen at once, not a frame's time after start-up.
        m_liveLast = start;
        step(0);
    }
    auto since = [&](Uint64 from) { return double(SDL_GetPerformanceCounter() - from) * 1000.0 / freq; };
    // A quit signal arrives without an event: a sleep never lasts longer than this.
    constexpr double kLongestSleepMs = 250;
    while (!m_quit && (ms < 0 || since(start) < ms)) {
        // While frozen, the game clock stands still but events, quit requests and posted work are
        // served. Moving m_liveLast along keeps the frozen time out of the first step afterwards.
        if (isFrozen()) {
            SDL_WaitEventTimeout(nullptr, 100);
            takeQuitRequest();
            pumpEvents();
            runPosted();
            m_liveLast = SDL_GetPerformanceCounter();
            m_slept = false;
            continue;
        }
        const Uint64 nowC = SDL_GetPerformanceCounter();
        const double elapsed = double(nowC - m_liveLast) * 1000.0 / freq;
        if (elapsed + 0.5 < frameMs()) {
            // Waits in whole milliseconds and aims half a millisecond early: 10 ms into a 16 ms
            // frame it asks for 5, then loops for the rest. The minimum of 1 prevents spinning on
            // zero delays.
            SDL_Delay(Uint32(std::max(1.0, frameMs() - elapsed - 0.5)));
            continue;
        }
        // Counts queued events without removing them. Waiting input forces a step, because
        // pumpEvents() runs from there.
        const bool pending = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
        const double due = pending ? 0 : msToNextFrame();
        if (due > elapsed + 0.5) {
            // Nothing to step before `due`: wait for it, for input or for posted work, whichever
            // comes first. The screen already shows this state, so nothing is drawn meanwhile.
            double wait = std::min(due - elapsed, kLongestSleepMs);
            if (ms >= 0) wait = std::min(wait, ms - since(start));
            // Under 1 ms the wait would be cut to 0 and the loop would spin, so it falls through
            // and steps instead.
            if (wait >= 1) {
                m_slept = true;
                // With a null event pointer the event that ends the wait stays queued for
                // pumpEvents(). m_liveLast is left alone, so elapsed keeps growing over several
                // waits.
                SDL_WaitEventTimeout(nullptr, int(wait));
                takeQuitRequest();
                continue;
            }
        }
        // The slept time is split in two: after 500 ms with 16 ms frames, the clock jumps 484
        // silently and the step covers 16. Timers still see the full 500, while frame listeners
        // get an ordinary dt.
        if (m_slept) {
            m_slept = false;
            sleepIdle(elapsed - frameMs());
            m_liveLast = nowC;
            step(std::min(elapsed, frameMs()));
            continue;
        }
        // The whole elapsed time is consumed here, although the step gets at most 100 ms. After a
        // 3000 ms stall the game moves on 100 and the other 2900 are dropped.
        m_liveLast = nowC;
        // A long stall (a debugger, a slow disk) is not replayed as a burst of frames.
        step(std::min(elapsed, 100.0));
    }
}

// A later call can still change the exit status. m_quit is set before Exit is sent, so a listener
// that calls quit() in response returns early and does not trigger a second Exit.
void Runtime::quit(int status) {
    m_status = status;
    if (m_quit) return;
    m_quit = true;
    // Whatever ends the app (the back key, the window's close, a signal, a script's quit),
    // the game hears of it once, in time to save.
    injectSystem(SystemEvent::Exit);
}

// Does nothing but write a sig_atomic_t, which the language allows inside a signal handler. The
// real work waits for takeQuitRequest().
void Runtime::requestQuit() { g_quitRequested = 1; }

void Runtime::takeQuitRequest() {
    if (!g_quitRequested) return;
    g_quitRequested = 0;
    // Passing m_status back in keeps an exit status set earlier.
    quit(m_status);
}

// All listener kinds draw their ids from the same counter, so m_needs can serve frame listeners
// and steppers in one map without clashes.
ListenerId Runtime::addFrameListener(std::function<void(double)> fn, FrameNeed needsFrames) {
    m_frame.items.emplace_back(m_nextListener, std::move(fn));
    if (needsFrames) m_needs[m_nextListener] = std::move(needsFrames);
    return m_nextListener++;
}
void Runtime::removeFrameListener(ListenerId id) {
    m_frame.remove(id);
    m_needs.erase(id);
}

ListenerId Runtime::addKeyListener(std::function<bool(const KeyEvent&)> fn) {
    m_keys.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeKeyListener(ListenerId id) { m_keys.remove(id); }

ListenerId Runtime::addSystemListener(std::function<void(SystemEvent)> fn) {
    m_system_l.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeSystemListener(ListenerId id) { m_system_l.remove(id); }

ListenerId Runtime::addGlobalTouchListener(std::function<bool(const TouchEvent&)> fn) {
    m_globalTouch.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeGlobalTouchListener(ListenerId id) { m_globalTouch.remove(id); }

ListenerId Runtime::addWheelListener(std::function<bool(const WheelEvent&)> fn) {
    m_wheel.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeWheelListener(ListenerId id) { m_wheel.remove(id); }

// Works like a frame listener, but stepTo() calls the steppers after all frame listeners.
ListenerId Runtime::addStepper(std::function<void(double)> fn, FrameNeed needsFrames) {
    m_steppers.items.emplace_back(m_nextListener, std::move(fn));
    if (needsFrames) m_needs[m_nextListener] = std::move(needsFrames);
    return m_nextListener++;
}
void Runtime::removeStepper(ListenerId id) {
    m_steppers.remove(id);
    m_needs.erase(id);
}

void Runtime::setErrorHandler(std::function<bool(const std::string&)> fn) { m_onError = std::move(fn); }

// Errors are counted and remembered even if the handler swallows them by returning true. In debug
// mode they are printed regardless. A handler that throws counts as not having handled the error,
// which also avoids reporting errors in a loop.
void Runtime::reportError(const std::string& message) {
    ++m_errors;
    m_lastError = message;
    bool swallowed = false;
    if (m_onError) {
        try {
            swallowed = m_onError(message);
        } catch (...) {
            swallowed = false;
        }
    }
    if (!swallowed || m_def.debug) std::fprintf(stderr, "Unhandled error: %s\n", message.c_str());
}

void Runtime::runGuarded(const std::function<void()>& fn) {
    if (fn) guarded(fn);
}

// May be called from any thread. The event is pushed so that a sleeping runFor() wakes up now and
// does not wait out its timeout; the function itself runs later, in runPosted().
void Runtime::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        m_posted.push_back(std::move(fn));
        m_hasPosted = true;
    }
    if (m_wakeEvent) {
        SDL_Event wake{};
        wake.type = m_wakeEvent;
        SDL_PushEvent(&wake);
    }
}

std::string Runtime::resourcePath(const std::string& file) const {
    if (!file.empty() && file[0] == '/') return file;
    return m_def.resourceDir + "/" + file;
}

// Makes the in-memory renderer on first need. Its size is the requested window times the hint,
// rounded to whole pixels, matching the metrics of a run without a window. Sheets loaded before
// this had no renderer for their textures, so they are reloaded.
bool Runtime::ensureRenderer() {
    if (m_renderer) return true;
    const float hint = m_def.device.contentScaleHint > 0 ? m_def.device.contentScaleHint : 1.f;
    m_renderer = Renderer::createSoftware(int(std::lround(float(m_def.windowW) * hint)),
                                          int(std::lround(float(m_def.windowH) * hint)));
    if (!m_renderer) return false;
    m_renderer->setView(m_metrics);
    reloadSheetTextures();
    return true;
}

void Runtime::drawFrame() {
    if ((m_def.headless && !m_drawEachFrame) || !m_renderer) return;
    m_renderer->setView(m_metrics);
    // A frame like the one on screen is neither painted nor presented; one painted for a
    // screenshot in between is shown now.
    const bool painted = m_renderer->render(*m_root);
    if (painted) ++m_framesPainted;
    if (!m_def.headless && (painted || m_renderer->unpresented())) m_renderer->present();
    notePresented();
    if (!m_iconFile.empty()) {
        m_renderer->setWindowIcon(m_iconFile);
        m_iconFile.clear();
        // What the first frame did not draw of the pictures read for it is not kept.
        m_renderer->dropPicturesAhead();
    }
}

// Draws without presenting. True means a renderer exists, not that anything changed.
bool Runtime::drawNow() {
    if (!m_renderer) return false;
    m_renderer->setView(m_metrics);
    m_renderer->render(*m_root);
    return true;
}

void Runtime::repaint() {
    // Painted whole: an accelerated back buffer holds nothing once presented.
    if (m_renderer) m_renderer->invalidate();
    if (!drawNow() || m_def.headless) return;
    m_renderer->present();
}

// Works in a headless run too, by creating the renderer on demand. There the picture counts as a
// presented frame, since steps may not draw at all.
bool Runtime::screenshot(const std::string& path) {
    if (!ensureRenderer()) return false;
    m_renderer->setView(m_metrics);
    m_renderer->render(*m_root);
    if (m_def.headless) notePresented();
    return m_renderer->savePng(path);
}

void Runtime::toggleFullscreen() {
    if (!m_renderer || !m_renderer->window()) return;
    SDL_Window* w = m_renderer->window();
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the bit of SDL_WINDOW_FULLSCREEN, so testing for
    // nonzero recognises both kinds of fullscreen.
    const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace pf
