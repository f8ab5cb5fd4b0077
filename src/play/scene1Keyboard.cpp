// Keyboard play of the board. Every key ends in the move a finger would make: a held candy and
// an arrow make the swipe towards that neighbour (trySwap, with its shake when the swap is
// refused), Space or Enter make the tap (tapCell), a number presses a booster button as a tap
// on it would. Only the cursor itself is the keyboard's own.
#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "core/assetLoader.h"
#include "core/consts.h"
#include "platform/Runtime.h"
#include "play/scene1.h"

namespace {

// The touch id of presses made from the keyboard; the mouse is 0 and fingers count from 1.
constexpr int64_t kKeyboardTouch = -2;
constexpr float kBadgeInset = 10;
constexpr float kBadgeFontSize = 22;

// A tap on `target` at its centre, through its own touch listener: its sound, its pressed look
// and its callback are those of a finger.
void tapLikeAFinger(pf::DisplayObject& target) {
    const pf::Bounds b = target.contentBounds();
    pf::TouchEvent e;
    e.id = kKeyboardTouch;
    e.x = e.xStart = b.xMin + b.width() / 2;
    e.y = e.yStart = b.yMin + b.height() / 2;
    e.time = pf::rt().now();
    e.target = &target;
    auto keep = target.shared_from_this();
    e.phase = pf::TouchPhase::Began;
    target.dispatchTouch(e);
    e.phase = pf::TouchPhase::Ended;
    target.dispatchTouch(e);
    pf::rt().setFocus(nullptr, kKeyboardTouch);
}

// The booster buttons in the order of their number keys: as they stand on screen, left to
// right and top to bottom.
constexpr Scene1::Booster kBoosterOrder[kBoosterKeys] = {Scene1::Booster::RemoveCandy, Scene1::Booster::AddCandy,
                                                         Scene1::Booster::MoreTime, Scene1::Booster::MoreMoves};

}  // namespace

