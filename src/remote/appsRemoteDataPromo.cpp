/*
 * Shows one downloaded promotion picture over the whole screen, with a button to its store page
 * and one to close it. show() builds the view into a single shared state; accept() and decline()
 * both go through close(), which fades the view out and then has removeNow() delete the picture
 * file and reset the state. Only one promotion exists at a time, so showing another replaces the
 * current one.
 */
#include "remote/appsRemoteDataPromo.h"

#include <algorithm>
#include <filesystem>

#include "app/AppState.h"
#include "core/consts.h"
#include "platform/Analytics.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "remote/appsRemoteDataReader.h"
#include "ui/focus.h"
#include "ui/ui.h"
#include "ui/utils.h"

namespace promotion {

namespace {

constexpr float kCentreX = pf::kContentWidth / 2;
constexpr float kCentreY = pf::kContentHeight / 2;
constexpr float kGoShift = 100;
constexpr float kCloseInset = 4;
constexpr float kCloseScale = 0.5f;
constexpr double kFadeMs = 300;
constexpr double kLinkDelayMs = 1;

struct State {
    pf::GroupPtr box;
    std::shared_ptr<pf::Image> picture;
    ButtonPtr go, close;
    RemotePromo promo;
    std::string file;
    bool busy = false;
    bool answered = false;
};
State& state() {
    static State s;
    return s;
}

// Takes the view away without a fade. The error_code overload keeps a failed delete from throwing,
// and assigning a fresh State also clears the busy and answered flags.
void removeNow() {
    State& s = state();
    if (s.box) s.box->removeSelf();
    std::error_code ec;
    if (!s.file.empty()) std::filesystem::remove(s.file, ec);
    s = State();
}

// Both answers fade the promotion out and then take it away; a second tap during the fade
// does nothing.
bool close() {
    State& s = state();
    if (!s.box || s.answered) return false;
    s.answered = true;
    pf::TweenDef d;
    d.time = kFadeMs;
    d.alpha = 0;
    std::weak_ptr<pf::Group> weak = s.box;
    d.onComplete = [weak] {
        // If show() has put up another promotion during the fade, the boxes differ and the new one
        // is left alone.
        if (weak.lock() == state().box) removeNow();
    };
    pf::rt().transitions().to(s.box, d);
    return true;
}

}  // namespace

bool show(const RemotePromo& promo, const std::string& file) {
    // Loaded before anything is removed: a file that gives no picture is deleted and false
    // returned, while a promotion already on screen stays.
    pf::SheetPtr sheet = pf::rt().loadPictureFile(file);
    if (!sheet) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return false;
    }
    // Has to come before the state is filled, since it resets every field, busy included.
    removeNow();
    State& s = state();
    s.promo = promo;
    s.file = file;
    s.busy = true;

    s.box = pf::newGroup();
    s.box->name = "promotion";
    const float W = float(AppState.screenW), H = float(AppState.screenH);
    auto shade = pf::newRect(kCentreX, kCentreY, W, H, s.box.get());
    const auto o = consts.getTransparentOverlayColor();
    shade->setFillColor(float(o[0]), float(o[1]), float(o[2]), float(o[3]));
    shade->blendMode = pf::BlendMode::Multiply;
    shade->setTouchListener([](const pf::TouchEvent&) { return true; });
    ui::holdFocus(s.box);

    // As large as fits the visible area, which may enlarge a small picture.
    const float pw = sheet->sheetWidth, ph = sheet->sheetHeight;
    // The smaller ratio keeps the whole picture visible: 640 x 640 on a 320 x 480 screen gives
    // min(0.5, 0.75) = 0.5, so it is drawn 320 x 320.
    const float scale = std::min(W / pw, H / ph);
    s.picture = pf::newImage(sheet, 1, pw, ph, s.box.get());
    s.picture->xScale = s.picture->yScale = scale;
    s.picture->x = kCentreX;
    s.picture->y = kCentreY;

    s.go = ui::newDefaultButton("promoGo", [] { accept(); });
    s.box->insert(s.go);
    s.go->x = kCentreX;
    s.go->y = kCentreY + kGoShift;

    s.close = ui::newRoundImageButton("erase", [] { decline(); }, kCloseScale);
    s.box->insert(s.close);
    // The scaled picture's top left corner, worked back from its centre: 640 wide at 0.5 starts
    // 160 left of kCentreX. The close button sits just inside it.
    const float left = kCentreX - pw * scale / 2, top = kCentreY - ph * scale / 2;
    s.close->x = left + kCloseInset + s.close->width() / 2;
    s.close->y = top + kCloseInset + s.close->height() / 2;
    return true;
}

pf::GroupPtr view() { return state().box; }

void accept() {
    // The store ids are taken from the state first, and the address is computed when the timer is
    // set, so the delayed call does not depend on a state that removeNow() may have cleared.
    const utils::StoreRef ref{state().promo.ios, state().promo.android};
    if (!close()) return;
    pf::services().analytics().logEvent(consts.analyticsEvents.promoAccept);
    // Leaving the app starts outside the touch that asked for it.
    pf::rt().timers().performWithDelay(kLinkDelayMs, [url = utils::getStoreURL(ref)] {
        pf::services().links().openUrl(url);
    });
}

void decline() {
    // close() is false with nothing shown or an answer already given, so a promotion logs at most
    // one answer.
    if (!close()) return;
    pf::services().analytics().logEvent(consts.analyticsEvents.promoDecline);
}

bool busy() { return state().busy; }
void setBusy(bool b) { state().busy = b; }

// Null when no promotion is up. During the fade it still describes the view, with "closing" true;
// the picture's size is multiplied by its scale to give the size as drawn.
pf::Json dumpState() {
    const State& s = state();
    if (!s.box) return nullptr;
    auto at = [](const pf::DisplayPtr& d) { return d ? pf::Json{{"x", d->x}, {"y", d->y}} : pf::Json(); };
    pf::Json j;
    j["id"] = s.promo.id;
    j["ios"] = s.promo.ios;
    j["android"] = s.promo.android;
    j["im"] = s.promo.im;
    j["closing"] = s.answered;
    j["picture"] = s.picture ? pf::Json{{"x", s.picture->x},
                                        {"y", s.picture->y},
                                        {"width", s.picture->width() * s.picture->xScale},
                                        {"height", s.picture->height() * s.picture->yScale}}
                             : pf::Json();
    j["tryIt"] = at(s.go);
    j["close"] = at(s.close);
    return j;
}

// Drops the promotion at once, with no fade and no analytics event; harmless when none is shown.
void reset() {
    removeNow();
}

}  // namespace promotion
