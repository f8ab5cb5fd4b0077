/*
 * Simulates an in-app store on the desktop and offers a recording double for tests. In the
 * simulator, purchase queues ids, showNext rejects them or opens one confirmation sheet at a time,
 * and answerSheet turns the button into a transaction. deliver then numbers, saves and posts it to
 * the listener, and it stays in the unfinished list until finishTransaction removes it. init must
 * succeed before purchases or product queries do anything. Posted callbacks hold only weak
 * references to the shared state, so they do nothing once the simulator is gone.
 */
#include "platform/Purchases.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/Alert.h"
#include "platform/Runtime.h"

namespace pf {

namespace {

std::string isoDate(int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    // UTC conversion is what makes the literal Z in the format true; second 0 gives
    // 1970-01-01T00:00:00Z.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Packs three bytes into 24 bits and emits four 6-bit digits, padding a short tail with '='. "Man"
// becomes "TWFu" and "M" becomes "TQ==". The unsigned char casts stop bytes above 127 from being
// sign-extended over their neighbours.
std::string base64(const std::string& in) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

// The casts matter because std::isalnum is undefined for negative char values. The first character
// must be a letter or digit, so ".coins" is refused.
bool wellFormedId(const std::string& id) {
    if (id.empty() || id.size() > 200 || !std::isalnum(static_cast<unsigned char>(id.front()))) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

const char* const kFields[] = {"state", "productIdentifier", "receipt", "identifier", "date",
                               "originalReceipt", "originalIdentifier", "originalDate", "errorType", "errorString"};

// Runs parallel to kFields: index i in both must mean the same field, since toJson and fromJson
// walk them together. A new field needs an entry at the same position in each.
std::string Transaction::* const kMembers[] = {
    &Transaction::state, &Transaction::productIdentifier, &Transaction::receipt, &Transaction::identifier,
    &Transaction::date, &Transaction::originalReceipt, &Transaction::originalIdentifier,
    &Transaction::originalDate, &Transaction::errorType, &Transaction::errorString};

std::optional<StoreMode>& defaultMode() {
    // A function-local static is built on first use, so it is ready even if called during static
    // initialisation.
    static std::optional<StoreMode> mode;
    return mode;
}

}  // namespace

Json Transaction::toJson() const {
    Json j = Json::object();
    for (size_t i = 0; i < std::size(kFields); ++i)
        if (!(this->*kMembers[i]).empty()) j[kFields[i]] = this->*kMembers[i];
    return j;
}

// Tolerates damaged input: a non-object gives an empty transaction, and missing or non-string
// fields stay empty, which mirrors toJson leaving empty ones out.
Transaction Transaction::fromJson(const Json& j) {
    Transaction t;
    if (!j.is_object()) return t;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        auto it = j.find(kFields[i]);
        if (it != j.end() && it->is_string()) t.*kMembers[i] = it->get<std::string>();
    }
    return t;
}

void StoreSimulator::setDefaultMode(std::optional<StoreMode> mode) { defaultMode() = mode; }

StoreMode storeModeFromName(const std::string& name) {
    // Matching is exact, so "Fail" with a capital ends up as Normal.
    if (name == "fail") return StoreMode::Fail;
    if (name == "refund") return StoreMode::Refund;
    if (name == "disabled") return StoreMode::Disabled;
    if (name == "unavailable") return StoreMode::Unavailable;
    return StoreMode::Normal;
}

// What answers arriving after the simulator was destroyed can still reach.
struct StoreSimulator::Shared {
    // Cleared by the simulator's destructor; callbacks that need the simulator itself must check
    // it after locking the weak pointer.
    StoreSimulator* owner = nullptr;
    TransactionListener listener;
    std::string stateFile;
    std::vector<Transaction> unfinished;
    // Saved along with the list so that transaction numbers continue across runs instead of
    // repeating.
    int64_t counter = 0;

