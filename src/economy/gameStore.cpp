/*
 * Holds the products for sale, asks the platform's purchase service to sell them and credits the
 * player. init() has to start the service before purchase() can reach it, except in the simulator.
 * purchase() remembers one pending request with its callbacks; the answer arrives later in
 * onTransaction(), which grants, records and saves, settles the pending request if the store id
 * matches, and finishes the transaction last. A product goes by its table key or by its store id,
 * the package prefix plus an id suffix, and the lookups translate between the two.
 */
#include "economy/gameStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/AppState.h"
#include "core/consts.h"
#include "core/i10l.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Services.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"

// The constructor reads kTable, which is defined further down. That works because Row holds only
// literals and an optional int, so the table is constant-initialised before any constructor runs;
// a std::string member in Row would lose that guarantee.
GameStore gameStore;

namespace {

// For a single product the key and the id are the same text, and valueOf(), grant() and titleOf()
// rely on this when they look up a suffix as a key. A combination has a short key and an id joined
// from its halves' ids.
struct Row {
    const char* key;
    const char* id;
    const char* price;
    std::optional<int> value;
};

// Row order is the order of productKeys(), and so of the descriptions and of the ids sent to the
// store. Combinations carry no value here, because grant() uses the values of their two halves. A
// repeated key would overwrite the earlier product in the map.
const Row kTable[] = {
    {"coin1", "coin1", "0.99$", 1000},
    {"coin2", "coin2", "1.99$", 3000},
    {"coin3", "coin3", "4.99$", 10000},
    {"puzmoreactions", "puzmoreactions", "0.99$", 5},
    {"puzmoreballs", "puzmoreballs", "0.99$", 3},
    {"puzremoveball", "puzremoveball", "1.99$", 3},
    {"puzmoretime", "puzmoretime", "0.99$", 30},
    {"puzfilllife", "puzfilllife", "0.99$", std::nullopt},
    {"combo1", "combocoin1puzmoreballs", "0.99$", std::nullopt},
    {"combo2", "combocoin2puzremoveball", "1.99$", std::nullopt},
    {"combo3", "combocoin2puzfilllife", "1.99$", std::nullopt},
    {"combo4", "combocoin2puzmoreballs", "1.99$", std::nullopt},
    {"combo5", "combocoin3puzfilllife", "4.99$", std::nullopt},
};

constexpr const char* kComboWord = "combo";

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// A combination's two parts by their suffix ("combocoin2puzfilllife": "coin2", "puzfilllife").
std::optional<std::pair<std::string, std::string>> comboParts(const std::string& suffix) {
    // For "combocoin2puzfilllife" start is 5 and p is 10, which gives "coin2" and the rest from
    // 10. An id with nothing between the word and "puz" has no first half and is refused by p <=
    // start.
    const size_t start = std::char_traits<char>::length(kComboWord);
    const size_t p = suffix.find("puz");
    if (suffix.compare(0, start, kComboWord) != 0 || p == std::string::npos || p <= start) return std::nullopt;
    return std::make_pair(suffix.substr(start, p - start), suffix.substr(p));
}

// What each kind of product does for the player, said in the store's listing.
const char* descriptionKey(ProductKind kind) {
    switch (kind) {
        case ProductKind::Coin: return "storeCoinDesc";
        case ProductKind::MoreActions: return "storeMoreActionsDesc";
        case ProductKind::MoreBalls: return "storeMoreBallsDesc";
        case ProductKind::RemoveBalls: return "storeRemoveBallsDesc";
        case ProductKind::MoreTime: return "storeMoreTimeDesc";
        case ProductKind::FillLife: return "storeFillLifeDesc";
        case ProductKind::Combo:
        case ProductKind::None: break;
    }
    return nullptr;
}

// "0.99$", "$1.99", "2,29 €", "1.099,00 €" -> the amount; 0 when the text holds none. The
// last '.' or ',' before one or two digits is the decimal mark, the others group thousands.
double priceValue(const std::string& text) {
    const size_t first = text.find_first_of("0123456789");
    if (first == std::string::npos) return 0;
    size_t end = first;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == ','))
        ++end;
    std::string run = text.substr(first, end - first);
    while (!run.empty() && !std::isdigit(static_cast<unsigned char>(run.back()))) run.pop_back();
    const size_t mark = run.find_last_of(".,");
    // "1.099,00" has its last mark at 5 with two digits after it, so the result is 1099.00.
    // "1.099" has three digits after the mark, so the dot only groups thousands and the result is
    // 1099.
    const bool decimal = mark != std::string::npos && run.size() - mark - 1 <= 2;
    std::string number;
    for (size_t i = 0; i < run.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(run[i]))) number += run[i];
        else if (decimal && i == mark) number += '.';
    }
    return std::strtod(number.c_str(), nullptr);
}

