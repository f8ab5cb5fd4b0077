/*
 * Records running tweens and timers in a GameScene, and builds canned animations, wrapped text,
 * page backgrounds, store links and the support mail on top of the platform layer. An animation is
 * a chain of legs: startLeg starts a tween and records it under the object's id, and its
 * completion drops that record before it starts the next leg. The callbacks hold the object weakly
 * but the scene as a plain pointer, so a scene must stop its tracked work before it goes away.
 * Links and mails are composed at the call and opened from a timer a moment later.
 */
#include "ui/utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "platform/Links.h"
#include "platform/Runtime.h"
#include "platform/Services.h"

namespace utils {

namespace {

// Removes every entry equal to the handle and keeps the order of the rest; a handle that is not in
// the list changes nothing.
template <class List, class Handle>
void eraseHandle(List& list, Handle h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

// The extra properties of a first leg merged under the leg's own targets.
pf::TweenDef withExtra(const pf::TweenDef& extra, double time) {
    // Copied field by field, so a property that is not listed here is ignored when a caller puts
    // it in `extra`.
    pf::TweenDef d;
    d.time = time;
    d.x = extra.x;
    d.y = extra.y;
    d.xScale = extra.xScale;
    d.yScale = extra.yScale;
    d.rotation = extra.rotation;
    d.alpha = extra.alpha;
    d.width = extra.width;
    d.height = extra.height;
    return d;
}

// Starts one leg of a canned animation, tracked under the object; `next` runs when it ends.
void startLeg(const pf::DisplayPtr& object, GameScene* scene, pf::TweenDef def, std::function<void()> next) {
    std::weak_ptr<pf::DisplayObject> weak = object;
    // The record must go before `next` runs: `next` usually starts another leg under the same
    // object id, and clearing afterwards would drop the new leg's handle instead. When the object
    // is gone the chain ends here, without a further leg.
    def.onComplete = [weak, scene, next = std::move(next)] {
        auto obj = weak.lock();
        if (!obj) return;
        transitionCompleted(scene, obj.get());
        if (next) next();
    };
    trackTransition(scene, object.get(), pf::rt().transitions().to(object, std::move(def)));
}

}  // namespace

// A zero handle is ignored. An object has one current handle, which a later call replaces, while
// the list also keeps the earlier ones; a null object puts the handle in the list alone.
void trackTransition(GameScene* scene, pf::DisplayObject* object, pf::TweenId handle) {
    if (!scene || !handle) return;
    if (object) scene->currTransition[object->id()] = handle;
    scene->transitions.push_back(handle);
}

// Finds the handle through the object's id and clears both records. This is bookkeeping only: the
// tween itself is not cancelled, and an object without a record is left as it is.
void transitionCompleted(GameScene* scene, pf::DisplayObject* object) {
    if (!scene || !object) return;
    auto it = scene->currTransition.find(object->id());
    if (it == scene->currTransition.end()) return;
    eraseHandle(scene->transitions, it->second);
    scene->currTransition.erase(it);
}

// Takes the handle from the list but leaves the object's entry in currTransition, which the next
// trackTransition for that object overwrites.
void untrackTransition(GameScene* scene, pf::TweenId handle) {
    if (scene) eraseHandle(scene->transitions, handle);
}

void trackTimer(GameScene* scene, pf::DisplayObject* object, pf::TimerId handle) {
    if (!scene || !handle) return;
    if (object) scene->currTimer[object->id()] = handle;
    scene->timers.push_back(handle);
}

void untrackTimer(GameScene* scene, pf::TimerId handle) {
    if (scene) eraseHandle(scene->timers, handle);
}

// The timer twin of transitionCompleted: it relies on trackTimer having been given the same
// object, since the lookup goes by object id.
void timerCompleted(GameScene* scene, pf::DisplayObject* object) {
    if (!scene || !object) return;
    auto it = scene->currTimer.find(object->id());
    if (it == scene->currTimer.end()) return;
    eraseHandle(scene->timers, it->second);
    scene->currTimer.erase(it);
}

void stopTransitionsAndTimers(GameScene* scene) {
    if (scene) scene->stopTracked();
}

// The legs are built last to first, because each lambda carries a copy of the one that follows it.
// With target 1, bounce 0.1 and 450 ms the scale goes to 1.1, 0.9 and 1, in 150 ms each.
// onComplete is skipped when the object no longer exists.
void scaleTransition(const pf::DisplayPtr& object, const pf::TweenDef& extra, float target, float bounce,
                     GameScene* scene, ObjectDone onComplete, double totalMs) {
    if (!object) return;
    transitionCompleted(scene, object.get());
    const double leg = totalMs / 3;
    std::weak_ptr<pf::DisplayObject> weak = object;
    auto leg3 = [weak, scene, target, leg, onComplete] {
        auto obj = weak.lock();
        if (!obj) return;
        pf::TweenDef d;
        d.time = leg;
        d.xScale = d.yScale = target;
        startLeg(obj, scene, d, [weak, onComplete] {
            if (auto o = weak.lock(); o && onComplete) onComplete(o.get());
        });
    };
    auto leg2 = [weak, scene, target, bounce, leg, leg3] {
        auto obj = weak.lock();
        if (!obj) return;
        pf::TweenDef d;
        d.time = leg;
        d.xScale = d.yScale = target - bounce;
        startLeg(obj, scene, d, leg3);
    };
    pf::TweenDef d = withExtra(extra, leg);
    // Set after withExtra, so a scale given in `extra` gives way to the swing's own.
    d.xScale = d.yScale = target + bounce;
    startLeg(object, scene, d, leg2);
}

// Only the first leg follows totalMs; the other two take 150 ms each. With tx = 100, dx = 10 and
// 450 ms, x goes to 110 in 150 ms, to 90, then to 100. A null object returns before the sound is
// played.
void moveTransition(const pf::DisplayPtr& object, const pf::TweenDef& extra, float tx, float ty, float dx, float dy,
                    GameScene* scene, ObjectDone onComplete, const std::string& sound, double totalMs) {
    if (!object) return;
    transitionCompleted(scene, object.get());
    constexpr double kLeg = 150;
    std::weak_ptr<pf::DisplayObject> weak = object;
    auto leg3 = [weak, scene, tx, ty, onComplete] {
        auto obj = weak.lock();
        if (!obj) return;
        pf::TweenDef d;
        d.time = kLeg;
        d.x = tx;
        d.y = ty;
        startLeg(obj, scene, d, [weak, onComplete] {
            if (auto o = weak.lock(); o && onComplete) onComplete(o.get());
        });
    };
    auto leg2 = [weak, scene, tx, ty, dx, dy, leg3] {
        auto obj = weak.lock();
        if (!obj) return;
        pf::TweenDef d;
        d.time = kLeg;
        d.x = tx - dx;
        d.y = ty - dy;
        startLeg(obj, scene, d, leg3);
    };
    music.playEventSound(sound);
    // 450 ms leaves 150 for the first leg; 300 ms or less leaves nothing, and the swing then
    // starts from its first point without a tween.
    const double first = totalMs - 2 * kLeg;
    pf::TweenDef d = withExtra(extra, first);
    d.x = tx + dx;
    d.y = ty + dy;
    if (first > 0) {
        startLeg(object, scene, d, leg2);
        return;
    }
    // The first leg has no time: the object stands at the swing point at once.
    if (d.x) object->x = *d.x;
    if (d.y) object->y = *d.y;
    if (d.xScale) object->xScale = *d.xScale;
    if (d.yScale) object->yScale = *d.yScale;
    if (d.rotation) object->rotation = *d.rotation;
    if (d.alpha) object->alpha = *d.alpha;
    // setSize takes both sides, so a side missing from `extra` keeps its present value.
    if (d.width || d.height)
        object->setSize(d.width.value_or(object->width()), d.height.value_or(object->height()));
    // Called directly, since no tween exists whose completion could start the second leg.
    leg2();
}

void scaleButton(const pf::DisplayPtr& object, GameScene* scene, float smallest, double legMs) {
    if (!object || !object->isAlive()) return;
    pf::TweenDef d;
    d.time = legMs;
    // The present xScale tells whose turn it is, so no extra state is kept. From (1, 1) the scales
    // go to (0.95, 1), then (1, 0.95), then (0.95, 1) again. This needs an object whose resting
    // scale is 1; another scale is first drawn towards these values.
    if (object->xScale == 1) {
        d.xScale = smallest;
        d.yScale = 1;
    } else {
        d.xScale = 1;
        d.yScale = smallest;
    }
    std::weak_ptr<pf::DisplayObject> weak = object;
    // Each round starts from the completion of the last, so the calls do not nest; the loop ends
    // when the object is gone or no longer alive.
    startLeg(object, scene, d, [weak, scene, smallest, legMs] {
        if (auto obj = weak.lock()) scaleButton(obj, scene, smallest, legMs);
    });
}

double pointDistance(double x1, double y1, double x2, double y2) {
    return std::hypot(x2 - x1, y2 - y1);
}

double pointAngle(double x1, double y1, double x2, double y2) {
    const double a = std::atan2(y2 - y1, x2 - x1);
    // atan2 measures clockwise here because y points down, so the sign is turned. Straight up
    // gives -90 degrees and becomes 90; straight down gives 90 and becomes 270; right gives 0 and
    // becomes 360, as do two equal points.
    const double r = a < 0 ? -a : 2 * std::numbers::pi - a;
    return r * 180 / std::numbers::pi;
}

pf::Vec2 forcesByAngle(double force, double angle) {
    // Negated because y points down: force 10 at angle 90 gives about (0, -10), which is upwards.
    const double r = -angle * std::numbers::pi / 180;
    return {float(std::cos(r) * force), float(std::sin(r) * force)};
}

namespace {

// The newline is left out because wrapLines has already split the text at it.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Greedy wrapping: a word joins the line while the span from the line's start to the word's end,
// blanks included, fits the limit. "aa bb cc" at limit 5 gives "aa bb" and "cc", since "bb" ends
// at exactly 5. An empty paragraph gives one empty line.
void wrapParagraph(const std::string& p, int limit, std::vector<std::string>& out) {
    std::string line;
    size_t lineStart = 0;  // index in p where the current line starts
    bool hasWord = false;
    size_t i = 0;
    while (i < p.size()) {
        const size_t blankStart = i;
        while (i < p.size() && isBlank(p[i])) ++i;
        const size_t wordStart = i;
        while (i < p.size() && !isBlank(p[i])) ++i;
        if (wordStart == i) {  // trailing blanks stay on the line
            line.append(p, blankStart, i - blankStart);
            break;
        }
        // hasWord lets the first word stay whatever its length, so no empty line comes before it;
        // a word longer than the limit is never split. The blanks at a break are dropped, and a
        // negative limit counts as 0, which puts each word on its own line.
        if (hasWord && i - lineStart > size_t(std::max(limit, 0))) {
            out.push_back(line);
            line.clear();
            lineStart = wordStart;
        } else {
            line.append(p, blankStart, wordStart - blankStart);
        }
        line.append(p, wordStart, i - wordStart);
        hasWord = true;
    }
    out.push_back(line);
}

}  // namespace

// A final newline yields one more empty line: "a\n" gives "", "a", "". An empty text gives two
// empty lines.
std::vector<std::string> wrapLines(const std::string& text, int lineLength) {
    std::vector<std::string> lines{""};
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        wrapParagraph(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start), lineLength, lines);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

pf::GroupPtr wrappedText(const std::string& text, int lineLength, float fontSize, const std::string& font,
                         pf::Color color) {
    auto group = pf::newGroup();
    const auto lines = wrapLines(text, lineLength);
    for (size_t k = 0; k < lines.size(); ++k) {
        pf::TextDef def;
        def.text = lines[k];
        def.font = font;
        def.fontSize = fontSize;
        // The alpha of `color` is not used: the lines are opaque.
        def.color = {color.r, color.g, color.b, 1};
        def.parent = group.get();
        auto t = pf::newText(def);
        t->anchorX = 0;
        t->x = 0;
        // Rounding the whole product, not the step, keeps the error from adding up: at size 12 the
        // lines stand at 0, 15, 31 and 46.
        t->y = std::floor(1.3 * double(fontSize) * double(k));
    }
    return group;
}

std::shared_ptr<pf::BitmapText> createFontText(const std::string& text, float x, float y, float wrapWidth,
                                               const std::string& font, pf::Group* group, GameScene* scene) {
    pf::BitmapTextDef def;
    def.text = text;
    def.font = font;
    def.x = x;
    def.y = y;
    def.wrapWidth = wrapWidth;
    def.charSpacing = -5;
    def.lineSpacing = -4;
    def.dropShadow = true;
    def.parent = group;
    auto t = pf::newBitmapText(def);
    if (scene) scene->fontTexts.push_back(t);
    return t;
}

// Folder and name are joined without a separator, so the folder must bring its own closing slash.
// Two dots in a row anywhere in the path give nothing, even inside a file name.
std::optional<pf::Json> readFileContent(const std::string& name, const std::string& folder) {
    const std::string rel = folder + name;
    // Only files shipped in the resource folder: no way out of it.
    if (rel.empty() || rel[0] == '/' || rel.find("..") != std::string::npos) return std::nullopt;
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt) return std::nullopt;
    return pf::Storage::readJson(rt->storage().path(rel, pf::Folder::Resource));
}

std::shared_ptr<pf::Image> createBG(pf::Group* group, bool overlay, std::optional<pf::Color> color) {
    auto bg = assetLoader.NewImage("bg");
    const auto& fill = consts.bgFillColor;
    bg->setFillColor(color.value_or(pf::Color{float(fill[0]), float(fill[1]), float(fill[2]), 1}));
    bg->x = pf::kContentWidth / 2;
    bg->y = pf::kContentHeight / 2;
    // The picture is larger than the visible area of every device's screen, but a window may
    // have any shape (square, tall, very wide): there it grows, keeping its proportions, until
    // it covers the whole visible area, which is centred on the content as the picture is.
    const float cover = std::max({1.f, float(AppState.maxContentX - AppState.sceneX) / std::max(bg->width(), 1.f),
                                  float(AppState.maxContentY - AppState.sceneY) / std::max(bg->height(), 1.f)});
    // The factor is at least 1, so the picture is never shrunk: a picture 400 wide in a visible
    // area 600 wide grows by 1.5, or more when the height needs it.
    bg->xScale = bg->yScale = cover;
    // Inserted before the overlay is created, so that the overlay lies above the picture it
    // darkens or tints.
    if (group) group->insert(bg);
    if (overlay) {
        const auto o = consts.getTransparentOverlayColor();
        auto rect = pf::newRect(pf::kContentWidth / 2, pf::kContentHeight / 2,
                                float(AppState.maxContentX - AppState.sceneX),
                                float(AppState.maxContentY - AppState.sceneY), group);
        rect->setFillColor(float(o[0]), float(o[1]), float(o[2]), float(o[3]));
        rect->blendMode = pf::BlendMode::Multiply;
    }
    return bg;
}

}  // namespace utils

