/*
 * Lays out text as one small group per character from a registered bitmap font and moves those
 * groups with timers and tweens. Registration turns a metrics file into a shared font, and a text
 * looks its font up once, when constructed. Setting the text cancels all motion and rebuilds the
 * characters, each storing a rest position that entrances, exits and wobbles measure from. Each
 * animation or wobble takes a fresh number from one counter, and its callbacks carry that number,
 * so a late callback from a replaced run is ignored. A run completes when its pending count of
 * characters reaches zero.
 */
#include "platform/BitmapText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/Runtime.h"

namespace pf {

namespace {
constexpr float kPi = 3.14159265358979f;

// Fonts hold sheets of one runtime; a registry from a runtime that has gone is dropped.
struct FontRegistry {
    std::weak_ptr<Group> stage;
    std::map<std::string, std::shared_ptr<BitmapFont>> fonts;
};

// The check runs on every access, so fonts are dropped lazily, at the first lookup under a new
// stage. Go through this function instead of keeping the reference across a change of runtime.
FontRegistry& registry() {
    static FontRegistry r;
    Runtime* cur = Runtime::current();
    const GroupPtr live = cur ? cur->stagePtr() : nullptr;
    if (r.stage.lock() != live) {
        r.fonts.clear();
        r.stage = live;
    }
    return r;
}

// Keeps the trailing slash so a file name can be appended directly: "fonts/a.json" gives "fonts/",
// and a bare "a.json" gives an empty string.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
}  // namespace

const BitmapGlyph* BitmapFont::glyph(char c) const {
    if (auto it = glyphs.find(c); it != glyphs.end()) return &it->second;
    // The character functions need a non-negative value, and a plain char may be negative for
    // bytes above 127.
    const unsigned char u = static_cast<unsigned char>(c);
    const char other = std::isupper(u) ? char(std::tolower(u)) : char(std::toupper(u));
    if (auto it = glyphs.find(other); it != glyphs.end()) return &it->second;
    return nullptr;
}

// Builds the whole font before storing it, so a failure leaves any earlier font under this id in
// place. On success the id is replaced, while texts that already exist keep the font they hold.
bool registerBitmapFont(const std::string& id, const std::string& metricsFile, float spaceWidth) {
    Runtime* cur = Runtime::current();
    if (!cur) return false;
    const auto json = Storage::readJson(cur->resourcePath(metricsFile));
    if (!json || !json->is_object()) return false;
    try {
        const std::string chars = json->value("chars", "");
        const auto& glyphs = json->at("glyphs");
        // Characters and glyph entries are paired by index, one byte per character, so there must
        // be at least as many entries as characters. Surplus entries are ignored.
        if (!glyphs.is_array() || glyphs.size() < chars.size()) return false;
        auto font = std::make_shared<BitmapFont>();
        font->id = id;
        font->lineHeight = json->value("lineHeight", 0.f);
        font->base = json->value("base", 0.f);
        font->spaceWidth = spaceWidth;
        std::vector<Bounds> frames;
        for (size_t i = 0; i < chars.size(); ++i) {
            const auto& g = glyphs[i];
            BitmapGlyph bg;
            const float x = g.value("x", 0.f), y = g.value("y", 0.f);
            bg.w = g.value("w", 0.f);
            bg.h = g.value("h", 0.f);
            bg.ox = g.value("ox", 0.f);
            bg.oy = g.value("oy", 0.f);
            // A glyph without its own advance moves the pen by its width.
            bg.adv = g.value("adv", bg.w);
            frames.push_back({x, y, x + bg.w, y + bg.h});
            // Read after the push, the size is the 1-based frame number: the first glyph gets
            // frame 1.
            bg.frame = int(frames.size());
            font->glyphs[chars[i]] = bg;
        }
        const std::string image = folderOf(metricsFile) + json->value("image", "");
        font->sheet = cur->loadSheetWithFrames(image, json->value("width", 0.f), json->value("height", 0.f),
                                               std::move(frames));
        // Headless runs may load no textures; the picture must exist all the same.
        if (!font->sheet || !Storage::exists(cur->resourcePath(image))) return false;
        registry().fonts[id] = std::move(font);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Changes the shared font, but a text reads the shift only while laying out, so text already on
// screen keeps its position until its next setText. An unregistered id does nothing.
void setBitmapFontCharOffset(const std::string& id, char c, float dy) {
    auto& fonts = registry().fonts;
    if (auto it = fonts.find(id); it != fonts.end()) it->second->yOffsets[c] = dy;
}

FontPtr bitmapFont(const std::string& id) {
    auto& fonts = registry().fonts;
    auto it = fonts.find(id);
    return it == fonts.end() ? nullptr : it->second;
}

CharOrder charOrderFromName(const std::string& name) {
    if (name == "RIGHT_LEFT") return CharOrder::RightLeft;
    if (name == "RANDOM") return CharOrder::Random;
    if (name == "ALL") return CharOrder::All;
    return CharOrder::LeftRight;
}

BitmapText::BitmapText(BitmapTextDef def) : m_def(std::move(def)) {
    anchorX = anchorY = 0.5f;
    x = m_def.x;
    y = m_def.y;
    m_font = bitmapFont(m_def.font);
}

std::shared_ptr<BitmapText> newBitmapText(const BitmapTextDef& def) {
    auto t = std::make_shared<BitmapText>(def);
    if (def.parent) def.parent->insert(t);
    else rt().stage().insert(t);
    // The constructor creates no characters; this call does the first layout.
    t->setText(def.text);
    return t;
}

DisplayObject* BitmapText::charAt(int index) const {
    if (index < 1 || index > charCount()) return nullptr;
    return m_chars[size_t(index - 1)].node.get();
}

// Rebuilds every character from the stored text in three steps: split into lines, measure the
// block, then place the glyphs around the group's origin. Callers must cancel running motion
// first, because timers refer to characters by index in the list cleared here.
void BitmapText::layout() {
    for (auto& c : m_chars) c.node->removeSelf();
    m_chars.clear();
    m_w = m_h = 0;
    m_lines = 0;
    if (!m_font) return;
    const BitmapFont& f = *m_font;
    const float spacing = m_def.charSpacing;
    auto advance = [&](char ch) {
        if (ch == ' ') return f.spaceWidth + spacing;
        const BitmapGlyph* g = f.glyph(ch);
        // A character without a glyph takes no room at all, not even the spacing.
        return g ? g->adv + spacing : 0.f;
    };
    auto measure = [&](const std::string& s) {
        float w = 0;
        for (char ch : s) w += advance(ch);
        // Spacing belongs between characters, so the last one is taken off: three glyphs of
        // advance 10 with spacing 2 measure 36 - 2 = 34.
        return s.empty() ? 0.f : w - spacing;
    };

    // Words are wrapped greedily; a word wider than the wrap width keeps a line of its own.
    std::vector<std::string> lines;
    std::string text = m_def.text;
    size_t start = 0;
    // The bound includes the end of the text, so an empty text still yields one empty line and
    // "A\n" yields two lines.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        const std::string para = text.substr(start, nl - start);
        std::string line;
        size_t p = 0;
        while (p < para.size()) {
            size_t q = para.find(' ', p);
            if (q == std::string::npos) q = para.size();
            const std::string word = para.substr(p, q - p);
            const std::string joined = line.empty() ? word : line + " " + word;
            // An empty line always accepts the next word, which keeps an overlong word from
            // producing a blank line before it. The space at a wrap point is dropped.
            if (m_def.wrapWidth > 0 && !line.empty() && measure(joined) > m_def.wrapWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = joined;
            }
            p = q + 1;
        }
        lines.push_back(line);
        start = nl + 1;
    }

    m_lines = int(lines.size());
    const float lineStep = f.lineHeight + m_def.lineSpacing;
    // Two lines of height 20 with spacing 4 make a block of 44, with line tops at -22 and 2.
    m_h = m_lines * f.lineHeight + (m_lines - 1) * m_def.lineSpacing;
    for (const auto& l : lines) m_w = std::max(m_w, measure(l));
    float top = -m_h / 2;
    for (const auto& l : lines) {
        float pen = -measure(l) / 2;
        for (char ch : l) {
            const BitmapGlyph* g = ch == ' ' ? nullptr : f.glyph(ch);
            if (g) {
                Char c;
                c.node = std::make_shared<Group>();
                insert(c.node);
                const auto off = f.yOffsets.find(ch);
                // Font offsets locate the glyph's corner while the node sits at its centre, hence
                // the half size: pen -20, offset 2 and width 10 give -13.
                c.x = pen + g->ox + g->w / 2;
                c.y = top + g->oy + g->h / 2 + (off == f.yOffsets.end() ? 0.f : off->second);
                // The shadow is created even when it is switched off, so setDropShadow only has to
                // change visibility.
                c.shadow = newImage(f.sheet, g->frame, g->w, g->h, c.node.get());
                c.shadow->setFillColor(m_def.shadowColor);
                c.shadow->x = m_def.shadowOffset.x;
                c.shadow->y = m_def.shadowOffset.y;
                c.shadow->isVisible = m_def.dropShadow;
                c.glyph = newImage(f.sheet, g->frame, g->w, g->h, c.node.get());
                rest(c);
                m_chars.push_back(std::move(c));
            }
            pen += advance(ch);
        }
        top += lineStep;
    }
}

void BitmapText::rest(const Char& c) const {
    c.node->x = c.x;
    c.node->y = c.y;
    c.node->xScale = c.node->yScale = 1;
    c.node->rotation = 0;
    c.node->alpha = 1;
    c.node->isVisible = true;
}

// Motion is cancelled before the layout because it refers to the old characters. The last entrance
// is replayed from a copy, so it remains available for the next change.
void BitmapText::setText(const std::string& text) {
    cancelAnim();
    cancelWobble();
    m_def.text = text;
    layout();
    if (m_lastIn && m_lastIn->restartOnChange) run(*m_lastIn, true);
}

void BitmapText::setDropShadow(bool on) {
    m_def.dropShadow = on;
    for (auto& c : m_chars) c.shadow->isVisible = on;
}

// Leaves the characters in the pose they had reached, hidden ones included, and raises no
// completion.
void BitmapText::cancelAnim() {
    if (!m_anim) return;
    for (auto t : m_anim->timers) rt().timers().cancel(t);
    for (auto t : m_anim->tweens) rt().transitions().cancel(t);
    m_anim.reset();
}

void BitmapText::cancelWobble() {
    if (!m_wobble) return;
    for (auto t : m_wobble->tweens) rt().transitions().cancel(t);
    m_wobble.reset();
    // Puts back the full rest pose, which also makes every character visible and opaque, whatever
    // an entrance or exit had done to it.
    for (auto& c : m_chars) rest(c);
}

// The remembered entrance survives this, so a later setText can still play it.
void BitmapText::stopAnimation() { cancelAnim(); }
void BitmapText::stopWobble() { cancelWobble(); }

void BitmapText::animateIn(CharAnimation a) {
    m_lastIn = a;
    run(std::move(a), true);
}

void BitmapText::animateOut(CharAnimation a) {
    // After an exit, new text must not bring the old entrance back.
    m_lastIn.reset();
    run(std::move(a), false);
}

void BitmapText::run(CharAnimation a, bool in) {
    cancelAnim();
    if (!isAlive()) return;
    m_anim = Running{};
    m_anim->def = std::move(a);
    m_anim->in = in;
    // The counter is shared with wobbles and only grows, so no two runs of this text have the same
    // number.
    m_anim->run = ++m_runs;
    m_anim->pending = charCount();
    const uint64_t id = m_anim->run;
    const CharAnimation& def = m_anim->def;

    std::vector<int> order(static_cast<size_t>(charCount()));
    for (int i = 0; i < charCount(); ++i) order[size_t(i)] = i;
    if (def.order == CharOrder::RightLeft) std::reverse(order.begin(), order.end());
    if (def.order == CharOrder::Random)
        for (int i = charCount() - 1; i > 0; --i) std::swap(order[size_t(i)], order[size_t(random().range(0, i))]);

    if (in && def.hideBefore)
        for (auto& c : m_chars) c.node->isVisible = false;
    if (charCount() == 0) {
        charArrived(id);
        return;
    }
    // Every start is a timer owned by its character, so removing the text cancels it.
    std::vector<std::pair<int, double>> starts;
    for (int k = 0; k < charCount(); ++k) {
        // The delay follows the place in the starting order, not in the text. With startDelay 100
        // and charDelay 40, a right-to-left run starts the last character at 100 ms and the one
        // before it at 140.
        const double at = def.startDelay + (def.order == CharOrder::All ? 0.0 : k * def.charDelay);
        starts.push_back({order[size_t(k)], at});
    }
    for (const auto& start : starts) {
        const int index = start.first;
        const double at = start.second;
        // Immediate starts wait until all timers are recorded, since their callbacks may cancel
        // this run and cancelAnim must find every timer. They use the separate list of starts
        // because the run's own definition may be gone by then.
        if (at <= 0) continue;
        std::weak_ptr<DisplayObject> self = weak_from_this();
        TimerDef t;
        t.delay = at;
        t.owner = m_chars[size_t(index)].node;
        t.onTimer = [self, index, id](int) {
            if (auto s = std::static_pointer_cast<BitmapText>(self.lock())) s->startChar(index, id);
        };
        m_anim->timers.push_back(rt().timers().start(std::move(t)));
    }
    for (auto [index, at] : starts)
        if (at <= 0 && m_anim && m_anim->run == id) startChar(index, id);
}

void BitmapText::startChar(int index, uint64_t runId) {
    if (!m_anim || m_anim->run != runId || index >= charCount()) return;
    const Char& c = m_chars[size_t(index)];
    const CharAnimation& def = m_anim->def;
    const CharState& s = def.state;
    auto& n = *c.node;
    TweenDef tw;
    tw.time = std::max(0.0, s.time);
    tw.easing = s.easing;
    if (m_anim->in) {
        // Makes a hidden character visible and clears leftovers of earlier motion before the
        // starting pose is applied.
        rest(c);
        n.x = c.x + s.x.value_or(0);
        n.y = c.y + s.y.value_or(0);
        n.xScale = s.xScale.value_or(1);
        n.yScale = s.yScale.value_or(1);
        n.rotation = s.rotation.value_or(0);
        n.alpha = s.alpha.value_or(1);
        tw.x = c.x;
        tw.y = c.y;
        tw.xScale = 1;
        tw.yScale = 1;
        tw.rotation = 0;
        tw.alpha = 1;
        if (def.sound)
            if (Audio* audio = Audio::current()) audio->play(def.sound);
    } else {
        // A character that is already hidden has nothing to animate but must still be counted, or
        // the run would never complete.
        if (!n.isVisible) {
            charArrived(runId);
            return;
        }
        if (s.x) tw.x = c.x + *s.x;
        if (s.y) tw.y = c.y + *s.y;
        if (s.xScale) tw.xScale = *s.xScale;
        if (s.yScale) tw.yScale = *s.yScale;
        if (s.rotation) tw.rotation = *s.rotation;
        if (s.alpha) tw.alpha = *s.alpha;
    }
    if (def.onChar) def.onChar(index + 1);
    if (!m_anim || m_anim->run != runId) return;  // the callback may have restarted us
    std::weak_ptr<DisplayObject> self = weak_from_this();
    tw.onComplete = [self, runId] {
        if (auto t = std::static_pointer_cast<BitmapText>(self.lock())) t->charArrived(runId);
    };
    m_anim->tweens.push_back(rt().transitions().to(c.node, std::move(tw)));
}

void BitmapText::charArrived(uint64_t runId) {
    if (!m_anim || m_anim->run != runId) return;
    if (--m_anim->pending > 0) return;
    // The definition is moved out before the run is cleared, so the completion can start another
    // animation without destroying the data still needed here.
    CharAnimation def = std::move(m_anim->def);
    const bool in = m_anim->in;
    m_anim.reset();
    auto keep = shared_from_this();  // the completion may drop the last outside reference
    if (def.onComplete) def.onComplete();
    if (def.removeWhenDone) {
        destroy();
        return;
    }
    // Removal takes precedence over looping, and a loop gives way to an animation started by the
    // completion. A looping exit first returns to the rest pose, so it has somewhere to leave
    // from.
    if (def.loop && isAlive() && !m_anim) {
        if (!in)
            for (auto& c : m_chars) rest(c);
        run(std::move(def), in);
    }
}

void BitmapText::wobble(WobbleDef w) {
    cancelWobble();
    if (!isAlive()) return;
    m_wobble = Wobbling{};
    m_wobble->def = std::move(w);
    m_wobble->run = ++m_runs;
    // An empty text counts as one, for the single tween below that only waits out the duration on
    // the text itself.
    m_wobble->pending = std::max(charCount(), 1);
    const uint64_t runId = m_wobble->run;
    const WobbleDef& def = m_wobble->def;
    std::weak_ptr<DisplayObject> self = weak_from_this();
    // Every character's tween gets a copy of this callback, and only the last to finish passes the
    // pending check and ends the wobble.
    auto done = [self, runId] {
        auto t = std::static_pointer_cast<BitmapText>(self.lock());
        if (!t || !t->m_wobble || t->m_wobble->run != runId || --t->m_wobble->pending > 0) return;
        WobbleDef d = std::move(t->m_wobble->def);
        t->m_wobble.reset();
        for (auto& c : t->m_chars) t->rest(c);
        if (d.onComplete) d.onComplete();
        if (d.removeWhenDone) t->destroy();
    };
    if (charCount() == 0) {
        TweenDef tw;
        tw.time = def.duration;
        tw.onComplete = done;
        m_wobble->tweens.push_back(rt().transitions().to(shared_from_this(), std::move(tw)));
        return;
    }
    for (const Char& c : m_chars) {
        // Each character swings on its own phases, so the jitter never looks like one motion.
        const float p0 = float(random().unit()) * 2 * kPi, p1 = float(random().unit()) * 2 * kPi,
                    p2 = float(random().unit()) * 2 * kPi;
        std::weak_ptr<DisplayObject> node = c.node;
        const float cx = c.x, cy = c.y, duration = float(def.duration);
        // The default 90 degrees per 100 ms gives about 0.0157 radians per ms, or two and a half
        // turns over 1000 ms.
        const float speed = float(def.frequency) / 100.f * kPi / 180.f;  // radians per ms
        const WobbleDef d = def;
        TweenDef tw;
        tw.time = def.duration;
        // Writes absolute values around the rest pose, so it overrides an entrance or exit moving
        // the same properties; alpha and visibility are left alone. The envelope is 0 at both ends
        // and 1 at half time, where a rotation of 15 can reach its full 15 degrees.
        tw.onUpdate = [node, cx, cy, duration, speed, p0, p1, p2, d](float progress) {
            auto n = node.lock();
            if (!n) return;
            const float t = progress * duration;
            const float env = std::sin(kPi * progress);  // grows from and settles to the rest pose
            const float a = speed * t;
            n->rotation = d.rotation * env * std::sin(a + p0);
            n->xScale = 1 + d.xScale * env * std::sin(a * 1.3f + p1);
            n->yScale = 1 + d.yScale * env * std::sin(a * 1.3f + p1 + 0.5f);
            n->x = cx + d.x * env * std::sin(a * 0.9f + p2);
            n->y = cy + d.y * env * std::cos(a * 1.1f + p0);
        };
        tw.onComplete = done;
        m_wobble->tweens.push_back(rt().transitions().to(c.node, std::move(tw)));
    }
}

void BitmapText::destroy() {
    cancelAnim();
    // Cancels the wobble directly, since returning the characters to rest is pointless just before
    // removal.
    if (m_wobble) {
        for (auto t : m_wobble->tweens) rt().transitions().cancel(t);
        m_wobble.reset();
    }
    m_lastIn.reset();
    removeSelf();
}

}  // namespace pf
