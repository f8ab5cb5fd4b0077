/*
 * Draws one offer number at random and, after a short pause, builds a modal popup that sells it.
 * The number is the single key to everything: it makes the product key, finds the two text lines
 * and looks up the price. The object holds the popup and its buttons by weak reference, so their
 * life follows the display tree, and the queries check that the box is still alive before
 * answering. The buy and cancel buttons and the back key all leave through the same closing step,
 * which clears the whole state at once.
 */
#include "economy/specialOffers.h"

#include <algorithm>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "core/music.h"
#include "economy/gameStore.h"
#include "platform/Analytics.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "ui/focus.h"
#include "ui/utils.h"

SpecialOffers specialOffers;

namespace {

constexpr float kCentreX = pf::kContentWidth / 2;
constexpr float kCentreY = pf::kContentHeight / 2;
constexpr float kMinWidth = 640;
constexpr float kMargin = 120;  // added to the widest line and to the contents' height
constexpr float kLineGap = 10;
constexpr float kPriceGap = 60;
constexpr float kButtonGap = 12;
constexpr float kStartScale = 0.5f;
constexpr float kBounce = 0.2f;
constexpr double kBounceMs = 450;  // 1.2, 0.8, 1: 150 ms each
// Every text of the offer is embossed in this dark green.
constexpr pf::Color kTextColour{0.09f, 0.157f, 0.043f, 1};

// The link between an offer number and the store: offer 3 is product "combo3". The purchase, the
// price lookup and the dump all build the key here.
std::string productKey(int n) {
    return "combo" + std::to_string(n);
}

// The two lines that describe offer n; empty texts when the table has no entry for it.
std::pair<std::string, std::string> offerLines(int n) {
    // The table counts from 0 and offers from 1. The n < 1 test comes before the size_t cast,
    // which would turn a negative number into a huge one. An entry of the wrong shape gives empty
    // texts rather than an exception.
    const pf::Json all = i10l.getValue("buySpecialOfferText");
    if (!all.is_array() || n < 1 || size_t(n) > all.size()) return {};
    const pf::Json& pair = all[size_t(n - 1)];
    auto line = [&](size_t i) {
        return pair.is_array() && i < pair.size() && pair[i].is_string() ? pair[i].get<std::string>() : std::string();
    };
    return {line(0), line(1)};
}

// Looks up without inserting, so asking for an unknown product leaves the store's table as it was
// and gives an empty price.
std::string priceOf(int n) {
    auto it = gameStore.inAppProducts.find(productKey(n));
    return it == gameStore.inAppProducts.end() ? std::string() : it->second.localizedPrice;
}

std::shared_ptr<pf::Text> line(const std::string& text, float size, pf::Group* parent) {
    pf::TextDef d;
    d.text = text;
    d.font = consts.fontName;
    d.fontSize = size;
    d.color = kTextColour;
    d.embossed = true;
    d.parent = parent;
    return pf::newText(d);
}

}  // namespace

// The result tells whether an offer was picked, not whether it is on screen: it is also true
// without a runtime, when no timer can be started.
bool SpecialOffers::show() {
    const std::vector<int>& list = consts.showSpecialOfferList;
    if (list.empty()) return false;
    // The draw is 1-based and includes both ends: with three entries it gives 1 to 3, which
    // becomes index 0 to 2. A number listed twice is twice as likely.
    const int n = list[size_t(pf::random().range(1, int(list.size())) - 1)];
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt) return true;
    // A second call within the pause replaces the first offer instead of queueing another popup
    // behind it.
    rt->timers().cancel(m_pending);
    m_pending = rt->timers().performWithDelay(kShowDelayMs, [this, n] {
        // The timer has fired, so its id is dropped before anything else can try to cancel it.
        m_pending = {};
        showPopup(n);
    });
    return true;
}