// The id less the package prefix; an id without the prefix is its own suffix.
std::string suffixOf(const std::string& storeId) {
    const std::string p = GameStore::prefix();
    return storeId.compare(0, p.size(), p) == 0 ? storeId.substr(p.size()) : storeId;
}

void debugLine(const std::string& text) {
    if (AppState.debug) std::printf("%s\n", text.c_str());
}

void logEvent(const std::string& name, const pf::EventParams& params = {}) {
    pf::services().analytics().logEvent(name, params);
}

}  // namespace

GameStore::GameStore() {
    reset();
}

const std::vector<std::string>& GameStore::productKeys() {
    // Built on the first call and shared afterwards. The map can't give this order, since it
    // iterates alphabetically and would put combo1 before puzmoreactions.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const Row& r : kTable) k.push_back(r.key);
        return k;
    }();
    return keys;
}

// Puts the default prices back over those the store has reported and drops a pending purchase
// without calling either callback. Pointers from byStoreId() are invalid afterwards.
void GameStore::reset() {
    inAppProducts.clear();
    for (const Row& r : kTable) inAppProducts[r.key] = InAppProduct{r.id, r.price, r.value};
    m_pending.reset();
}

std::string GameStore::prefix() {
    return consts.packageId + ".";
}

std::string GameStore::storeId(const std::string& key) const {
    auto it = inAppProducts.find(key);
    return it == inAppProducts.end() ? std::string() : prefix() + it->second.id;
}

ProductKind GameStore::productKind(const std::string& storeIdOrSuffix) {
    const std::string s = suffixOf(storeIdOrSuffix);
    // This test must come first: "combocoin2puzmoreballs" would otherwise match the Coin test and
    // never be split. The prefix is already cut off, so the package name takes no part in the
    // tests.
    if (contains(s, "coin") && contains(s, "puz")) return ProductKind::Combo;
    if (contains(s, "coin")) return ProductKind::Coin;
    if (contains(s, "puzmoreactions")) return ProductKind::MoreActions;
    if (contains(s, "puzmoreballs")) return ProductKind::MoreBalls;
    if (contains(s, "puzremoveball")) return ProductKind::RemoveBalls;
    if (contains(s, "puzmoretime")) return ProductKind::MoreTime;
    if (contains(s, "puzfilllife")) return ProductKind::FillLife;
    return ProductKind::None;
}

// Unlike suffixOf(), this demands the prefix, so a bare suffix finds nothing. It compares ids and
// not keys, which is how combinations are found too.
const InAppProduct* GameStore::byStoreId(const std::string& id) const {
    const std::string p = prefix();
    if (id.compare(0, p.size(), p) != 0) return nullptr;
    const std::string suffix = id.substr(p.size());
    for (const auto& [key, product] : inAppProducts)
        if (product.id == suffix) return &product;
    return nullptr;
}

// Looks the suffix up as a key, which fits single products. A combination's suffix, such as
// "combocoin1puzmoreballs", is no key and gives nothing, the same as its table value.
std::optional<int> GameStore::valueOf(const std::string& id) const {
    if (id.compare(0, prefix().size(), prefix()) != 0) return std::nullopt;
    auto it = inAppProducts.find(suffixOf(id));
    return it == inAppProducts.end() ? std::nullopt : it->second.value;
}

// An unknown key is returned as its own title. A combination calls this again for each half; the
// halves are single products, so the recursion ends after one step.
std::string GameStore::titleOf(const std::string& key) const {
    auto it = inAppProducts.find(key);
    if (it == inAppProducts.end()) return key;
    if (productKind(it->second.id) == ProductKind::Combo) {
        // Both halves are named by their id suffixes, which are also their keys.
        auto parts = comboParts(it->second.id);
        if (!parts) return key;
        return i10l.format("storeComboTitle", {titleOf(parts->first), titleOf(parts->second)});
    }
    return it->second.value ? i10l.format(key, {*it->second.value}) : i10l.getString(key);
}

