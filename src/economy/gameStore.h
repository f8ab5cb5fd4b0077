#pragma once
// The game's only way to sell: the table of consumable products, purchases through the
// platform's in-app purchase service, and the transaction handler that grants, records in the
// account record and saves before anyone is called back.
//
//   gameStore.init();                                  // once, from initData
//   gameStore.purchase("puzmoretime", [](std::optional<int> v) { ... }, [](std::optional<int>) { ... });
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Purchases.h"

// One product of the table. `value` is the quantity it stands for (coins, boosters, moves,
// seconds) and what the purchase callbacks receive; products without one pass nothing.
struct InAppProduct {
    std::string id;              // suffix after the package prefix
    std::string localizedPrice;  // the default until the store reports its own text
    std::optional<int> value;
};

// What a store id grants, found from its suffix by substring tests (first match wins).
enum class ProductKind { None, Combo, Coin, MoreActions, MoreBalls, RemoveBalls, MoreTime, FillLife };

class GameStore {
public:
    // Called with the product's value, or nothing for a product without one.
    using Callback = std::function<void(std::optional<int> value)>;

    GameStore();

    // Product key -> product. Read by the store screen and the special offers.
    std::map<std::string, InAppProduct> inAppProducts;
    // The product keys in the table's order (coins, boosters, limits, lives, combinations).
    static const std::vector<std::string>& productKeys();

    // Starts the purchase service once (on the store this device has) and asks for the
    // localized prices of every product.
    void init();
    // Buys one product. Each callback may be empty; the pair replaces the pending one.
    void purchase(const std::string& key, Callback onSuccess = {}, Callback onFailure = {});

    // Every product of the table as the game names it to the player (title and description
    // from the string table, the current price text), by store id, in the table's order.
    std::vector<pf::Product> productDescriptions() const;

    // "com.radededidodoze.glimmerdew." + the product's id suffix; empty for an unknown key.
    std::string storeId(const std::string& key) const;
    static std::string prefix();
    // The kind of a store id or of a bare suffix.
    static ProductKind productKind(const std::string& storeIdOrSuffix);

    // The service's listeners (public so tests can play the store's part directly).
    void onTransaction(const pf::Transaction& t);
    void onProductList(const pf::ProductList& list);

    // The default table, no pending purchase (a new run; tests).
    void reset();

private:
    struct Pending {
        std::string storeId;  // what the pending purchase asked for
        Callback onSuccess, onFailure;
    };
    bool startPurchase(const std::string& key);
    void grant(const std::string& storeId);
    bool alreadyRecorded(const pf::Transaction& t) const;
    void record(const pf::Transaction& t);
    void successPath(const std::string& storeId, bool settles);
    void failurePath(const std::optional<std::string>& storeId, bool settles);
    std::optional<int> valueOf(const std::string& storeId) const;
    std::string titleOf(const std::string& key) const;
    const InAppProduct* byStoreId(const std::string& storeId) const;

    std::optional<Pending> m_pending;
};

extern GameStore gameStore;