void SpecialOffers::showPopup(int n) {
    // One offer at a time: a second one replaces the first.
    closePopup();
    const std::string key = productKey(n);
    // A number the remote list made up sells nothing the store knows: show nothing.
    if (!gameStore.inAppProducts.count(key)) return;

    auto box = pf::newGroup();
    box->name = "specialOffer";
    auto catcher = pf::newRect(kCentreX, kCentreY, float(AppState.screenW), float(AppState.screenH), box.get());
    // Invisible but still hit-testable: the screen-wide rectangle takes the touches that miss the
    // dialog, and its listener returns true so that they go no further.
    catcher->isVisible = false;
    catcher->isHitTestable = true;
    catcher->setTouchListener([](const pf::TouchEvent&) { return true; });
    auto dialog = pf::newGroup(box.get());

    const auto [first, second] = offerLines(n);
    const float big = float(consts.headerFontSize), normal = float(consts.messageTitleFontSize);
    float b = 0;  // the running bottom of the contents
    auto place = [&](const std::shared_ptr<pf::DisplayObject>& o, float gap) {
        o->y = b + gap + o->height() / 2;
        b = o->y + o->height() / 2;
    };
    auto title = line(i10l.getString("buySpecialOfferTitle"), big, dialog.get());
    place(title, 0);
    place(line(first, normal, dialog.get()), kLineGap);
    place(line(i10l.getString("plus"), normal, dialog.get()), kLineGap);
    place(line(second, normal, dialog.get()), kLineGap);
    place(line(i10l.format("specialOfferPrice", {priceOf(n)}), normal, dialog.get()), kPriceGap);

    auto buy = ui::newDefaultButton("buyOKText", [this, n] {
        closePopup();
        gameStore.purchase(productKey(n), {}, {});
    });
    dialog->insert(buy);
    place(buy, kPriceGap / 2);
    auto cancel = ui::newDefaultButton("buyCancelText", [this] { closePopup(); });
    dialog->insert(cancel);
    place(cancel, kButtonGap);

    // The title decides the width: one 500 wide stays at the minimum of 640, one 600 wide gives
    // 720.
    const float width = std::max(kMinWidth, title->width() + kMargin);
    auto bg = assetLoader.NewImageRect("popup", 1, width, b + kMargin);
    // Centred on the contents, with half of kMargin to spare above and below. It is inserted
    // before the shift that follows, which brings it to y 0 along with the rest.
    bg->y = b / 2;
    dialog->insertAt(1, bg);
    // The dialog's origin is the centre of its contents, so it scales about it.
    for (const auto& child : dialog->children()) child->y -= b / 2;
    dialog->x = kCentreX;
    dialog->y = kCentreY;
    dialog->xScale = dialog->yScale = kStartScale;

    m_popup = box;
    ui::holdFocus(box);
    m_buy = buy;
    m_cancel = cancel;
    m_offer = n;
    music.playEventSound("popup");
    utils::scaleTransition(dialog, pf::TweenDef{}, 1, kBounce, nullptr, {}, kBounceMs);
    pf::services().analytics().logEvent(consts.analyticsEvents.purchaseLoad);

    // The back key cancels the offer rather than reaching the scene beneath (once per runtime).
    pf::Runtime* rt = pf::Runtime::current();
    // The stage stands for the runtime: a new runtime has another stage and needs its own
    // listener. The listener stays after the popup closes, so onKey must let keys pass when no
    // offer is up.
    if (rt && m_keysOn.lock() != rt->stagePtr()) {
        m_keysOn = rt->stagePtr();
        rt->addKeyListener([this](const pf::KeyEvent& e) { return onKey(e); });
    }
}

// Both phases of the back key are consumed while the offer is up, but it closes on the release.
// Closing on the press would let the release through to the scene beneath.
bool SpecialOffers::onKey(const pf::KeyEvent& e) {
    if (e.keyName != "back" || !popup()) return false;
    if (e.phase == pf::KeyPhase::Up) closePopup();
    return true;
}

// Also called with nothing open, by reset and before each new popup; then it just clears the
// members.
void SpecialOffers::closePopup() {
    if (auto box = m_popup.lock()) box->removeSelf();
    m_popup.reset();
    m_buy.reset();
    m_cancel.reset();
    m_offer.reset();
}

// Asks popup() first, because the box can be removed with its stage while m_offer still holds the
// number.
std::optional<int> SpecialOffers::openOffer() const {
    return popup() ? m_offer : std::nullopt;
}

// A removed box may still be held by someone else, so a successful lock is not enough; isAlive
// decides.
pf::GroupPtr SpecialOffers::popup() const {
    auto box = m_popup.lock();
    return box && box->isAlive() ? box : nullptr;
}

pf::Json SpecialOffers::dumpState() const {
    const std::optional<int> n = openOffer();
    if (!n) return nullptr;
    pf::Json j{{"offer", *n}, {"product", productKey(*n)}, {"price", priceOf(*n)}};
    // The centre of a button in content coordinates, where a tap would hit it, or null for a
    // button that is gone.
    auto at = [](const ButtonPtr& b) {
        if (!b) return pf::Json();
        const pf::Bounds r = b->contentBounds();
        return pf::Json{{"x", (r.xMin + r.xMax) / 2}, {"y", (r.yMin + r.yMax) / 2}};
    };
    j["buy"] = at(buyButton());
    j["cancel"] = at(cancelButton());
    return j;
}

void SpecialOffers::reset() {
    if (pf::Runtime* rt = pf::Runtime::current()) rt->timers().cancel(m_pending);
    m_pending = {};
    closePopup();
}