std::vector<pf::Product> GameStore::productDescriptions() const {
    std::vector<pf::Product> out;
    for (const std::string& key : productKeys()) {
        const InAppProduct& product = inAppProducts.at(key);
        pf::Product p;
        p.productIdentifier = prefix() + product.id;
        p.title = titleOf(key);
        const ProductKind kind = productKind(product.id);
        if (kind == ProductKind::Combo) {
            if (auto parts = comboParts(product.id))
                p.description = i10l.format("storeComboDesc", {titleOf(parts->first), titleOf(parts->second)});
        } else if (const char* k = descriptionKey(kind)) {
            p.description = i10l.getString(k);
        }
        p.localizedPrice = product.localizedPrice;
        p.price = priceValue(product.localizedPrice);
        out.push_back(std::move(p));
    }
    return out;
}

// Does nothing once the service has started. With no known store it returns early and
// storeInitiated stays false, so purchase() shows its alert unless this is the simulator.
void GameStore::init() {
    pf::Purchases& service = pf::services().purchases();
    std::string store;
    if (consts.isAmazon) {
        store = "amazon";
    } else {
        const std::vector<std::string> stores = service.availableStores();
        auto has = [&](const char* name) { return std::find(stores.begin(), stores.end(), name) != stores.end(); };
        if (has("apple")) store = "apple";
        else if (has("google")) store = "google";
    }
    if (store.empty() || AppState.storeInitiated) return;
    if (!service.init(store, [](const pf::Transaction& t) { gameStore.onTransaction(t); })) return;
    // Set only after the service accepts the store, so a failed start can be tried again by
    // another call.
    AppState.storeInitiated = true;
    service.describeProducts(productDescriptions());
    if (service.canLoadProducts()) {
        std::vector<std::string> ids;
        for (const std::string& key : productKeys()) ids.push_back(storeId(key));
        service.loadProducts(ids, [](const pf::ProductList& list) { gameStore.onProductList(list); });
    }
    debugLine("Store initiated");
}

void GameStore::onProductList(const pf::ProductList& list) {
    for (const pf::Product& p : list.products) {
        // A product missing from the list keeps its present price text. Rows of a shop already
        // built hold their own copy and don't change.
        for (auto& [key, product] : inAppProducts)
            if (prefix() + product.id == p.productIdentifier) product.localizedPrice = p.localizedPrice;
    }
    for (const std::string& id : list.invalidProducts) debugLine("Invalid Product " + id);
}

void GameStore::purchase(const std::string& key, Callback onSuccess, Callback onFailure) {
    // Stored before the service is asked, so an answer arriving during the call would find it.
    // Callbacks of an earlier unanswered purchase are dropped uncalled, though its transaction is
    // still handled when it comes.
    m_pending = Pending{storeId(key), std::move(onSuccess), std::move(onFailure)};
    bool started = false;
    if (AppState.storeInitiated || consts.isSimulator) started = startPurchase(key);
    if (!started) {
        pf::AlertDef alert;
        alert.title = i10l.getString("unlockFail");
        alert.message = i10l.getString("purchaseDisabledAlert");
        alert.buttons = {"OK"};
        pf::services().alerts().show(std::move(alert));
        // No transaction will follow a purchase that never started, so it is settled here, without
        // id or value. onFailure can therefore run before purchase() returns.
        failurePath(std::nullopt, true);
    }
    logEvent(consts.analyticsEvents.purchaseOK);
}

bool GameStore::startPurchase(const std::string& key) {
    const std::string id = storeId(key);
    pf::Purchases& service = pf::services().purchases();
    if (id.empty() || !service.canMakePurchases()) return false;
    // Raised before the service takes over and lowered in onTransaction(); the refusal above
    // leaves it untouched.
    AppState.externalActionActive = true;
    service.purchase({id});
    return true;
}

void GameStore::onTransaction(const pf::Transaction& t) {
    const std::string& id = t.productIdentifier;
    // Only the answer to the purchase being made settles it; a refund or an earlier run's
    // purchase arriving meanwhile must not call back with another product's value.
    const bool answersPending = m_pending && m_pending->storeId == id;
    if (t.state == "purchased") {
        // A transaction the store delivers again (the game stopped before finishing it) was
        // granted the first time.
        if (!alreadyRecorded(t)) {
            // Granting comes before recording, so the save inside record() is made after both. The
            // callback comes last and finds the player already credited.
            grant(id);
            record(t);
            successPath(id, answersPending);
        }
    } else if (t.state == "cancelled" || t.state == "failed") {
        failurePath(id, answersPending);
    } else if (t.state == "refunded" || t.state == "revoked") {
        // alreadyRecorded() compares the state too, so a refund under its purchase's identifier
        // still counts as new. Nothing is taken back from the player here, and a pending purchase
        // stays open.
        if (!alreadyRecorded(t)) record(t);
        failurePath(id, false);
    }
    // Finished only after the save: if the game stops between the two and the store delivers
    // again, alreadyRecorded() recognises the identifier and nothing is granted twice.
    pf::services().purchases().finishTransaction(t);
    AppState.externalActionActive = false;
}

