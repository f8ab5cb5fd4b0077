/*
 * Runs a small windowed program that exercises the engine by eye and by script: easing curves,
 * touch capture, overlays and the drawing features. main takes its own option out of the arguments
 * and fills a set of hooks, and runApp is handed both. The start hook writes the pictures,
 * registers the scenes and opens the first one, in that order, because scenes load those pictures
 * while they are created. From then on keys and the script command change scenes, and the dump
 * hook reports counters that the live scene keeps.
 */
#include <cstring>
#include <string>
#include <vector>

#include "Pictures.h"
#include "platform/App.h"
#include "platform/Runtime.h"

using namespace pf;

namespace {

// Loads the sheet from the temporary folder, so writePictures must have run before any scene calls
// this. Four frames of 64 by 64 fill a sheet of 128 by 128 as two rows of two. Callers number the
// frames from 1.
SheetPtr candies() {
    SheetDef d;
    d.file = rt().storage().path("candies.png", Folder::Temporary);
    d.frameWidth = d.frameHeight = 64;
    d.frameCount = 4;
    d.sheetWidth = d.sheetHeight = 128;
    return rt().loadSheet(d);
}

// The parent group holds the text, so callers may drop the returned pointer unless they mean to
// change the text later.
std::shared_ptr<Text> label(Group& parent, const std::string& s, float x, float y, float size = 22,
                            TextAlign align = TextAlign::Left) {
    TextDef d;
    d.text = s;
    d.x = x;
    d.y = y;
    d.fontSize = size;
    d.align = align;
    d.parent = &parent;
    auto t = newText(d);
    // With the anchor at 0, x is the left edge of the text, so labels of different lengths line
    // up; other alignments keep the default anchor.
    if (align == TextAlign::Left) t->anchorX = 0;
    return t;
}

// Sized by the screen metrics rather than the content size, so the colour also covers the
// letterbox margins. Scenes call it before adding anything else, so that their later objects draw
// over it.
void background(Group& v, Color c) {
    const ScreenMetrics& m = rt().metrics();
    auto bg = newRect(kContentWidth / 2, kContentHeight / 2, m.screenW, m.screenH, &v);
    bg->setFillColor(c);
}

// Every easing curve: a dot travels across its row and back, forever.
class EasingScene : public Scene {
public:
    void create(const SceneParams&) override {
        background(view(), {0.12f, 0.1f, 0.16f});
        // Each string is both the row's label and the key easingFromName looks up. The loop below
        // runs to 14, so the list and that bound must change together.
        static const char* names[] = {"linear", "inQuad", "outQuad", "inOutQuad", "inCubic", "outCubic",
                                      "inOutCubic", "inExpo", "outExpo", "inOutExpo", "inBack", "outBack",
                                      "outElastic", "outBounce"};
        // Fifteen parts for fourteen rows: the rows sit at 1 to 14 times rowH, which leaves one
        // part free above the first and below the last.
        const float rowH = kContentHeight / 15.f;
        for (int i = 0; i < 14; ++i) {
            const float y = rowH * float(i + 1);
            label(view(), names[i], 30, y, 20);
            // Centred at 600 and 700 wide, the track runs from 250 to 950, the same two ends that
            // swing uses.
            auto track = newRect(600, y, 700, 2, &view());
            track->setFillColor(1, 1, 1, 0.25f);
            auto dot = newCircle(250, y, 12, &view());
            // The divisors keep each channel within 0 to 1 down to the last row: at i = 13 the
            // colour is about 0.19, 0.93, 0.92.
            dot->setFillColor(1.f - float(i) / 16.f, 0.5f + float(i) / 30.f, 0.4f + float(i) / 25.f);
            dot->setStrokeColor(1, 1, 1, 0.8f);
            dot->strokeWidth = 2;
            swing(dot, easingFromName(names[i]), 950);
        }
    }

private:
    // Sends the dot to one end and, on completion, calls itself with the other end, so the motion
    // is a chain of single tweens of 1500 ms.
    static void swing(const std::shared_ptr<Shape>& dot, Easing e, float to) {
        TweenDef d;
        d.time = 1500;
        d.x = to;
        d.easing = e;
        // The callback holds the dot weakly, so the chain does not keep it alive; once the dot is
        // freed, lock fails and no further tween starts.
        std::weak_ptr<Shape> weak = dot;
        // 600 is the middle of the track, so the target alone tells the direction: going to 950
        // gives 250 as the way back, and going to 250 gives 950.
        const float back = to > 600 ? 250.f : 950.f;
        d.onComplete = [weak, e, back] {
            if (auto s = weak.lock()) swing(s, e, back);
        };
        rt().transitions().to(dot, d);
    }
};

// Tiles that capture their touch: drag one out and release it anywhere.
class TouchScene : public Scene {
public:
    void create(const SceneParams&) override {
        background(view(), {0.16f, 0.2f, 0.24f});
        m_status = label(view(), "Drag a tile", 512, 60, 30, TextAlign::Center);
        const Color colours[3] = {{0.93f, 0.4f, 0.4f}, {0.4f, 0.8f, 0.5f}, {0.4f, 0.55f, 0.95f}};
        for (int i = 0; i < 3; ++i) {
            auto tile = newRoundedRect(262 + 250 * float(i), 371, 160, 160, 24, &view());
            tile->setFillColor(colours[i]);
            tile->setStrokeColor(1, 1, 1);
            tile->strokeWidth = 4;
            tile->name = "tile" + std::to_string(i + 1);
            // The tile stores its own listener; a shared pointer captured there would be a cycle
            // that keeps the tile alive for good.
            std::weak_ptr<Shape> weak = tile;
            tile->setTouchListener([this, weak](const TouchEvent& e) {
                auto t = weak.lock();
                if (!t) return false;
                switch (e.phase) {
                case TouchPhase::Began:
                    // Focus ties this touch id to the tile, so moves still reach it when the
                    // pointer runs ahead and leaves its outline.
                    rt().setFocus(t.get(), e.id);
                    t->toFront();
                    t->xScale = t->yScale = 1.1f;
                    // The offset from the touch to the tile's centre stops the tile jumping under
                    // the finger. A tile at 262, 371 grabbed at 300, 400 stores -38, -29; a move
                    // to 500, 400 then puts it at 462, 371.
                    m_grab = {t->x - e.x, t->y - e.y};
                    break;
                case TouchPhase::Moved:
                    t->x = e.x + m_grab.x;
                    t->y = e.y + m_grab.y;
                    break;
                // Takes every phase other than Began and Moved, so however the touch ends, the
                // focus is released, the scale restored and the drop counted.
                default:
                    rt().setFocus(nullptr, e.id);
                    t->xScale = t->yScale = 1;
                    ++m_drops;
                    m_status->setText(t->name + " dropped at " + std::to_string(int(t->x)) + ", " +
                                      std::to_string(int(t->y)));
                    break;
                }
                return true;
            });
        }
    }
    int drops() const { return m_drops; }

private:
    std::shared_ptr<Text> m_status;
    Vec2 m_grab;
    int m_drops = 0;
};

// The panel shown as an overlay.
class PanelScene : public Scene {
public:
    void create(const SceneParams&) override {
        // Larger than the content and added first, so it dims the scene beneath while the panel,
        // text and candy draw over it.
        auto shade = newRect(kContentWidth / 2, kContentHeight / 2, 2000, 2000, &view());
        shade->setFillColor(0, 0, 0, 0.45f);
        auto panel = newRoundedRect(512, 371, 520, 320, 36, &view());
        panel->setFillColor(0.98f, 0.93f, 0.82f);
        panel->setStrokeColor(0.75f, 0.45f, 0.2f);
        panel->strokeWidth = 8;
        TextDef t;
        t.text = "Overlay";
        t.x = 512;
        t.y = 330;
        t.fontSize = 48;
        t.color = {0.55f, 0.25f, 0.1f};
        t.embossed = true;
        t.parent = &view();
        newText(t);
        auto candy = newImage(candies(), 2, 96, 96, &view());
        candy->x = 512;
        candy->y = 430;
    }
};

// Shows the overlay with each effect in turn and logs what the scene beneath hears.
class OverlayScene : public Scene {
public:
    void create(const SceneParams&) override {
        background(view(), {0.2f, 0.3f, 0.35f});
        m_log = label(view(), "", 40, 680, 20);
        auto logo = newImage(candies(), 1, 200, 200, &view());
        logo->x = 512;
        logo->y = 371;
    }
    // The cycle starts on entering rather than in create, when the log label already exists for
    // the overlay notes to write to.
    void enter(const SceneParams&) override { next(); }
    void overlayBegan(const std::string& name) override { note("began " + name); }
    void overlayEnded(const std::string& name) override { note("ended " + name); }
    int shown() const { return m_shown; }

private:
    // One round: show the panel, hide it after 900 ms, and begin again 500 ms later. The counter
    // picks the effect before it is raised, so the first round uses effects[0] and the fifth wraps
    // round to it again.
    void next() {
        static const SceneEffect effects[] = {SceneEffect::ZoomOutInFade, SceneEffect::ZoomInOutFade,
                                              SceneEffect::Fade, SceneEffect::SlideDown};
        const SceneEffect e = effects[m_shown % 4];
        ++m_shown;
        OverlayOptions o;
        o.effect = e;
        o.time = 500;
        rt().scenes().showOverlay("panel", o);
        TimerDef t;
        t.delay = 900;
        t.owner = viewPtr();
        t.onTimer = [this, e](int) {
            // A panel that came in with ZoomOutInFade leaves with ZoomInOutFade; the other effects
            // serve both ways. Hiding takes 400 ms, so the 500 ms timer below starts the next
            // round after the panel has gone.
            rt().scenes().hideOverlay(e == SceneEffect::ZoomOutInFade ? SceneEffect::ZoomInOutFade : e, 400);
            rt().timers().performWithDelay(500, [this] {
                // Leaving for another scene ends the cycle here, since the next round would
                // otherwise open the panel over that scene.
                if (rt().scenes().currentSceneName() == "overlay") next();
            });
        };
        rt().timers().start(t);
    }
    // Keeps the last four notes: a fifth is appended first, then the oldest is dropped, and the
    // rest are joined with three spaces into one line.
    void note(const std::string& s) {
        m_lines.push_back(s);
        if (m_lines.size() > 4) m_lines.erase(m_lines.begin());
        std::string all;
        for (const auto& l : m_lines) all += (all.empty() ? "" : "   ") + l;
        m_log->setText(all);
    }
    std::shared_ptr<Text> m_log;
    std::vector<std::string> m_lines;
    int m_shown = 0;
};

// Shapes, texts, tint, multiply, mask, clip and nested rotation with non-uniform scale.
class ShowcaseScene : public Scene {
public:
    void create(const SceneParams&) override {
        background(view(), {0.96f, 0.9f, 0.8f});
        Group& v = view();
        auto rect = newRect(120, 110, 160, 100, &v);
        rect->setFillColor(0.9f, 0.35f, 0.35f);
        auto rounded = newRoundedRect(320, 110, 160, 100, 28, &v);
        rounded->setFillColor(0.35f, 0.7f, 0.9f);
        rounded->setStrokeColor(0.1f, 0.3f, 0.5f);
        rounded->strokeWidth = 6;
        auto circle = newCircle(510, 110, 55, &v);
        circle->setFillColor(0.95f, 0.8f, 0.3f);
        circle->setStrokeColor(0.6f, 0.4f, 0.1f);
        circle->strokeWidth = 5;
        auto ring = newCircle(650, 110, 45, &v);
        // Zero alpha in the fill leaves only the stroke visible, which makes the circle a ring.
        ring->setFillColor(0, 0, 0, 0);
        ring->setStrokeColor(0.5f, 0.3f, 0.7f);
        ring->strokeWidth = 10;

        label(v, "Plain Lemon text, left", 40, 220, 30)->setFillColor(0.25f, 0.2f, 0.3f);
        TextDef emb;
        emb.text = "Embossed centred";
        emb.x = 512;
        emb.y = 280;
        emb.fontSize = 44;
        emb.align = TextAlign::Center;
        emb.color = {0.8f, 0.4f, 0.15f};
        emb.embossed = true;
        emb.parent = &v;
        newText(emb);
        TextDef wrap;
        wrap.text = "A longer text wrapped at 260 units, right aligned, in three lines or so.";
        wrap.x = 880;
        wrap.y = 150;
        wrap.width = 260;
        wrap.fontSize = 20;
        wrap.align = TextAlign::Right;
        wrap.color = {0.2f, 0.2f, 0.3f};
        wrap.parent = &v;
        newText(wrap);

        SheetPtr sheet = candies();
        for (int i = 0; i < 4; ++i) {
            auto img = newImage(sheet, i + 1, 80, 80, &v);
            img->x = 80 + 90 * float(i);
            img->y = 380;
        }
        auto tinted = newImage(sheet, 1, 80, 80, &v);
        tinted->x = 440;
        tinted->y = 380;
        tinted->setFillColor(0.4f, 0.9f, 1.0f);
        auto faded = newImage(sheet, 3, 80, 80, &v);
        faded->x = 530;
        faded->y = 380;
        faded->alpha = 0.4f;
        auto masked = newImage(sheet, 4, 120, 120, &v);
        masked->x = 650;
        masked->y = 380;
        // writePictures puts the mask in the same temporary folder as the candy sheet, so it too
        // must exist before this scene is created.
        masked->setMask(rt().storage().path("diamond-mask.png", Folder::Temporary));

        // Nested rotation and non-uniform scale: the children must stay exact parallelograms.
        auto outer = newGroup(&v);
        outer->x = 200;
        outer->y = 590;
        outer->rotation = 20;
        outer->xScale = 1.6f;
        outer->yScale = 0.8f;
        auto inner = newGroup(outer.get());
        // Turned inside a group scaled 1.6 by 0.8, the children come out sheared, which a
        // position, angle and scale for each child could not express.
        inner->rotation = 30;
        auto a = newImage(sheet, 2, 70, 70, inner.get());
        a->x = -40;
        auto b = newRect(45, 0, 60, 30, inner.get());
        b->setFillColor(0.3f, 0.6f, 0.3f);
        m_spin = inner;

        // Clip: a wide strip of candies seen through a window.
        auto clip = newGroup(&v);
        clip->x = 420;
        clip->y = 540;
        // The same area as the frame below, which is centred at 110, 50 and measures 220 by 100,
        // so the frame exactly fills the window.
        clip->setClip({0, 0, 220, 100});
        auto frame = newRect(110, 50, 220, 100, clip.get());
        frame->setFillColor(0.3f, 0.25f, 0.35f);
        for (int i = 0; i < 5; ++i) {
            auto c = newImage(sheet, i % 4 + 1, 90, 90, clip.get());
            // Centres run from -20 to 260 in steps of 70. With a width of 90, the first candy
            // spans -65 to 25 and the last 215 to 305, so both are cut by the window's edges.
            c->x = -20 + 70 * float(i);
            c->y = 40 + 25 * float(i % 2);
        }

        // Multiply: a tinted sheet darkens what lies beneath, keeping its detail.
        auto mul = newRect(850, 560, 260, 220, &v);
        mul->setFillColor(0.086f, 0.157f, 0.192f, 0.627f);
        mul->blendMode = BlendMode::Multiply;
        auto under = newImage(sheet, 2, 100, 100, &v);
        under->x = 850;
        under->y = 440;
        under->toBack();
        under->toFront();
        // The candy was added after the rectangle, so the rectangle must come back on top to
        // darken it. They overlap from y 450 to 490, which leaves the candy's upper part untinted
        // for comparison.
        mul->toFront();
        label(v, "multiply", 770, 650, 20);

        TweenDef spin;
        spin.time = 4000;
        // The group starts at 30 degrees, so 390 is one full turn that ends at the angle it began
        // with.
        spin.rotation = 390;
        rt().transitions().to(m_spin, spin);
    }

private:
    GroupPtr m_spin;
};

// Set by main before runApp and read by the start hook; this value stands when no scene is named
// on the command line.
std::string g_firstScene = "showcase";

}  // namespace