namespace utils {

namespace {

bool onAppleSeven() {
    // Just the first character is compared: "7.1" passes, "8.0" and an empty version do not.
    return !consts.platformversion.empty() && consts.platformversion[0] == '7';
}

std::string appleAppLink(const std::string& id) {
    return "itms-apps://" + consts.appleStoreHost + "/app/id" + pf::percentEncode(id);
}

std::string amazonLink(const std::string& id) {
    return "http://" + consts.amazonStoreHost + "/gp/mas/dl/android?p=" + pf::percentEncode(id);
}

std::string marketLink(const std::string& id) {
    return "market://details?id=" + pf::percentEncode(id);
}

// Links leave the app 1 ms later, never inside the input event that asked for them.
void later(std::function<void()> fn) {
    // Without a current runtime the call is dropped. The timer is not tracked in a scene, so
    // stopping a scene does not cancel it.
    if (pf::Runtime* rt = pf::Runtime::current()) rt->timers().performWithDelay(1, std::move(fn));
}

}  // namespace

std::string getStoreURL(const StoreRef& ref) {
    // Apple is tested first, then Amazon; any other platform gets the market link. rateUsURL
    // chooses in the same order, with this game's own id.
    if (consts.isApple) {
        if (onAppleSeven()) return appleAppLink(ref.ios);
        return "itms-apps://" + consts.appleStoreHost + "/WebObjects/MZStore.woa/wa/viewSoftware?id=" +
               pf::percentEncode(ref.ios);
    }
    if (consts.isAmazon) return amazonLink(ref.android);
    return marketLink(ref.android);
}

std::string rateUsURL() {
    const std::string id = consts.getGameId();
    if (consts.isApple) {
        if (onAppleSeven()) return appleAppLink(id);
        return "itms-apps://" + consts.appleStoreHost + "/WebObjects/MZStore.woa" +
               "/wa/viewContentsUserReviews?type=Purple+Software&id=" + pf::percentEncode(id);
    }
    if (consts.isAmazon) return amazonLink(id);
    return marketLink(id);
}

void openRateUsURL() {
    // The link is built now and carried by value, so the timer needs nothing from the caller.
    later([url = rateUsURL()] { pf::services().links().openUrl(url); });
}

pf::MailDef supportMail() {
    pf::MailDef m;
    if (!consts.supportMail.empty()) m.to.push_back(consts.supportMail);
    m.subject = i10l.getString("MailTitle") + i10l.getString("gameName");
    std::string body = "<html><body><div>" + i10l.getString("problemDesc") + "</div><br/><br/><br/><br/>";
    // The first item is an i10l key for the label, the second its value; the mail shows the rows
    // in this order, so a new row also needs its text in i10l.
    const std::pair<const char*, std::string> rows[] = {
        {"AppVersion", consts.gameVersion},
        {"userLocale", consts.localeID},
        {"userOperatingSystem", consts.platformName},
        {"userDevice", consts.deviceModel},
        {"userDeviceDesc", consts.deviceModelSpecific},
    };
    for (const auto& [label, value] : rows) body += "<div>" + i10l.getString(label) + value + "</div>";
    body += "</body></html>";
    m.body = body;
    m.isBodyHtml = true;
    return m;
}

void openMail() {
    later([mail = supportMail()] { pf::services().links().openMail(mail); });
}

pf::CharState charStateOf(const std::vector<TextAnimPreset>& table, int n) {
    pf::CharState s;
    // Entry 1 is table[0]; 0, a negative number or one past the size gives the default state. For
    // a valid entry, properties it leaves unset keep their defaults too, while time and easing are
    // always taken from it.
    if (n < 1 || n > int(table.size())) return s;
    const TextAnimPreset& p = table[size_t(n - 1)];
    if (p.xScale) s.xScale = float(*p.xScale);
    if (p.yScale) s.yScale = float(*p.yScale);
    if (p.x) s.x = float(*p.x);
    if (p.y) s.y = float(*p.y);
    if (p.alpha) s.alpha = float(*p.alpha);
    if (p.rotation) s.rotation = float(*p.rotation);
    s.time = p.time;
    s.easing = p.easing == TextEasing::InQuad ? pf::Easing::InQuad : pf::Easing::OutQuad;
    return s;
}

}  // namespace utils
