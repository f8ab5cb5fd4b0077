#pragma once
// The room "roomPage": the player's room, decorated with toys bought with coins. A shelf of
// hanging cards (one per toy of the catalogue) slides in from the right; a bought toy drops
// from its card to the floor and can then be dragged, tapped to hop and resized in an edit
// mode. The coins to spend are the XP total less the prices of the toys placed, so buying
// never lowers the XP total. The first visit runs the room tutorial.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/consts.h"
#include "platform/Physics.h"
#include "platform/Runtime.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

class RoomTutorial;

// One card of the shelf, hanging from its pin by its rail point.
struct ToyCard {
    const ToyInfo* info = nullptr;
    pf::GroupPtr group;                  // the card; a dynamic body in the shelf's space
    std::shared_ptr<pf::Image> toy;      // the toy drawn on the card
    std::shared_ptr<pf::Image> railpoint;
    ButtonPtr getItButton;
    std::shared_ptr<pf::Shape> pin;      // the invisible static body the card hangs from
    pf::BodyId body, pinBody;
    pf::Vec2 railPoint;                  // the pivot, in the shelf's space
};

// A toy in the room: placed, or dropping from its card.
struct RoomToy {
    int id = 0;  // position in character.toys (from 1)
    std::string name, sound, move;
    int cost = 0;
    std::shared_ptr<pf::Image> image;
    bool dropping = false, hopping = false, editing = false, dragging = false;
    pf::Vec2 hopFrom;
    double lastTapMs = -1e9;  // when the last tap of a possible double tap ended
    // Edit mode: the cross over the toy (a holder that takes the size, and the pulsing picture).
    pf::GroupPtr cross;
    std::shared_ptr<pf::Image> crossImage;
    // Resizing: touches held on the toy or its cross, the first distance of a touch on the
    // cross, and the finger spread and scale when a second finger came down.
    std::map<int64_t, pf::Vec2> fingers;
    std::optional<float> resizeFrom;
    std::optional<float> pinchFrom;
    float pinchScale = 1;
};
using RoomToyPtr = std::shared_ptr<RoomToy>;

class RoomPage : public GameScene {
public:
    // Slides of the overlay, the curtains and the shelf, ms.
    static constexpr double kSlideMs = 900;
    static constexpr double kDropMs = 500;
    static constexpr double kHopDelayMs = 300;
    static constexpr double kHopMs = 500;
    static constexpr double kDoubleTapMs = 300;
    static constexpr float kScrollStep = 320;
    static constexpr float kMinScale = 0.25f, kMaxScale = 1;
    // A touch that travels less than this is a tap, not a drag.
    static constexpr float kTapSlop = 8;
    // One wheel notch resizes by this factor; so does one press of + or - in edit mode.
    static constexpr float kWheelStep = 1.1f;
    // One press of Shift and an arrow moves the toy under the focus ring this far.
    static constexpr float kKeyStep = 24;

    RoomPage();
    ~RoomPage() override;

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    void exit() override;
    void overlayBegan(const std::string&) override { overlayShowing = true; }
    void overlayEnded(const std::string&) override { overlayShowing = false; }
    std::optional<pf::Json> dumpState() const override;
    // The keyboard's placing: Shift and the arrows move the toy the focus ring is on, + and -
    // resize it in edit mode; Enter and Space are its taps, as the ring gives them.
    bool onFocusedKey(pf::DisplayObject& on, const pf::KeyEvent& e) override;

    // --- state (public for tests and the automation)
    int64_t availableCoins = 0;
    bool busy = false;             // one navigation or purchase at a time
    bool inTutorialMode = false;
    bool hudOpen = false;          // the shelf and coin panel are in view
    bool shelfMoving = false;
    bool curtainsOpen = false;     // where the curtains are going or stand
    std::vector<ToyCard> toyGrps;  // shelf order, cheapest first
    std::vector<RoomToyPtr> toys;  // placed and dropping toys
    std::unique_ptr<RoomTutorial> tutorial;
    pf::PhysicsWorld physics;     // the cards on their pins
    pf::PhysicsWorld toyPhysics;  // a bought toy falling to the floor

    pf::GroupPtr toysLayer, roomHud, shelf, dropLayer, tutorialLayer;
    std::shared_ptr<pf::Image> leftCurtain, rightCurtain, bookmark, coinPanel, coinIcon;
    std::shared_ptr<pf::Text> coinText;
    ButtonPtr backButton, getMoreButton, playButton;
    float shelfStart = 0, shelfEnd = 0;  // the shelf's x at its two ends (shelfEnd <= shelfStart)

    // --- actions (public for tests and the automation)
    void onBookmark();
    void buy(ToyCard& card);
    // A swipe over the shelf with this horizontal travel (content units, negative: leftwards).
    void swipe(float travel);
    void onGetMore();
    void onPlay();
    void onBack();
    // The store's success: the coins are derived again from the XP total.
    void storeSucceeded();
    void hop(const RoomToyPtr& toy);
    void toggleEdit(const RoomToyPtr& toy);
    // Sets a toy in edit mode (and its cross) to a scale within the limits.
    void resizeTo(const RoomToyPtr& toy, float scale);
    RoomToyPtr toyById(int id) const;
    ToyCard* card(const std::string& key);

    // The coins left: XP total less the costs of the placed toys.
    static int64_t coinsLeft();
    // The width of the visible area (the overlay's closed shift).
    static float visibleWidth();
    void showCoins();
    void updateButtons();

private:
    void buildShelf();
    void addSwipeArea();
    void addCard(const ToyInfo& info, float x);
    void hangCard(ToyCard& c);
    void buildCoinPanel();
    void buildHud();
    void placeToys();
    void slideCurtains(bool open);
    void moveShelfTo(float x, float overshoot, const std::string& sound, float impulse);
    void shelfStopped();
    void placeBookmark();
    RoomToyPtr makeToy(const ToyInfo& info, const std::string& name, float x, float y, float scale);
    void listen(const RoomToyPtr& toy);
    bool onToyTouch(const std::weak_ptr<RoomToy>& weak, const pf::TouchEvent& e, bool onCross);
    bool onResizeTouch(const RoomToyPtr& toy, const pf::TouchEvent& e, bool onCross);
    void onToyTap(const RoomToyPtr& toy);
    void fall(const RoomToyPtr& toy);
    void watchFall();
    void dropEnded(const RoomToyPtr& toy);
    void saveToy(const RoomToy& toy);
    void pulseCross(const RoomToyPtr& toy);
    bool onWheel(const pf::WheelEvent& e);
    RoomToyPtr toyShownBy(const pf::DisplayObject& on) const;
    void nudge(const RoomToyPtr& toy, float dx, float dy);
    void leave(bool toPlay);
    void openShop();

    pf::ListenerId m_wheel = 0, m_frame = 0;
    std::shared_ptr<pf::Shape> m_floor;
    pf::BodyId m_floorBody, m_fallingBody;
    std::weak_ptr<RoomToy> m_falling;
    float m_restY = 0;
    int m_restFrames = 0;
    bool m_shelfTouchLive = false;
};

// Registers "roomPage" with the scene manager.
void registerRoomPage(pf::Runtime& rt);
