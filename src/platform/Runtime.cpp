#include "platform/Runtime.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/FrameReport.h"
#include "platform/Guard.h"
#include "platform/Renderer.h"
#include "platform/TextRender.h"

namespace pf {

namespace {
Runtime* g_current = nullptr;

template <class F>
std::vector<std::pair<ListenerId, F>> snapshotOf(const std::vector<std::pair<ListenerId, F>>& v) {
    return v;
}

template <class F>
bool stillThere(const std::vector<std::pair<ListenerId, F>>& v, ListenerId id) {
    return std::any_of(v.begin(), v.end(), [&](const auto& p) { return p.first == id; });
}

template <class F>
void eraseId(std::vector<std::pair<ListenerId, F>>& v, ListenerId id) {
    std::erase_if(v, [&](const auto& p) { return p.first == id; });
}

std::string tempRoot() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string makeTempDir(const std::string& prefix) {
    std::string templ = tempRoot() + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return tempRoot() + "/" + prefix;
    return buf.data();
}

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string keyNameOf(SDL_Scancode sc, SDL_Keycode key) {
    switch (sc) {
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: return "back";
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return "enter";
    case SDL_SCANCODE_SPACE: return "space";
    case SDL_SCANCODE_UP: return "up";
    case SDL_SCANCODE_DOWN: return "down";
    case SDL_SCANCODE_LEFT: return "left";
    case SDL_SCANCODE_RIGHT: return "right";
    default: break;
    }
    std::string name = SDL_GetKeyName(key);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}
}  // namespace

void reportCallbackError(const std::string& message) {
    if (g_current)
        g_current->reportError(message);
    else
        std::fprintf(stderr, "Unhandled error: %s\n", message.c_str());
}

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

Runtime& rt() { return *g_current; }

Runtime::Runtime(RuntimeDef def) : m_def(std::move(def)), m_previous(g_current) {
    static uint64_t s_serials = 0;
    m_serial = ++s_serials;
    g_current = this;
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
    if (!m_def.headless) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0)
            m_renderer = Renderer::createWindow("Glimmerdew", m_def.windowW, m_def.windowH, m_def.fullscreen,
                                                m_def.windowRendering);
        if (!m_renderer) {
            std::fprintf(stderr, "No window: %s\n", SDL_GetError());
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
    setupFolders();
}

void Runtime::setupFolders() {
    std::string res = m_def.resourceDir.empty() ? std::string(".") : m_def.resourceDir;
    std::string docs = m_def.documentsDir;
    std::string tmp = m_def.tempDir;
    if (docs.empty()) {
        if (m_def.headless) {
            // A headless run never touches the player's real save.
            docs = makeTempDir("glimmerdew-docs");
            m_ownedDirs.push_back(docs);
        } else if (char* p = SDL_GetPrefPath("radededidodoze", "glimmerdew")) {
            docs = p;
            SDL_free(p);
        } else {
            docs = tempRoot() + "/glimmerdew-docs";
        }
    }
    if (tmp.empty()) {
        if (m_def.headless) {
            tmp = makeTempDir("glimmerdew-tmp");
            m_ownedDirs.push_back(tmp);
        } else {
            tmp = tempRoot() + "/glimmerdew";
        }
    }
    for (std::string* d : {&res, &docs, &tmp})
        while (d->size() > 1 && d->back() == '/') d->pop_back();
    m_def.resourceDir = res;
    m_def.documentsDir = docs;
    m_def.tempDir = tmp;
    m_storage.setFolders(res, docs, tmp);
}

Runtime::~Runtime() {
    m_scenes.removeAll();
    m_timers.cancelAll();
    m_transitions.cancelAll();
    m_root->removeSelf();
    m_focus.clear();
    m_sheets.clear();
    closeFonts();
    m_renderer.reset();
    if (TTF_WasInit()) TTF_Quit();
    if (!m_def.headless) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    for (const auto& d : m_ownedDirs) {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
    }
    if (g_current == this) g_current = m_previous;
}

void Runtime::setFps(int fps) { m_fps = fps == 30 ? 30 : 60; }

void Runtime::advance(double ms) {
    if (ms <= 0) {
        stepTo(m_now);
        return;
    }
    const double target = m_now + ms;
    while (m_now < target && !m_quit) {
        const double left = target - m_now;
        stepTo(left <= frameMs() + 1e-9 ? target : m_now + frameMs());
    }
}

void Runtime::step(double dt) { stepTo(m_now + std::max(0.0, dt)); }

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
    runPosted();
    if (!m_def.headless) pumpEvents();
    m_timers.update(m_now);
    m_transitions.update(m_now);
    for (auto& [id, fn] : snapshotOf(m_frame.items))
        if (stillThere(m_frame.items, id)) runGuarded([&] { fn(dt); });
    for (auto& [id, fn] : snapshotOf(m_steppers.items))
        if (stillThere(m_steppers.items, id)) runGuarded([&] { fn(dt); });
    if (!m_recording) {
        drawFrame();
        return;
    }
    const double updated = wallMs();
    drawFrame();
    const double drawn = wallMs();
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

void Runtime::markReady(const std::string& what) {
    if (m_ready.count(what)) return;
    ReadyMark& m = m_ready[what];
    m.calledMs = processMs();
    m.scene = m_scenes.currentSceneName();
}

void Runtime::notePresented() {
    const double t = processMs();
    if (m_firstFrameMs < 0) m_firstFrameMs = t;
    for (auto& [name, m] : m_ready)
        if (m.presentedMs < 0) m.presentedMs = t;
}

void Runtime::runPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(m_postMutex);
        work.swap(m_posted);
    }
    for (auto& fn : work) runGuarded(fn);
}