void Scene1::makeKeyboardCursor() {
    keyCursor.build(*this, layer("fg"), offX);
    cursor = BoardCursor{};
    boosterKeyBadges.clear();
    if (!buttons) return;
    for (int n = 1; n <= kBoosterKeys; ++n) {
        const ButtonPtr& b = boosterButtons[kBoosterOrder[n - 1]];
        if (!b) continue;
        auto badge = pf::newGroup(buttons.get());
        badge->name = "keyBadge" + std::to_string(n);
        badge->isVisible = false;
        badge->insert(assetLoader.NewImage("keyBadge"));
        pf::TextDef td;
        td.text = std::to_string(n);
        td.font = consts.fontName;
        td.fontSize = kBadgeFontSize;
        const Rgba& c = consts.titleColor;
        td.color = {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
        td.align = pf::TextAlign::Center;
        td.parent = badge.get();
        auto digit = pf::newText(td);
        digit->y = -1;
        // On the button's top-left corner, inside it, so the button's touch area stays its own.
        const float bw = b->width() * b->xScale, bh = b->height() * b->yScale;
        badge->x = b->x - bw / 2 + kBadgeInset + 12;
        badge->y = b->y - bh / 2 + kBadgeInset + 12;
        boosterKeyBadges.push_back(badge);
    }
}

CursorBoard Scene1::cursorBoard() const {
    CursorBoard b;
    b.cols = cols;
    b.rows = rows;
    b.isCell = [this](int c, int r) { return gridCell(c, r) != nullptr; };
    b.hasCandy = [this](int c, int r) {
        const CellView* cell = gridCell(c, r);
        return cell && cell->point;
    };
    b.removeArmed = removeBallAction;
    return b;
}

void Scene1::hideKeyCursor() {
    keyCursor.hide();
    cursor.shown = false;
    cursor.picked = false;
    for (const auto& badge : boosterKeyBadges) badge->isVisible = false;
}

void Scene1::showKeyHints() {
    if (cursor.shown) {
        keyCursor.showAt(geo.cellCentre(cursor.col, cursor.row));
        keyCursor.setPicked(cursor.picked);
    }
    for (size_t i = 0; i < boosterKeyBadges.size(); ++i) {
        const ButtonPtr& b = boosterButtons[kBoosterOrder[i]];
        boosterKeyBadges[i]->isVisible = b && b->isEnabled();
    }
}

bool Scene1::onKeyboard(const pf::KeyEvent& e) {
    // An overlay over the board (the tutorial, the store) hears its own keys.
    if (overlayShowing) return false;
    if (addBallPopupGrp) return addCandyPopupKey(e);
    // Tab and the keys after it belong to the focus ring, which asks for Enter and Space first
    // while it stands on a button.
    const BoardInput in = boardInputOf(e);
    if (in.key == BoardKey::None) return false;
    if (!m_started || levelEnded() || popupLive) return false;
    if (e.phase != pf::KeyPhase::Down) return true;

    const CursorStep s = stepCursor(cursor, in, cursorBoard());
    switch (s.what) {
        case CursorDo::Nothing:
            break;
        case CursorDo::Shown:
        case CursorDo::Moved:
        case CursorDo::Picked:
        case CursorDo::Dropped:
            showKeyHints();
            break;
        case CursorDo::Swap:
            keySwap(s);
            showKeyHints();
            break;
        case CursorDo::Tap:
            keyTap(s);
            showKeyHints();
            break;
        case CursorDo::Booster:
            pressBoosterKey(s.booster);
            break;
    }
    return true;
}

void Scene1::keySwap(const CursorStep& s) {
    CellView* a = gridCell(s.fromCol, s.fromRow);
    if (!a || !a->point) return;
    // A swipe while a move runs is ignored; the candy stays held for when it has settled.
    if (!canStartAction()) {
        cursor.picked = true;
        return;
    }
    std::optional<CellPos> target;
    if (gridCell(s.toCol, s.toRow)) target = CellPos{s.toCol, s.toRow};
    const bool swaps = model->judgeSwap(CellPos{s.fromCol, s.fromRow}, target, 0) == SwapVerdict::Swap;
    actionRunning = true;
    actionTriggered = true;
    // The finger's swipe ends on the neighbour's centre (or where it would be, off the board).
    const pf::Vec2 to = geo.cellCentre(s.toCol, s.toRow);
    if (!trySwap(*a, to.x, to.y)) endAction();
    if (swaps) {
        cursor.col = s.toCol;
        cursor.row = s.toRow;
    }
}

void Scene1::keyTap(const CursorStep& s) {
    CellView* cell = gridCell(s.fromCol, s.fromRow);
    if (!cell || !canStartAction()) return;
    actionRunning = true;
    actionTriggered = true;
    if (!tapCell(*cell)) endAction();
}

void Scene1::pressBoosterKey(int n) {
    if (n < 1 || n > kBoosterKeys) return;
    const ButtonPtr& b = boosterButtons[kBoosterOrder[n - 1]];
    if (!b || !b->isEnabled() || !b->worldVisible()) return;
    tapLikeAFinger(*b);
    if (!addBallPopupGrp) showKeyHints();
}

bool Scene1::addCandyPopupKey(const pf::KeyEvent& e) {
    const BoardInput in = boardInputOf(e);
    if (in.key == BoardKey::None) return false;
    if (e.phase != pf::KeyPhase::Down) return true;
    // The popup's candies are the pictures named after their kind, left to right; they stop
    // answering once one is chosen.
    std::vector<pf::DisplayPtr> candies;
    for (const auto& child : addBallPopupGrp->children())
        if (child->name.rfind("candy", 0) == 0 && child->hasTouchListener()) candies.push_back(child);
    if (candies.empty()) return true;
    const int k = int(candies.size());

    if (m_popupCursor.view() == nullptr || m_popupCursor.view()->parent() != addBallPopupGrp.get()) {
        m_popupCursor.hide();
        m_popupCursor = KeyCursor{};
        m_popupCursor.build(*this, *addBallPopupGrp, candies[0]->width() * candies[0]->xScale);
        m_popupChoice = 0;
    }
    int chosen = 0;
    switch (in.key) {
        case BoardKey::Booster:
            if (in.booster > k) return true;
            chosen = m_popupChoice = in.booster;
            break;
        case BoardKey::Select:
            // The first key shows where the keyboard is; the next one chooses.
            if (m_popupChoice > 0) chosen = m_popupChoice;
            break;
        case BoardKey::Left:
        case BoardKey::Right:
            if (m_popupChoice > 0) m_popupChoice += in.key == BoardKey::Left ? -1 : 1;
            break;
        default:
            break;
    }
    m_popupChoice = std::clamp(m_popupChoice, 1, k);
    const pf::DisplayPtr& candy = candies[size_t(m_popupChoice - 1)];
    m_popupCursor.showAt({candy->x, candy->y});
    if (chosen > 0) tapLikeAFinger(*candy);
    return true;
}