bool GameStore::alreadyRecorded(const pf::Transaction& t) const {
    if (t.identifier.empty()) return false;
    // The records come from the save file: a member of the wrong type is no match, never a
    // throw that would leave a paid purchase ungranted and unfinished.
    auto text = [](const pf::Json& r, const char* key) -> std::optional<std::string> {
        const auto it = r.find(key);
        return it == r.end() ? std::nullopt : savefile::asString(*it);
    };
    for (const pf::Json& r : user.transactions) {
        if (!r.is_object()) continue;
        if (text(r, "identifier") == t.identifier && text(r, "state") == t.state) return true;
    }
    return false;
}

void GameStore::record(const pf::Transaction& t) {
    pf::Json r = pf::Json::object();
    // The pointers refer to members of t and serve only within this call. Empty fields are left
    // out below, so a reader of a record must expect missing members.
    const std::pair<const char*, const std::string*> fields[] = {
        {"state", &t.state},
        {"productIdentifier", &t.productIdentifier},
        {"errorType", &t.errorType},
        {"receipt", &t.receipt},
        {"identifier", &t.identifier},
        {"date", &t.date},
        {"originalReceipt", &t.originalReceipt},
        {"originalIdentifier", &t.originalIdentifier},
        {"originalDate", &t.originalDate},
    };
    for (const auto& [name, value] : fields)
        if (!value->empty()) r[name] = *value;
    user.AddTransaction(std::move(r));
    DBManager.saveGame();
}

void GameStore::grant(const std::string& id) {
    // Only products of the table are granted: an id the store makes up gets nothing, however
    // it is spelled.
    if (!byStoreId(id)) return;
    const std::string suffix = suffixOf(id);
    auto valueOfKey = [&](const std::string& key) {
        auto it = inAppProducts.find(key);
        return it == inAppProducts.end() ? std::nullopt : it->second.value;
    };
    switch (productKind(id)) {
        case ProductKind::Combo:
            // Each half goes through grant() as a full store id and passes the table check by
            // itself. "combocoin1puzmoreballs" adds 1000 coins, then 3 to the add-ball boosters.
            if (auto parts = comboParts(suffix)) {
                grant(prefix() + parts->first);
                grant(prefix() + parts->second);
            }
            break;
        case ProductKind::Coin:
            if (auto v = valueOfKey(suffix)) character.addCoin(*v);
            break;
        case ProductKind::MoreBalls:
            if (auto v = valueOfKey(suffix)) user.updateAddBalls(*v);
            break;
        case ProductKind::RemoveBalls:
            if (auto v = valueOfKey(suffix)) user.updateRemoveBalls(*v);
            break;
        case ProductKind::FillLife:
            character.fillLives();
            break;
        // These change no stored state; their quantities, 5 and 30, reach the game through the
        // success callback.
        case ProductKind::MoreActions:
        case ProductKind::MoreTime:
        case ProductKind::None:
            break;
    }
}

void GameStore::successPath(const std::string& id, bool settles) {
    logEvent(consts.analyticsEvents.purchaseSuccess, {{"id", id}});
    if (!settles || !m_pending) return;
    // Moved out and cleared before the call, because the callback may start another purchase, and
    // clearing afterwards would wipe that new request.
    Callback cb = std::move(m_pending->onSuccess);
    m_pending.reset();
    if (cb) cb(valueOf(id));
}

// With an id, the failure callback gets the product's value just as the success callback does, 3
// for puzmoreballs. Without one, the event carries no id and the callback gets nothing.
void GameStore::failurePath(const std::optional<std::string>& id, bool settles) {
    pf::EventParams params;
    if (id) params["id"] = *id;
    logEvent(consts.analyticsEvents.purchaseFail, params);
    if (!settles || !m_pending) return;
    Callback cb = std::move(m_pending->onFailure);
    m_pending.reset();
    if (cb) cb(id ? valueOf(*id) : std::nullopt);
}