int Runtime::runLoop() {
    runFor(-1);
    return m_status;
}

void Runtime::runFor(double ms) {
    const double freq = double(SDL_GetPerformanceFrequency());
    const Uint64 start = SDL_GetPerformanceCounter();
    if (m_liveLast == 0) {
        // The first frame goes on screen at once, not a frame's time after start-up.
        m_liveLast = start;
        step(0);
    }
    auto since = [&](Uint64 from) { return double(SDL_GetPerformanceCounter() - from) * 1000.0 / freq; };
    while (!m_quit && (ms < 0 || since(start) < ms)) {
        if (m_suspended) {
            SDL_WaitEventTimeout(nullptr, 100);
            pumpEvents();
            runPosted();
            m_liveLast = SDL_GetPerformanceCounter();
            continue;
        }
        const Uint64 nowC = SDL_GetPerformanceCounter();
        const double elapsed = double(nowC - m_liveLast) * 1000.0 / freq;
        if (elapsed + 0.5 < frameMs()) {
            SDL_Delay(Uint32(std::max(1.0, frameMs() - elapsed - 0.5)));
            continue;
        }
        m_liveLast = nowC;
        // A long stall (a debugger, a slow disk) is not replayed as a burst of frames.
        step(std::min(elapsed, 100.0));
    }
}

void Runtime::quit(int status) {
    m_quit = true;
    m_status = status;
}

void Runtime::pumpEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handleSdlEvent(ev);
}