int main(int argc, char** argv) {
    // --scene NAME is the sandbox's own option; everything else is the engine's.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // The option is taken only when a name follows it. As the last argument it is passed on to
        // the engine like any other.
        if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) {
            g_firstScene = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    AppHooks hooks;
    hooks.name = "glimmerdew-sandbox";
    hooks.defaultResourceDir = GD_SANDBOX_RES_DIR;
    hooks.extraHelp = "Sandbox: --scene easing|touch|overlay|showcase picks the first scene; "
                      "the script command \"scene NAME\" changes it.";
    hooks.start = [](Runtime& r) {
        sandbox::writePictures(r.storage().folder(Folder::Temporary));
        r.scenes().registerScene("easing", [] { return std::make_unique<EasingScene>(); });
        r.scenes().registerScene("touch", [] { return std::make_unique<TouchScene>(); });
        r.scenes().registerScene("overlay", [] { return std::make_unique<OverlayScene>(); });
        r.scenes().registerScene("panel", [] { return std::make_unique<PanelScene>(); });
        r.scenes().registerScene("showcase", [] { return std::make_unique<ShowcaseScene>(); });
        r.addKeyListener([&r](const KeyEvent& e) {
            // Acting on the release gives one scene change per press, even when the key is held
            // down.
            if (e.phase != KeyPhase::Up) return false;
            static const char* order[] = {"showcase", "easing", "touch", "overlay"};
            if (e.keyName == "space" || e.keyName == "right") {
                const std::string cur = r.scenes().currentSceneName();
                int i = 0;
                while (i < 4 && cur != order[i]) ++i;
                GotoOptions o;
                o.effect = SceneEffect::SlideLeft;
                o.time = 400;
                // The order wraps: from overlay, at 3, the next is showcase, at 0. A scene not in
                // the list, such as panel, leaves i at 4 and goes on to easing.
                r.scenes().gotoScene(order[(i + 1) % 4], o);
                return true;
            }
            return false;
        });
        // During a transition the outgoing scene is still needed on screen, so the clearing waits
        // until it is over.
        r.addFrameListener([&r](double) {
            // Free what is not shown, as the game does on every scene change.
            if (!r.scenes().isTransitioning()) r.scenes().removeAllExceptCurrent();
        });
        if (!r.scenes().gotoScene(g_firstScene)) r.reportError("no sandbox scene " + g_firstScene);
    };
    hooks.command = [](const std::string& line, std::string& /*answer*/) {
        // Tests for the prefix at position 0 only. "scene touch" passes and leaves "touch" after
        // the six characters are cut; other lines return false, as does a name that gotoScene
        // refuses.
        if (line.rfind("scene ", 0) != 0) return false;
        const std::string name = line.substr(6);
        GotoOptions o;
        o.effect = SceneEffect::CrossFade;
        o.time = 300;
        if (!rt().scenes().gotoScene(name, o)) return false;
        return true;
    };
    // The counters appear only while their scene is the current one. With no current scene both
    // casts give null, and just the object count is reported.
    hooks.dump = [] {
        Json j;
        Scene* s = rt().scenes().currentScene();
        if (auto* t = dynamic_cast<TouchScene*>(s)) j["drops"] = t->drops();
        if (auto* o = dynamic_cast<OverlayScene*>(s)) j["overlaysShown"] = o->shown();
        j["objects"] = rt().stage().numChildren();
        return j;
    };
    return runApp(int(args.size()), args.data(), hooks);
}