    // Appends to unfinished rather than replacing it, so it relies on init refusing a second call
    // once a store is active. An absent or malformed file leaves the state as it was.
    void load() {
        auto j = Storage::readJson(stateFile);
        if (!j || !j->is_object()) return;
        if (auto it = j->find("counter"); it != j->end() && it->is_number_integer()) counter = it->get<int64_t>();
        if (auto it = j->find("unfinished"); it != j->end() && it->is_array())
            for (const auto& t : *it) {
                Transaction tx = Transaction::fromJson(t);
                // finishTransaction matches by identifier, so an entry without one could not be
                // told apart from others and is skipped.
                if (!tx.identifier.empty()) unfinished.push_back(tx);
            }
    }
    void save() const {
        Json list = Json::array();
        for (const auto& t : unfinished) list.push_back(t.toJson());
        const std::filesystem::path p(stateFile);
        // A bare file name has no parent path, and then there is no folder to create.
        if (p.has_parent_path()) Storage::makeDirs(p.parent_path().string());
        Storage::atomicReplace(stateFile, Json{{"counter", counter}, {"unfinished", list}}.dump(2));
    }
};

StoreSimulator::StoreSimulator(Runtime& rt, std::string stateFile, std::vector<std::string> stores)
    : m_rt(rt), m_shared(std::make_shared<Shared>()), m_stores(std::move(stores)) {
    m_shared->owner = this;
    m_shared->stateFile = std::move(stateFile);
    if (const char* mode = std::getenv("GLIMMERDEW_STORE")) m_mode = storeModeFromName(mode);
    // Comes after the environment lookup so that the process-wide default wins. The value is
    // copied, so later changes to the default don't touch this simulator.
    if (defaultMode()) m_mode = *defaultMode();
}

StoreSimulator::~StoreSimulator() {
    // Must precede the answer below: with no owner, the sheet's callback cannot enter answerSheet
    // on a half-destroyed object or open the next sheet.
    m_shared->owner = nullptr;
    if (m_sheet && m_rt.get()) m_sheet->answer(0);
}

std::vector<std::string> StoreSimulator::availableStores() const {
    if (m_mode == StoreMode::Unavailable) return {};
    return m_stores;
}

bool StoreSimulator::init(const std::string& store, TransactionListener listener) {
    if (isActive()) return false;
    const auto stores = availableStores();
    // In Unavailable mode the list is empty, so every store name fails here.
    if (std::find(stores.begin(), stores.end(), store) == stores.end()) return false;
    m_store = store;
    m_shared->listener = std::move(listener);
    m_shared->load();
    // An earlier run's purchases come back as the real stores bring them: after init returned.
    for (const auto& t : m_shared->unfinished) {
        Runtime* rt = m_rt.get();
        if (!rt) break;
        // The transaction is captured by copy because the unfinished list may change before the
        // callback runs. Handing it over does not remove it from that list.
        rt->post([w = std::weak_ptr<Shared>(m_shared), t] {
            auto s = w.lock();
            if (s && s->listener) s->listener(t);
        });
    }
    return true;
}

bool StoreSimulator::findProduct(const std::string& id, Product& out) const {
    auto byId = [&](const std::vector<Product>& list) -> const Product* {
        auto it = std::find_if(list.begin(), list.end(), [&](const Product& p) { return p.productIdentifier == id; });
        return it == list.end() ? nullptr : &*it;
    };
    // A non-empty catalogue has the final word: an id not in it is unsold, even if the game
    // described it.
    if (!m_catalogue.empty()) {
        const Product* p = byId(m_catalogue);
        if (!p) return false;
        out = *p;
        return true;
    }
    if (!wellFormedId(id)) return false;
    // The title is the part after the last dot: "com.game.coins" gives "coins". Without a dot,
    // rfind returns npos, which wraps to 0 on adding 1, so the whole id is used.
    out = Product{id, id.substr(id.rfind('.') + 1), "", m_defaultPriceText, m_defaultPrice};
    // Field by field, so a description the game left half empty still reads as a product.
    if (const Product* d = byId(m_described)) {
        if (!d->title.empty()) out.title = d->title;
        out.description = d->description;
        // Text and number are replaced together so they cannot disagree; a described price without
        // its text is ignored.
        if (!d->localizedPrice.empty()) {
            out.localizedPrice = d->localizedPrice;
            out.price = d->price;
        }
    }
    return true;
}

void StoreSimulator::loadProducts(const std::vector<std::string>& ids, std::function<void(const ProductList&)> done) {
    Runtime* rt = m_rt.get();
    // Before init, the query is dropped and done is not called.
    if (!rt || !isActive()) return;
    ProductList list;
    for (const auto& id : ids) {
        Product p;
        if (findProduct(id, p))
            list.products.push_back(p);
        else
            list.invalidProducts.push_back(id);
    }
    // The list is worked out now and only its delivery is deferred, so later catalogue changes
    // don't affect this answer.
    rt->post([w = std::weak_ptr<Shared>(m_shared), done = std::move(done), list] {
        if (w.lock() && done) done(list);
    });
}

bool StoreSimulator::canMakePurchases() const { return isActive() && m_mode != StoreMode::Disabled; }

void StoreSimulator::purchase(const std::vector<std::string>& ids) {
    if (!isActive()) return;
    m_queue.insert(m_queue.end(), ids.begin(), ids.end());
    // With a sheet already open the ids just wait; answerSheet calls showNext after each answer.
    // Repeated ids are kept and offered once per entry.
    if (!m_sheet) showNext();
}

void StoreSimulator::showNext() {
    Runtime* rt = m_rt.get();
    // Rejected ids get a failed transaction without a sheet and the loop moves on; opening a sheet
    // ends it. For {"bad id", "coins"} without a catalogue, the first fails because of its space
    // and the second is offered.
    while (rt && !m_sheet && !m_queue.empty()) {
        const std::string id = m_queue.front();
        m_queue.erase(m_queue.begin());
        Product p;
        if (m_mode == StoreMode::Disabled || !findProduct(id, p)) {
            Transaction t;
            t.state = "failed";
            t.productIdentifier = id;
            t.errorType = m_mode == StoreMode::Disabled ? "paymentNotAllowed" : "invalidProduct";
            t.errorString = m_mode == StoreMode::Disabled ? "Purchases are not allowed on this device"
                                                          : "This product is not sold in the store";
            deliver(t);
            continue;
        }
        DialogDef d;
        d.title = "Confirm Your In-App Purchase";
        d.caption = "[Environment: Store Simulator]";
        d.message = "Do you want to buy one " + p.title + " for " + p.localizedPrice + "?";
        d.buttons = {"Cancel", "Buy"};
        // Buttons count from 1, so this is Buy, the same number answerSheet tests for.
        d.enterButton = 2;
        d.width = 540;
        d.onAnswer = [w = std::weak_ptr<Shared>(m_shared), p](int button) {
            auto s = w.lock();
            if (s && s->owner) s->owner->answerSheet(p, button);
        };
        m_sheet = Dialog::open(*rt, std::move(d));
    }
}

void StoreSimulator::answerSheet(const Product& p, int button) {
    // Released first, since showNext opens nothing while m_sheet is set.
    m_sheet.reset();
    Transaction t;
    t.productIdentifier = p.productIdentifier;
    // Anything but Buy counts as a cancellation, including an answer of 0.
    if (button != 2) {
        t.state = "cancelled";
        t.errorType = "paymentCancelled";
        t.errorString = "The player cancelled the purchase";
    } else if (m_mode == StoreMode::Fail) {
        t.state = "failed";
        t.errorType = "simulatedFailure";
        t.errorString = "The store could not complete the purchase";
    } else {
        // Refund mode also lands here; its refund is created later, in finishTransaction.
        t.state = "purchased";
    }
    deliver(t);
    showNext();
}

// Completes a partly filled transaction. Failed and cancelled ones also get an identifier and wait
// in the unfinished list, but only purchases and refunds carry a receipt.
void StoreSimulator::deliver(const Transaction& base) {
    Transaction t = base;
    Shared& s = *m_shared;
    // The counter is raised before use, so a fresh state file starts at 1000000001.
    t.identifier = std::to_string(1000000000 + ++s.counter);
    t.date = isoDate(wallClockSeconds());
    if (t.state == "purchased" || t.state == "refunded")
        t.receipt = base64(Json{{"store", m_store}, {"productId", t.productIdentifier},
                                {"transactionId", t.identifier}, {"purchaseDate", t.date}}
                               .dump());
    // Written before it is handed out, so a crash in between cannot lose a purchase.
    s.unfinished.push_back(t);
    s.save();
    // Posting keeps the listener from running inside purchase or finishTransaction. Without a
    // runtime, the saved entry is left for a later init to bring back.
    if (Runtime* rt = m_rt.get())
        rt->post([w = std::weak_ptr<Shared>(m_shared), t] {
            auto sh = w.lock();
            if (sh && sh->listener) sh->listener(t);
        });
}

void StoreSimulator::finishTransaction(const Transaction& t) {
    Shared& s = *m_shared;
    auto it = std::find_if(s.unfinished.begin(), s.unfinished.end(),
                           [&](const Transaction& u) { return u.identifier == t.identifier; });
    // An unknown or already finished transaction is ignored, so finishing twice cannot cause a
    // second refund.
    if (it == s.unfinished.end()) return;
    // Copied because erase invalidates the iterator, while the refund below still needs the
    // fields.
    const Transaction done = *it;
    s.unfinished.erase(it);
    s.save();
    // Checking for "purchased" ends the chain: finishing the refund itself creates nothing
    // further. The refund gets its own identifier in deliver and points back through the original
    // fields.
    if (m_mode == StoreMode::Refund && done.state == "purchased") {
        Transaction r;
        r.state = "refunded";
        r.productIdentifier = done.productIdentifier;
        r.originalIdentifier = done.identifier;
        r.originalDate = done.date;
        r.originalReceipt = done.receipt;
        deliver(r);
    }
}

std::vector<Transaction> StoreSimulator::unfinished() const { return m_shared->unfinished; }

bool FakePurchases::init(const std::string& store, TransactionListener listener) {
    if (isActive() || std::find(stores.begin(), stores.end(), store) == stores.end()) return false;
    initStore = store;
    m_listener = std::move(listener);
    return true;
}

// Ids from all calls are joined into one flat list, while each call queues its own callback for
// answerProducts.
void FakePurchases::loadProducts(const std::vector<std::string>& ids, std::function<void(const ProductList&)> done) {
    requestedProducts.insert(requestedProducts.end(), ids.begin(), ids.end());
    m_productQueries.push_back(std::move(done));
}

bool FakePurchases::send(const Transaction& t) {
    if (!m_listener) return false;
    // Calls the listener directly, so its effects are visible when send returns, unlike the
    // simulator's posted delivery.
    m_listener(t);
    return true;
}

bool FakePurchases::answerProducts(const ProductList& list) {
    if (m_productQueries.empty()) return false;
    // Moved out and removed before the call, so a callback that starts another query can safely
    // grow the queue.
    auto cb = std::move(m_productQueries.front());
    m_productQueries.erase(m_productQueries.begin());
    if (cb) cb(list);
    return true;
}

}  // namespace pf
