#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/Display.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/Storage.h"
#include "platform/Timers.h"
#include "platform/Touch.h"
#include "platform/Transitions.h"
#include "platform/WindowPlace.h"

union SDL_Event;
struct SDL_Cursor;

namespace pf {

class Renderer;
class PicturesAhead;
class Audio;

// The fixed logical screen.
constexpr float kContentWidth = 1024;
constexpr float kContentHeight = 742;

// Letterbox metrics of the content area inside a window, in content units.
struct ScreenMetrics {
    float screenW = kContentWidth, screenH = kContentHeight;  // whole visible area
    float sceneX = 0, sceneY = 0;                             // top-left of the visible area (<= 0)
    float maxContentX = kContentWidth, maxContentY = kContentHeight;
    float scale = 1;  // output pixels per content unit
    // Letterbox a window of w x h pixels (times an extra device pixel scale).
    static ScreenMetrics forWindow(int w, int h, float pixelScale = 1);
};

// What draws into a window. Mesa's software GL costs about 110 ms to load and 80 MB of memory,
// more than SDL's own software renderer needs for this game, so without a GPU the window is
// drawn by SDL itself.
enum class WindowRendering { Auto, Accelerated, Software };

struct RuntimeDef {
    bool headless = true;           // no window; the clock moves only by advance()
    int windowW = 1024, windowH = 742;
    bool fullscreen = false;
    DeviceProfile device;
    std::string resourceDir;        // the resource folder the game reads
    std::string documentsDir;       // the player's data ("" = SDL_GetPrefPath)
    std::string tempDir;            // ("" = a folder under the system's temporary folder)
    uint64_t seed = 1;
    // The seed was chosen (--seed): reseedRandom() derives from it instead of the wall clock,
    // so a whole run can be replayed.
    bool seedFixed = false;
    bool debug = false;
    bool softwareRenderer = false;  // headless screenshots draw with it
    // The window opens with the size, place and fullscreen state it had when the last run ended
    // (kept in the data folder), unless `windowChosen` says the size or fullscreen was asked for.
    bool rememberWindow = false;
    bool windowChosen = false;
    WindowRendering windowRendering = WindowRendering::Auto;  // Auto: accelerated when a GPU is there
    // Picture files of the resource folder the first frame in a window draws (the splash): read
    // on a thread of their own while the window opens.
    std::vector<std::string> firstFramePictures;
};

using ListenerId = uint64_t;

// What one frame cost, in ms of real time: input, timers, animations, listeners and steppers;
// drawing (and presenting); and the time since the previous frame began (-1 for the first).
struct FrameSample {
    double updateMs = 0, drawMs = 0, intervalMs = -1;
};

// The first time the game reached a named state, in ms since the process started.
struct ReadyMark {
    double calledMs = -1;     // when markReady was first called
    double presentedMs = -1;  // the end of the first frame drawn after it
    std::string scene;        // the scene current at the call
};

// The engine: one event thread stepping frames. Each frame runs, in order: work posted from
// other threads, input events, due timers, animations, frame listeners, physics (and other
// registered steppers), then drawing. Exactly one Runtime exists at a time; rt() reaches it.
class Runtime {
public:
    explicit Runtime(RuntimeDef def = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime* current();
    // Unique in the process: tells a new runtime from an old one built at the same address.
    uint64_t serial() const { return m_serial; }

    // --- time
    double now() const { return m_now; }             // ms of virtual time since start
    double frameMs() const { return 1000.0 / m_fps; }
    int fps() const { return m_fps; }
    void setFps(int fps);                             // 60 or 30
    // Runs frames of frameMs() (the last one shorter) until `ms` have passed. Tests and the
    // automation mode move time only this way.
    void advance(double ms);
    // One frame of dt ms.
    void step(double dt);
    // The live loop: steps by measured time until quit(); returns the exit status.
    int runLoop();
    // The live loop for `ms` of real time (or until quit); a window's script waits this way.
    void runFor(double ms);
    // Ends the loop; the first call sends SystemEvent::Exit to the listeners.
    void quit(int status = 0);
    // Async-signal-safe: the current runtime quits at the start of its next frame.
    static void requestQuit();
    bool quitting() const { return m_quit; }

    // --- subsystems
    Timers& timers() { return m_timers; }
    Transitions& transitions() { return m_transitions; }
    SceneManager& scenes() { return m_scenes; }
    Storage& storage() { return m_storage; }
    // Takes the sound device for this runtime's life: it is closed first when the runtime ends,
    // before the event queue its completions are posted to goes away.
    Audio& adoptAudio(std::unique_ptr<Audio> audio);
    Random& random() { return pf::random(); }
    // A fresh start of the generator, as scenes make at their start: from the wall clock, or
    // with a fixed seed from the seed and the number of reseeds made so far.
    void reseedRandom();
    const DeviceProfile& device() const { return m_def.device; }
    const RuntimeDef& def() const { return m_def; }
    const ScreenMetrics& metrics() const { return m_metrics; }
    bool debug() const { return m_def.debug; }

    // The root of the display tree, and a layer above everything for platform dialogs
    // (alerts, purchase sheets), which the game never touches.
    Group& stage() { return *m_stage; }
    const GroupPtr& stagePtr() const { return m_stage; }
    Group& systemLayer() { return *m_system; }

    // --- image sheets and textures, cached by file
    // Loads (once) a uniform sheet; the @2x file is used when the output scale asks for it.
    // A missing picture gives a sheet of the registered size with no texture.
    SheetPtr loadSheet(const SheetDef& def);
    // A sheet whose frames are given rectangles (bitmap fonts).
    SheetPtr loadSheetWithFrames(const std::string& file, float w, float h, std::vector<Bounds> frames);
    // A picture outside the asset table (a download) as a one-frame sheet of its pixel size in
    // content units; null when the file does not decode as a picture.
    SheetPtr loadPictureFile(const std::string& path);
    bool useHighRes() const;  // the @2x rule for this device and window
    bool useHighResAt(float scale) const;  // the same rule at an output scale
    // A file of the resource folder (absolute paths are kept as they are).
    std::string resourcePath(const std::string& file) const;

    // --- events and listeners
    // Whether a listener or stepper has work for the next frame. One registered without it is
    // asked every frame and keeps the frames coming; with it, the live loop may sleep while it
    // answers false (and no timer, animation, input or posted work is due).
    using FrameNeed = std::function<bool()>;
    ListenerId addFrameListener(std::function<void(double dtMs)> fn, FrameNeed needsFrames = nullptr);
    void removeFrameListener(ListenerId id);
    // Key listeners return true when they handled the key.
    ListenerId addKeyListener(std::function<bool(const KeyEvent&)> fn);
    void removeKeyListener(ListenerId id);
    ListenerId addSystemListener(std::function<void(SystemEvent)> fn);
    void removeSystemListener(ListenerId id);
    // Touches that no display object took.
    ListenerId addGlobalTouchListener(std::function<bool(const TouchEvent&)> fn);
    void removeGlobalTouchListener(ListenerId id);
    // Exceptions escaping a callback come here instead of ending the loop; the handler
    // returns true when it swallowed the error. Unhandled ones are logged and dropped too.
    void setErrorHandler(std::function<bool(const std::string&)> fn);
    void reportError(const std::string& message);
    // Errors reported since start (swallowed ones too), and the last message.
    int errorCount() const { return m_errors; }
    const std::string& lastError() const { return m_lastError; }

    // Mouse wheel turns; a listener returns true when it used the turn.
    ListenerId addWheelListener(std::function<bool(const WheelEvent&)> fn);
    void removeWheelListener(ListenerId id);

    // A step that runs every frame after the frame listeners (physics, particles, audio).
    ListenerId addStepper(std::function<void(double dtMs)> fn, FrameNeed needsFrames = nullptr);
    void removeStepper(ListenerId id);

    // The pointer's moves while no button is held (hover). Listeners only look: each one hears
    // every move.
    ListenerId addPointerListener(std::function<void(const PointerEvent&)> fn);
    void removePointerListener(ListenerId id);
    // Where the pointer is while it is over the window; nothing before it came or after it left.
    std::optional<Vec2> pointer() const { return m_pointer; }
    // Every touch before it is dispatched; watchers only look.
    ListenerId addTouchWatcher(std::function<void(const TouchEvent&)> fn);
    void removeTouchWatcher(ListenerId id);
    // The object a touch beginning at `p` reaches first (captures aside): the topmost one with a
    // touch listener, or a group of it holding the topmost picture. Null when none listens there.
    DisplayPtr touchTargetAt(Vec2 p) const;
    // The shape of the mouse pointer over the window; headless it is only remembered.
    void setCursor(Cursor c);
    Cursor cursor() const { return m_cursor; }

    // Capture: all later events of this touch go to `obj` (null releases it).
    void setFocus(DisplayObject* obj, int64_t touchId);
    DisplayObject* focus(int64_t touchId) const;
    // Drops every capture held by this object (it is being removed).
    void releaseFocus(const DisplayObject* obj);
    void setMultitouch(bool on) { m_multitouch = on; }

    // --- input injection (the window, the automation script and tests all come through here)
    void injectTouch(TouchPhase phase, float x, float y, int64_t id = 0);
    void injectKey(const std::string& keyName, KeyPhase phase, bool alt = false);
    // A key with all its modifiers (Shift+Tab, Ctrl+...).
    void injectKey(const KeyEvent& e);
    void injectPointer(float x, float y, bool inside = true);
    void injectWheel(float x, float y, float dy);
    void injectSystem(SystemEvent e);

    // Thread-safe: work to run on the event thread at the start of the next frame (a sleeping
    // live loop wakes for it).
    void post(std::function<void()> fn);
    // Something changed outside a frame (a script's command, a test's poke): the live loop steps
    // and draws the next frame instead of sleeping through it. Input injection asks for it itself.
    void requestFrame() { m_frameRequested = true; }
    // Virtual ms from now until a frame has work: 0 when one has now (an animation runs, a
    // listener is busy, input or posted work waits, a frame was asked for), the time to the next
    // timer or delayed animation otherwise, infinity when nothing at all is due. The live loop
    // sleeps this long unless a window event comes first.
    double msToNextFrame() const;

    // --- drawing
    Renderer* renderer() { return m_renderer.get(); }
    // Draws a frame and writes it as PNG; false when it cannot.
    bool screenshot(const std::string& path);
    void toggleFullscreen();
    // The tree that is drawn: the stage, then the system layer above it.
    const Group& root() const { return *m_root; }
    // Between a Suspend and the next Resume.
    bool isSuspended() const { return m_suspended; }
    // Between a FocusLost and the next FocusGained.
    bool hasFocus() const { return m_focused; }
    // The live loop steps no frames while suspended or unfocused (it repaints when uncovered).
    bool isFrozen() const { return m_suspended || !m_focused; }
    // Draws the tree now where it differs from what the output holds (into the window or the
    // off-screen picture); false without a renderer.
    bool drawNow();
    // Frames stepped and frames that painted something, since start (drawn ones only count where
    // frames are drawn: a window, or headless with setDrawEachFrame).
    uint64_t framesStepped() const { return m_framesStepped; }
    uint64_t framesPainted() const { return m_framesPainted; }

    // --- measurement, in real time (nothing in the game may depend on it)
    // Keeps a FrameSample of every frame while on.
    void setFrameRecording(bool on);
    const std::vector<FrameSample>& frameSamples() const { return m_samples; }
    // Headless: draw every frame off screen, as a window would (needs the software renderer).
    void setDrawEachFrame(bool on);
    // Notes the first time the game reaches the state `what` (e.g. "touchable": the first
    // scene takes touches); later calls with the same name are ignored.
    void markReady(const std::string& what);
    const std::map<std::string, ReadyMark>& readyMarks() const { return m_ready; }
    // The end of the first frame put on screen (or drawn headless), ms since process start; -1 before.
    double firstFrameMs() const { return m_firstFrameMs; }

private:
    void dispatchTouch(const TouchEvent& e);
    void runGuarded(const std::function<void()>& fn);
    void drawFrame();
    // Draws the tree and puts it on the window at once, outside the frame's rhythm.
    void repaint();
    bool anyBusy(const std::vector<std::pair<ListenerId, std::function<void(double)>>>& items) const;
    void sleepIdle(double ms);
    void notePresented();
    void stepTo(double t);
    void runPosted();
    void pumpEvents();
    void takeQuitRequest();
    void handleSdlEvent(const SDL_Event& ev);
    void handleWindowEvent(int event);
    void handleMouseEvent(const SDL_Event& ev);
    void handleFingerEvent(const SDL_Event& ev);
    void handleKeyEvent(const SDL_Event& ev);
    Vec2 windowToContent(float wx, float wy) const;
    bool ensureRenderer();
    std::shared_ptr<Texture> loadSheetTexture(const std::string& file);
    void reloadSheetTextures();
    // Swaps every sheet's picture for its @2x file or back when the window's scale crossed the line.
    void matchSheetsToScale();
    void setupFolders();
    // The picture file a sheet of `file` shows: its @2x file, when asked for and there.
    std::string sheetPicturePath(const std::string& file, bool highRes) const;
    void readFirstFramePictures();
    void openWindow();
    void noteWindowPlace();
    void saveWindowPlace();
    std::string windowPlaceFile() const { return m_def.documentsDir + "/window.json"; }

    RuntimeDef m_def;
    uint64_t m_serial;
    ScreenMetrics m_metrics;
    int m_fps = 60;
    double m_now = 0;
    bool m_quit = false;
    int m_status = 0;
    bool m_multitouch = true;
    bool m_started = false;
    bool m_suspended = false;
    bool m_focused = true;
    uint64_t m_reseeds = 0;
    bool m_mouseDown = false;
    std::set<int> m_windowKeys;  // scancodes held down as the window's own keys
    int m_errors = 0;
    std::string m_lastError;
    std::vector<std::string> m_ownedDirs;  // made for a headless run; removed at the end
    Runtime* m_previous = nullptr;          // restored as current when this one ends
    uint64_t m_liveLast = 0;                // performance counter at the last live frame
    bool m_recording = false, m_drawEachFrame = false;
    double m_lastStepStart = -1;
    std::vector<FrameSample> m_samples;
    std::map<std::string, ReadyMark> m_ready;
    double m_firstFrameMs = -1;
    bool m_frameRequested = false;
    bool m_slept = false;  // the live loop slept since its last frame
    uint64_t m_framesStepped = 0, m_framesPainted = 0;
    uint32_t m_wakeEvent = 0;  // an SDL event type that wakes a sleeping loop (0 without a window)
    std::map<ListenerId, FrameNeed> m_needs;  // listeners and steppers that may let the loop sleep

    Timers m_timers;
    Transitions m_transitions;
    SceneManager m_scenes;
    Storage m_storage;
    GroupPtr m_root, m_stage, m_sceneLayer, m_system;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<PicturesAhead> m_picturesAhead;  // until the renderer takes it
    DesktopRect m_windowed;  // the window's last size and place out of fullscreen
    std::unique_ptr<Audio> m_audio;
    std::map<std::string, std::shared_ptr<ImageSheet>> m_sheets;
    bool m_sheetsHighRes = false;  // what the loaded sheets are

    template <class F>
    struct Listeners {
        std::vector<std::pair<ListenerId, F>> items;
        // A copy to run: a listener may add or remove others while they run.
        std::vector<std::pair<ListenerId, F>> snapshot() const { return items; }
        bool has(ListenerId id) const {
            return std::any_of(items.begin(), items.end(), [&](const auto& p) { return p.first == id; });
        }
        void remove(ListenerId id) {
            std::erase_if(items, [&](const auto& p) { return p.first == id; });
        }
    };
    Listeners<std::function<void(double)>> m_frame, m_steppers;
    Listeners<std::function<bool(const KeyEvent&)>> m_keys;
    Listeners<std::function<void(SystemEvent)>> m_system_l;
    Listeners<std::function<bool(const TouchEvent&)>> m_globalTouch;
    Listeners<std::function<bool(const WheelEvent&)>> m_wheel;
    Listeners<std::function<void(const PointerEvent&)>> m_pointerListeners;
    Listeners<std::function<void(const TouchEvent&)>> m_touchWatchers;
    std::optional<Vec2> m_pointer;
    Cursor m_cursor = Cursor::Arrow;
    SDL_Cursor* m_handCursor = nullptr;
    std::string m_iconFile;  // the window's icon, set once the first frame is on screen
    ListenerId m_nextListener = 1;
    std::function<bool(const std::string&)> m_onError;

    std::map<int64_t, std::weak_ptr<DisplayObject>> m_focus;
    std::map<int64_t, std::pair<float, float>> m_touchStart;

    std::mutex m_postMutex;
    std::vector<std::function<void()>> m_posted;
    std::atomic<bool> m_hasPosted{false};
};

// The current runtime. Game code reaches the engine through it.
Runtime& rt();

}  // namespace pf
