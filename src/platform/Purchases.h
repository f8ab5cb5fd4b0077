#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/Storage.h"

namespace pf {

class Dialog;

// A store's transaction. Text fields the store does not give stay empty.
struct Transaction {
    std::string state;              // "purchased", "restored", "cancelled", "failed", "refunded"
    std::string productIdentifier;
    std::string receipt;
    std::string identifier;         // unique per transaction
    std::string date;               // ISO 8601, UTC
    std::string originalReceipt, originalIdentifier, originalDate;  // restored and refunded ones
    std::string errorType;          // failed ones
    std::string errorString;
    Json toJson() const;            // fields that are set
    static Transaction fromJson(const Json& j);
};

// A product as the store sells it.
struct Product {
    std::string productIdentifier;
    std::string title;
    std::string description;
    std::string localizedPrice;     // the price as the store shows it ("0,99 €")
    double price = 0;
};

// The store's answer to a product query.
struct ProductList {
    std::vector<Product> products;
    std::vector<std::string> invalidProducts;  // ids the store does not sell
};

using TransactionListener = std::function<void(const Transaction&)>;

// In-app purchases. Transactions (also those left unfinished by an earlier run) arrive
// through the listener given to init, on the event thread, until each is finished.
class Purchases {
public:
    virtual ~Purchases() = default;
    // Names of the stores on this device: "apple", "google", "amazon".
    virtual std::vector<std::string> availableStores() const = 0;
    // Connects to a store; false when it is not available. Only the first call counts.
    virtual bool init(const std::string& store, TransactionListener listener) = 0;
    virtual bool isActive() const = 0;
    virtual bool canLoadProducts() const = 0;
    // Asks for the products of the given ids; the answer comes later.
    virtual void loadProducts(const std::vector<std::string>& ids, std::function<void(const ProductList&)> done) = 0;
    // Whether the player may buy (a store is active and purchases are allowed on the device).
    virtual bool canMakePurchases() const = 0;
    // Buys one of each id, one after the other.
    virtual void purchase(const std::vector<std::string>& ids) = 0;
    // Tells the store the game has taken the transaction; until then it comes back at every init.
    virtual void finishTransaction(const Transaction& t) = 0;
    // The game's own titles, descriptions and prices of its products, for a store without a
    // listing of its own (the desktop simulator). Real stores answer from their listing.
    virtual void describeProducts(std::vector<Product> products) { (void)products; }
};

// How the store simulator answers a confirmed purchase.
enum class StoreMode {
    Normal,      // "purchased"
    Fail,        // "failed"
    Refund,      // "purchased", then "refunded" once that was finished
    Disabled,    // purchases not allowed on the device
    Unavailable  // no store at all
};
// "normal", "fail", "refund", "disabled", "unavailable"; Normal for anything else.
StoreMode storeModeFromName(const std::string& name);

// The desktop store: draws the platform's confirmation sheet in-game (product, price, Buy,
// Cancel) and answers with real transactions. Unfinished transactions are kept in a file of
// the platform's own data folder and delivered again at the next init.
class StoreSimulator : public Purchases {
public:
    // `stateFile`: where unfinished transactions are kept. The mode starts from the
    // environment variable GLIMMERDEW_STORE when it is set.
    StoreSimulator(Runtime& rt, std::string stateFile, std::vector<std::string> stores = {"apple", "google"});
    ~StoreSimulator() override;

    std::vector<std::string> availableStores() const override;
    bool init(const std::string& store, TransactionListener listener) override;
    bool isActive() const override { return !m_store.empty(); }
    bool canLoadProducts() const override { return isActive(); }
    void loadProducts(const std::vector<std::string>& ids, std::function<void(const ProductList&)> done) override;
    bool canMakePurchases() const override;
    void purchase(const std::vector<std::string>& ids) override;
    void finishTransaction(const Transaction& t) override;
    // A described id is answered and offered with the game's texts; others keep the made-up ones.
    void describeProducts(std::vector<Product> products) override { m_described = std::move(products); }

    void setMode(StoreMode mode) { m_mode = mode; }
    // The mode every simulator made from now on starts in, over GLIMMERDEW_STORE (for a
    // command-line flag); nothing goes back to the environment's.
    static void setDefaultMode(std::optional<StoreMode> mode);
    StoreMode mode() const { return m_mode; }
    // Products the simulated store sells, as listed (descriptions aside). Without a catalogue
    // every well-formed id (letters, digits, '.', '_', '-') is sold, as the game described it,
    // else titled by its last part at `defaultPrice`.
    void setCatalogue(std::vector<Product> products) { m_catalogue = std::move(products); }
    void setDefaultPrice(std::string text, double value) { m_defaultPriceText = std::move(text); m_defaultPrice = value; }
    // The confirmation sheet on screen, or null.
    std::shared_ptr<Dialog> sheet() const { return m_sheet; }
    // Transactions given out and not finished yet.
    std::vector<Transaction> unfinished() const;

private:
    struct Shared;
    bool findProduct(const std::string& id, Product& out) const;
    void showNext();
    void answerSheet(const Product& p, int button);
    void deliver(const Transaction& t);

    RuntimeLink m_rt;
    std::shared_ptr<Shared> m_shared;  // what pending frames and sheets still reach
    std::string m_store;
    std::vector<std::string> m_stores;
    StoreMode m_mode = StoreMode::Normal;
    std::vector<Product> m_catalogue;
    std::vector<Product> m_described;
    std::string m_defaultPriceText = "$0.99";
    double m_defaultPrice = 0.99;
    std::vector<std::string> m_queue;  // ids waiting for their sheet
    std::shared_ptr<Dialog> m_sheet;
};

// Records what the game asks; the test plays the store's part.
class FakePurchases : public Purchases {
public:
    std::vector<std::string> stores{"apple", "google"};
    bool purchasesAllowed = true;
    std::vector<std::string> requestedProducts;     // every loadProducts id, in order
    std::vector<std::vector<std::string>> purchased;  // every purchase call
    std::vector<Transaction> finished;
    std::string initStore;

    std::vector<std::string> availableStores() const override { return stores; }
    bool init(const std::string& store, TransactionListener listener) override;
    bool isActive() const override { return !initStore.empty(); }
    bool canLoadProducts() const override { return isActive(); }
    void loadProducts(const std::vector<std::string>& ids, std::function<void(const ProductList&)> done) override;
    bool canMakePurchases() const override { return isActive() && purchasesAllowed; }
    void purchase(const std::vector<std::string>& ids) override { purchased.push_back(ids); }
    void finishTransaction(const Transaction& t) override { finished.push_back(t); }

    // Plays a transaction to the listener; false before init.
    bool send(const Transaction& t);
    // Answers the oldest product query; false when none waits.
    bool answerProducts(const ProductList& list);

private:
    TransactionListener m_listener;
    std::vector<std::function<void(const ProductList&)>> m_productQueries;
};

}  // namespace pf