void Runtime::handleSdlEvent(const SDL_Event& ev) {
    auto toContent = [&](float wx, float wy) {
        return m_renderer ? m_renderer->windowToContent(wx, wy) : Vec2{wx, wy};
    };
    switch (ev.type) {
    case SDL_QUIT:
        injectSystem(SystemEvent::Exit);
        quit(m_status);
        break;
    case SDL_WINDOWEVENT:
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!m_suspended) injectSystem(SystemEvent::Suspend);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            if (m_suspended) injectSystem(SystemEvent::Resume);
            break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
        m_mouseDown = true;
        {
            const Vec2 p = toContent(float(ev.button.x), float(ev.button.y));
            injectTouch(TouchPhase::Began, p.x, p.y, 0);
        }
        break;
    case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID || !m_mouseDown) break;
        {
            const Vec2 p = toContent(float(ev.motion.x), float(ev.motion.y));
            injectTouch(TouchPhase::Moved, p.x, p.y, 0);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT || !m_mouseDown) break;
        m_mouseDown = false;
        {
            const Vec2 p = toContent(float(ev.button.x), float(ev.button.y));
            injectTouch(TouchPhase::Ended, p.x, p.y, 0);
        }
        break;
    case SDL_MOUSEWHEEL: {
        if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const Vec2 p = toContent(float(mx), float(my));
        const float dy = float(ev.wheel.y) * (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f);
        if (dy != 0) injectWheel(p.x, p.y, dy);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        int ww = m_def.windowW, wh = m_def.windowH;
        if (m_renderer && m_renderer->window()) SDL_GetWindowSize(m_renderer->window(), &ww, &wh);
        const Vec2 p = toContent(ev.tfinger.x * float(ww), ev.tfinger.y * float(wh));
        const TouchPhase ph = ev.type == SDL_FINGERDOWN   ? TouchPhase::Began
                              : ev.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
        // Finger ids start above the mouse's 0.
        injectTouch(ph, p.x, p.y, int64_t(ev.tfinger.fingerId) + 1);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = ev.type == SDL_KEYDOWN;
        const bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
        const std::string name = keyNameOf(ev.key.keysym.scancode, ev.key.keysym.sym);
        if (down && !ev.key.repeat && (name == "f11" || (alt && name == "enter"))) toggleFullscreen();
        if (down && ev.key.repeat) break;
        injectKey(name, down ? KeyPhase::Down : KeyPhase::Up, alt);
        break;
    }
    default: break;
    }
}

