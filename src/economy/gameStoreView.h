#pragma once
// The shop "gameStoreView": a modal overlay over the menu or the room that lists the coin packs
// and the two booster packs at their prices and buys one on a tap through gameStore.purchase,
// one purchase at a time, reporting each outcome to the scene that opened it.
//
//   StoreViewParams p;
//   p.onSuccessCB = [](std::optional<int> value) { ... };  // 1000, 3000, 10000 coins or 3 boosters
//   gameStoreView::open(std::move(p));
#include <optional>
#include <string>
#include <vector>

#include "economy/gameStore.h"
#include "platform/Runtime.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

// What the opener passes with the overlay. Each callback gets the value the purchase
// callbacks deliver; the grant, the record and the save are done before either runs. They may
// run after the shop has closed (the store answered late), so they guard their own scene.
struct StoreViewParams {
    GameStore::Callback onSuccessCB, onFailCB;
};

namespace gameStoreView {
// Shows the shop over the current scene (zoomOutInFade, 500 ms, modal); false when the shop
// is not registered.
bool open(StoreViewParams params = {});
}  // namespace gameStoreView

class GameStoreView : public GameScene {
public:
    static constexpr double kEffectMs = 500;

    // One row of the page, top to bottom: the product and its picture.
    struct Item {
        const char* key;
        const char* icon;
        int frame;
    };
    static const std::vector<Item>& items();

    struct Row {
        std::string key;
        std::string title, price;  // as shown, read when the shop was built
        pf::GroupPtr group;
        std::shared_ptr<pf::Image> bar;
    };
    std::vector<Row> rows;
    ButtonPtr closeButton;
    std::shared_ptr<pf::Text> heading;
    pf::DisplayPtr touchArea;
    // A purchase started here has not answered yet; taps wait for it.
    bool busy = false;

    void create(const pf::SceneParams& params) override;
    void exit() override;
    std::optional<pf::Json> dumpState() const override;

    // The close button's action.
    void close();

private:
    bool onTouch(pf::DisplayObject& target, const pf::TouchEvent& e, int row);
    void buy(int row);
    void setBusy(bool value);
    // A purchase from the shop has answered.
    static void answered();
    Row buildRow(int index, const Item& item, float y);

    StoreViewParams m_params;
    bool m_closing = false;
};

// Registers "gameStoreView" with the scene manager.
void registerGameStoreView(pf::Runtime& rt);