ListenerId Runtime::addFrameListener(std::function<void(double)> fn) {
    m_frame.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeFrameListener(ListenerId id) { eraseId(m_frame.items, id); }

ListenerId Runtime::addKeyListener(std::function<bool(const KeyEvent&)> fn) {
    m_keys.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeKeyListener(ListenerId id) { eraseId(m_keys.items, id); }

ListenerId Runtime::addSystemListener(std::function<void(SystemEvent)> fn) {
    m_system_l.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeSystemListener(ListenerId id) { eraseId(m_system_l.items, id); }

ListenerId Runtime::addGlobalTouchListener(std::function<bool(const TouchEvent&)> fn) {
    m_globalTouch.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeGlobalTouchListener(ListenerId id) { eraseId(m_globalTouch.items, id); }

ListenerId Runtime::addWheelListener(std::function<bool(const WheelEvent&)> fn) {
    m_wheel.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeWheelListener(ListenerId id) { eraseId(m_wheel.items, id); }

ListenerId Runtime::addStepper(std::function<void(double)> fn) {
    m_steppers.items.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}
void Runtime::removeStepper(ListenerId id) { eraseId(m_steppers.items, id); }

void Runtime::setErrorHandler(std::function<bool(const std::string&)> fn) { m_onError = std::move(fn); }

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

void Runtime::setFocus(DisplayObject* obj, int64_t touchId) {
    if (!obj) {
        m_focus.erase(touchId);
        return;
    }
    m_focus[touchId] = obj->weak_from_this();
}

DisplayObject* Runtime::focus(int64_t touchId) const {
    auto it = m_focus.find(touchId);
    if (it == m_focus.end()) return nullptr;
    auto p = it->second.lock();
    return p && p->isAlive() ? p.get() : nullptr;
}

void Runtime::releaseFocus(const DisplayObject* obj) {
    std::erase_if(m_focus, [&](const auto& kv) {
        auto p = kv.second.lock();
        return !p || p.get() == obj;
    });
}

void Runtime::injectTouch(TouchPhase phase, float x, float y, int64_t id) {
    if (!m_multitouch && phase == TouchPhase::Began) {
        for (const auto& [other, start] : m_touchStart)
            if (other != id) return;
    }
    if (!m_multitouch && phase != TouchPhase::Began && !m_touchStart.count(id)) return;
    if (phase == TouchPhase::Began) m_touchStart[id] = {x, y};
    TouchEvent e;
    e.phase = phase;
    e.x = x;
    e.y = y;
    e.id = id;
    e.time = m_now;
    auto it = m_touchStart.find(id);
    e.xStart = it != m_touchStart.end() ? it->second.first : x;
    e.yStart = it != m_touchStart.end() ? it->second.second : y;
    dispatchTouch(e);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        m_touchStart.erase(id);
        m_focus.erase(id);
    }
}

namespace {
// Objects under a point, topmost first.
void collectHits(const Group& g, Vec2 p, std::vector<DisplayPtr>& out) {
    const auto& kids = g.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        const DisplayPtr& c = *it;
        if (!c->isAlive()) continue;
        if ((!c->isVisible || c->alpha <= 0) && !c->isHitTestable) continue;
        if (auto* sub = dynamic_cast<const Group*>(c.get())) {
            if (sub->hasClip() && !sub->clip().contains(sub->contentToLocal(p).x, sub->contentToLocal(p).y)) continue;
            collectHits(*sub, p, out);
        } else if (c->hitTest(p)) {
            out.push_back(c);
        }
    }
}
}  // namespace

void Runtime::dispatchTouch(const TouchEvent& e) {
    TouchEvent ev = e;
    if (auto it = m_focus.find(e.id); it != m_focus.end()) {
        auto obj = it->second.lock();
        if (obj && obj->isAlive()) {
            ev.target = obj.get();
            runGuarded([&] { obj->dispatchTouch(ev); });
            return;
        }
        m_focus.erase(it);
    }
    std::vector<DisplayPtr> hits;
    collectHits(*m_root, {e.x, e.y}, hits);
    // Each hit object, then the groups holding it, bottom-most last; every object once.
    std::vector<DisplayPtr> candidates;
    for (const auto& h : hits) {
        for (DisplayObject* o = h.get(); o; o = o->parent()) {
            auto sp = o->weak_from_this().lock();
            if (!sp) break;
            if (std::find(candidates.begin(), candidates.end(), sp) != candidates.end()) break;
            candidates.push_back(sp);
        }
    }
    for (const auto& c : candidates) {
        if (!c->isAlive() || !c->hasTouchListener()) continue;
        ev.target = c.get();
        bool handled = true;
        runGuarded([&] { handled = c->dispatchTouch(ev); });
        if (handled) return;
    }
    ev.target = nullptr;
    for (auto& [id, fn] : snapshotOf(m_globalTouch.items)) {
        if (!stillThere(m_globalTouch.items, id)) continue;
        bool handled = true;
        runGuarded([&] { handled = fn(ev); });
        if (handled) return;
    }
}

void Runtime::injectKey(const std::string& keyName, KeyPhase phase, bool alt) {
    KeyEvent e;
    e.keyName = keyName;
    e.phase = phase;
    e.alt = alt;
    bool handled = false;
    for (auto& [id, fn] : snapshotOf(m_keys.items)) {
        if (!stillThere(m_keys.items, id)) continue;
        runGuarded([&] { handled = fn(e); });
        if (handled) break;
    }
    // The system's own back action ends the app, as on a phone.
    if (!handled && keyName == "back" && phase == KeyPhase::Up) {
        injectSystem(SystemEvent::Exit);
        quit(m_status);
    }
}

void Runtime::injectWheel(float x, float y, float dy) {
    WheelEvent e;
    e.x = x;
    e.y = y;
    e.dy = dy;
    e.time = m_now;
    for (auto& [id, fn] : snapshotOf(m_wheel.items)) {
        if (!stillThere(m_wheel.items, id)) continue;
        bool handled = false;
        runGuarded([&] { handled = fn(e); });
        if (handled) return;
    }
}

void Runtime::injectSystem(SystemEvent e) {
    if (e == SystemEvent::Suspend) m_suspended = true;
    if (e == SystemEvent::Resume) m_suspended = false;
    for (auto& [id, fn] : snapshotOf(m_system_l.items))
        if (stillThere(m_system_l.items, id)) runGuarded([&] { fn(e); });
}

void Runtime::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_posted.push_back(std::move(fn));
}

std::string Runtime::resourcePath(const std::string& file) const {
    if (!file.empty() && file[0] == '/') return file;
    return m_def.resourceDir + "/" + file;
}

bool Runtime::useHighRes() const {
    const float threshold = m_def.device.platformName == "Android" ? 1.5f : 2.f;
    return m_metrics.scale >= threshold - 1e-4f;
}

std::shared_ptr<Texture> Runtime::loadSheetTexture(const std::string& file) {
    if (!m_renderer) return nullptr;
    const std::string path = resourcePath(file);
    std::shared_ptr<Texture> tex;
    if (useHighRes()) {
        const size_t dot = path.rfind('.');
        const size_t slash = path.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            const std::string hi = path.substr(0, dot) + "@2x" + path.substr(dot);
            if (Storage::exists(hi)) tex = m_renderer->loadTexture(hi);
        }
    }
    if (!tex) tex = m_renderer->loadTexture(path);
    if (!tex && m_def.debug) std::fprintf(stderr, "Missing picture %s\n", path.c_str());
    return tex;
}

SheetPtr Runtime::loadSheet(const SheetDef& def) {
    if (auto it = m_sheets.find(def.file); it != m_sheets.end()) return it->second;
    auto s = std::make_shared<ImageSheet>();
    s->file = def.file;
    const float fw = def.frameWidth > 0 ? def.frameWidth : def.sheetWidth;
    const float fh = def.frameHeight > 0 ? def.frameHeight : def.sheetHeight;
    s->sheetWidth = def.sheetWidth > 0 ? def.sheetWidth : fw;
    s->sheetHeight = def.sheetHeight > 0 ? def.sheetHeight : fh;
    const int cols = fw > 0 ? std::max(1, int(s->sheetWidth / fw + 1e-3f)) : 1;
    for (int i = 0; i < std::max(1, def.frameCount); ++i) {
        const float x0 = float(i % cols) * fw, y0 = float(i / cols) * fh;
        s->frames.push_back({x0, y0, x0 + fw, y0 + fh});
    }
    s->texture = loadSheetTexture(def.file);
    m_sheets[def.file] = s;
    return s;
}

SheetPtr Runtime::loadSheetWithFrames(const std::string& file, float w, float h, std::vector<Bounds> frames) {
    const std::string key = "frames:" + file;
    if (auto it = m_sheets.find(key); it != m_sheets.end()) return it->second;
    auto s = std::make_shared<ImageSheet>();
    s->file = file;
    s->sheetWidth = w;
    s->sheetHeight = h;
    s->frames = std::move(frames);
    s->texture = loadSheetTexture(file);
    m_sheets[key] = s;
    return s;
}

SheetPtr Runtime::loadPictureFile(const std::string& path) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) return nullptr;
    const float w = float(s->w), h = float(s->h);
    SDL_FreeSurface(s);
    if (w <= 0 || h <= 0) return nullptr;
    SheetDef def;
    def.file = path;
    def.frameWidth = def.sheetWidth = w;
    def.frameHeight = def.sheetHeight = h;
    return loadSheet(def);
}

bool Runtime::ensureRenderer() {
    if (m_renderer) return true;
    const float hint = m_def.device.contentScaleHint > 0 ? m_def.device.contentScaleHint : 1.f;
    m_renderer = Renderer::createSoftware(int(std::lround(float(m_def.windowW) * hint)),
                                          int(std::lround(float(m_def.windowH) * hint)));
    if (!m_renderer) return false;
    m_renderer->setView(m_metrics);
    // Sheets registered before there was anything to draw with get their pictures now.
    for (auto& [key, sheet] : m_sheets)
        if (!sheet->texture) sheet->texture = loadSheetTexture(sheet->file);
    return true;
}

void Runtime::drawFrame() {
    if ((m_def.headless && !m_drawEachFrame) || !m_renderer) return;
    m_renderer->setView(m_metrics);
    m_renderer->render(*m_root);
    if (!m_def.headless) m_renderer->present();
    notePresented();
}

bool Runtime::drawNow() {
    if (!m_renderer) return false;
    m_renderer->setView(m_metrics);
    m_renderer->render(*m_root);
    return true;
}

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
    const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace pf
