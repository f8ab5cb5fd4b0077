#include "economy/gameStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/AppState.h"
#include "core/consts.h"
#include "platform/Alert.h"
#include "platform/Analytics.h"
#include "platform/Purchases.h"
#include "platform/Services.h"
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#include "ui/testEnv.h"

namespace {

using Value = std::optional<int>;

// What the pending callbacks received.
struct Calls {
    // An empty vector means never called; an entry of nullopt means called without a value, as for
    // combos and life refills.
    std::vector<Value> success, failure;
    GameStore::Callback onSuccess() {
        // The callback captures this object, so a Calls has to live until its purchase is
        // answered. The loops below that use a local one get their answer within the same pass.
        return [this](Value v) { success.push_back(v); };
    }
    GameStore::Callback onFailure() {
        return [this](Value v) { failure.push_back(v); };
    }
};

class StoreTest : public ::testing::Test {
protected:
    testenv::Env env;
    // Not owned: the service registry holds both objects, and these pointers stop being usable
    // when TearDown resets it.
    pf::FakeAnalytics* analytics = nullptr;
    pf::FakeAlerts* alerts = nullptr;
    Calls calls;

    void SetUp() override {
        pf::services().reset();
        auto a = std::make_unique<pf::FakeAnalytics>();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        analytics = a.get();
        pf::services().setAnalytics(std::move(a));
        auto al = std::make_unique<pf::FakeAlerts>();
        alerts = al.get();
        pf::services().setAlerts(std::move(al));

        consts.isAmazon = false;
        consts.isSimulator = false;
        character = ProgressRecord{};
        user = AccountRecord{};
        // The save manager is attached anew and given this test's path before loadGame, so neither
        // the load nor later saves touch another test's file.
        DBManager.detach();
        DBManager.attach(AppState);
        DBManager.setFilePath(savePath());
        DBManager.loadGame();
        gameStore.reset();
    }
    void TearDown() override {
        consts.isAmazon = false;
        consts.isSimulator = false;
        AppState.storeInitiated = false;
        // Drops the services while env is still alive, since the simulator is built on env.rt.
        pf::services().reset();
    }

    std::string savePath() const { return (env.dir / "docs" / "glimmerdewDB.json").string(); }
    // A missing or unreadable file becomes an empty object, so tests can ask it for keys before
    // anything was saved.
    pf::Json savedFile() const { return pf::Storage::readJson(savePath()).value_or(pf::Json::object()); }
    // Every simulator made within one test uses this same file, which is how a purchase can pass
    // from an earlier run to a later one.
    std::string storeFile() const { return (env.dir / "docs" / "store.json").string(); }

    // Ownership goes to the service registry; the returned reference is good only while this
    // simulator stays installed, so a second call calls for the new reference.
    pf::StoreSimulator& useSimulator(pf::StoreMode mode = pf::StoreMode::Normal) {
        auto s = std::make_unique<pf::StoreSimulator>(*env.rt, storeFile());
        s->setMode(mode);
        pf::StoreSimulator& ref = *s;
        pf::services().setPurchases(std::move(s));
        return ref;
    }
    pf::FakePurchases& useFake() {
        auto f = std::make_unique<pf::FakePurchases>();
        pf::FakePurchases& ref = *f;
        pf::services().setPurchases(std::move(f));
        return ref;
    }
    // Answers the simulator's sheet (2 Buy, 1 Cancel) and lets the transaction arrive.
    void answerSheet(pf::StoreSimulator& s, int button) {
        // A failed ASSERT in a helper leaves only the helper, not the test that called it.
        ASSERT_TRUE(s.sheet());
        s.sheet()->answer(button);
        env.rt->advance(50);
    }
    // Counts the events of one name. An empty id accepts them all; otherwise an event without an
    // "id" parameter is passed over, the count check keeping at() from throwing.
    int eventCount(const std::string& name, const std::string& id = "") const {
        return int(std::count_if(analytics->events.begin(), analytics->events.end(), [&](const auto& e) {
            return e.name == name && (id.empty() || (e.params.count("id") && e.params.at("id") == id));
        }));
    }
    // The identifier is what tells a new purchase from one delivered again; "77" also gives the
    // receipt "r77".
    static pf::Transaction purchased(const std::string& key, const std::string& identifier) {
        pf::Transaction t;
        t.state = "purchased";
        t.productIdentifier = gameStore.storeId(key);
        t.identifier = identifier;
        t.receipt = "r" + identifier;
        return t;
    }
};

TEST(GameStoreKinds, SubstringRulesInOrder) {
    // The order matters because the rules look for substrings: "combocoin2puzfilllife" also
    // contains "coin" and "puzfilllife", so the combo rule has to come first. The full store id at
    // the end shows that the prefix does not disturb the match.
    const std::pair<const char*, ProductKind> cases[] = {
        {"combocoin2puzfilllife", ProductKind::Combo},  {"coin3", ProductKind::Coin},
        {"puzmoreactions", ProductKind::MoreActions},   {"puzmoreballs", ProductKind::MoreBalls},
        {"puzremoveball", ProductKind::RemoveBalls},    {"puzmoretime", ProductKind::MoreTime},
        {"puzfilllife", ProductKind::FillLife},         {"bonus", ProductKind::None},
        {"com.radededidodoze.glimmerdew.coin1", ProductKind::Coin},
    };
    for (const auto& [id, kind] : cases) EXPECT_EQ(GameStore::productKind(id), kind) << id;
    // The number in a combo's key is not that of its coin pack: combo3 contains coin2.
    EXPECT_EQ(gameStore.storeId("combo3"), "com.radededidodoze.glimmerdew.combocoin2puzfilllife");
    EXPECT_EQ(gameStore.storeId("nothing"), "");
}

TEST_F(StoreTest, InitChoosesTheStoreAndTakesTheLocalizedPrices) {
    struct Case {
        std::vector<std::string> stores;
        bool amazon;
        std::string chosen;  // empty: not initialised
    };
    // The order of the offered stores does not decide: apple is chosen although google is listed
    // first. With no store offered, init leaves storeInitiated false.
    const Case cases[] = {
        {{"google", "apple"}, false, "apple"},
        {{"google"}, false, "google"},
        {{}, false, ""},
        {{"amazon"}, true, "amazon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Both the flag and the store are reset for each case, since init on a store already
        // running changes nothing.
        AppState.storeInitiated = false;
        gameStore.reset();
        consts.isAmazon = c.amazon;
        pf::FakePurchases& fake = useFake();
        fake.stores = c.stores;
        gameStore.init();
        EXPECT_EQ(fake.initStore, c.chosen);
        EXPECT_EQ(AppState.storeInitiated, !c.chosen.empty());
        if (c.chosen.empty()) continue;
        ASSERT_EQ(fake.requestedProducts.size(), GameStore::productKeys().size());
        EXPECT_EQ(fake.requestedProducts.front(), "com.radededidodoze.glimmerdew.coin1");
        EXPECT_EQ(fake.requestedProducts.back(), "com.radededidodoze.glimmerdew.combocoin3puzfilllife");
        pf::ProductList list;
        // The answer covers only coin2 and rejects combo5, so coin1, which is in neither list,
        // must keep its default price.
        list.products.push_back({gameStore.storeId("coin2"), "Coins", "", "2,29 €", 2.29});
        list.invalidProducts.push_back(gameStore.storeId("combo5"));
        ASSERT_TRUE(fake.answerProducts(list));
        EXPECT_EQ(gameStore.inAppProducts.at("coin2").localizedPrice, "2,29 €");
        EXPECT_EQ(gameStore.inAppProducts.at("coin1").localizedPrice, "0.99$");
        // A second init changes nothing.
        gameStore.init();
        EXPECT_EQ(fake.requestedProducts.size(), GameStore::productKeys().size());
    }
}

TEST_F(StoreTest, TheSimulatorNamesEveryProductAsTheGameDoes) {
    const struct {
        const char* key;
        const char* title;
        const char* price;
        double amount;
    } cases[] = {
        {"coin1", "1000 Coins", "0.99$", 0.99},
        {"coin3", "10000 Coins", "4.99$", 4.99},
        {"puzmoreactions", "5 Extra Moves", "0.99$", 0.99},
        {"puzmoreballs", "3 Add Candy Boosters", "0.99$", 0.99},
        {"puzremoveball", "3 Remove Candy Boosters", "1.99$", 1.99},
        {"puzmoretime", "30 Extra Seconds", "0.99$", 0.99},
        {"puzfilllife", "Life Refill", "0.99$", 0.99},
        {"combo3", "3000 Coins + Life Refill", "1.99$", 1.99},
        {"combo1", "1000 Coins + 3 Add Candy Boosters", "0.99$", 0.99},
    };
    pf::StoreSimulator& sim = useSimulator();
    gameStore.init();
    std::vector<std::string> ids;
    for (const std::string& key : GameStore::productKeys()) ids.push_back(gameStore.storeId(key));
    std::optional<pf::ProductList> list;
    // Asks the simulator directly, besides the request made by init, because the titles and
    // descriptions are checked on the service's own list. The advance below lets the answers
    // arrive.
    sim.loadProducts(ids, [&](const pf::ProductList& l) { list = l; });
    env.rt->advance(50);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->products.size(), ids.size());
    for (const pf::Product& p : list->products) {
        EXPECT_FALSE(p.description.empty()) << p.productIdentifier;
        // A percent sign left in a title would point to a placeholder that was never filled in
        // with its number.
        EXPECT_EQ(p.title.find("%"), std::string::npos) << p.title;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto it = std::find_if(list->products.begin(), list->products.end(),
                               [&](const pf::Product& p) { return p.productIdentifier == gameStore.storeId(c.key); });
        ASSERT_NE(it, list->products.end());
        EXPECT_EQ(it->title, c.title);
        EXPECT_EQ(it->localizedPrice, c.price);
        EXPECT_DOUBLE_EQ(it->price, c.amount);
        EXPECT_EQ(gameStore.inAppProducts.at(c.key).localizedPrice, c.price) << "the store's answer came back";
    }

    // The value given to the callback is the number in the title: 30 for "30 Extra Seconds".
    gameStore.purchase("puzmoretime", calls.onSuccess(), calls.onFailure());
    ASSERT_TRUE(sim.sheet());
    const std::string message = sim.sheet()->def().message;
    EXPECT_NE(message.find("30 Extra Seconds"), std::string::npos) << message;
    EXPECT_NE(message.find("0.99$"), std::string::npos) << message;
    answerSheet(sim, 2);
    EXPECT_EQ(calls.success, std::vector<Value>{30});
}

TEST_F(StoreTest, DescribedPricesCarryTheAmountOfTheirText) {
    // Whichever of comma and dot comes last is the decimal mark, and the other one groups
    // thousands: "1.099,00 €" gives 1099 and "$1,099.50" gives 1099.5. A text without digits gives
    // 0.
    const std::pair<const char*, double> cases[] = {
        {"0.99$", 0.99}, {"$1.99", 1.99}, {"2,29 €", 2.29}, {"1.099,00 €", 1099},
        {"$1,099.50", 1099.5}, {"¥120", 120}, {"free", 0},
    };
    for (const auto& [text, amount] : cases) {
        // The amount is worked out from the current text on each call to productDescriptions, so
        // changing the text is enough and no store has to be initialised.
        gameStore.inAppProducts.at("coin2").localizedPrice = text;
        const auto products = gameStore.productDescriptions();
        auto it = std::find_if(products.begin(), products.end(),
                               [](const pf::Product& p) { return p.productIdentifier == gameStore.storeId("coin2"); });
        ASSERT_NE(it, products.end());
        EXPECT_EQ(it->localizedPrice, text);
        EXPECT_DOUBLE_EQ(it->price, amount) << text;
    }
}

TEST_F(StoreTest, Combo1GrantsCoinsAndBoostersWithOneRecordAndOneSave) {
    pf::StoreSimulator& sim = useSimulator();
    gameStore.init();
    const int64_t xp = character.totalxp;
    gameStore.purchase("combo1", calls.onSuccess(), calls.onFailure());
    EXPECT_TRUE(AppState.externalActionActive) << "the sheet is the store's, not the game's";
    // This event marks the attempt, not its success: it is already counted while the sheet still
    // waits for an answer.
    EXPECT_EQ(eventCount(consts.analyticsEvents.purchaseOK), 1);
    answerSheet(sim, 2);

    EXPECT_EQ(character.totalxp, xp + 1000);
    // The same 1000 coins go into a fresh record, so the expected rank follows addCoin instead of
    // a number fixed here.
    ProgressRecord expected;
    expected.addCoin(1000);
    EXPECT_EQ(character.rank, expected.rank) << "the rank rises as far as addCoin takes it";
    EXPECT_EQ(user.AddBallsNum(), 3);
    EXPECT_EQ(user.RemoveBallsNum(), 0);
    ASSERT_EQ(user.transactions.size(), 1u);
    EXPECT_EQ(user.transactions[0]["state"], "purchased");
    EXPECT_EQ(user.transactions[0]["productIdentifier"], gameStore.storeId("combo1"));
    EXPECT_FALSE(user.transactions[0].contains("errorString"));
    // The file has to hold the record and the coins together. A record saved without its coins
    // would make a repeated delivery look already granted, and the coins would be lost.
    const pf::Json file = savedFile();
    ASSERT_TRUE(file.contains("userTransactions"));
    EXPECT_EQ(file["userTransactions"].size(), 1u);
    EXPECT_EQ(file["characterTotalXP"], xp + 1000);
    // A combo has several parts and no single value, so the callback is called once with nullopt.
    EXPECT_EQ(calls.success, std::vector<Value>{std::nullopt});
    EXPECT_TRUE(calls.failure.empty());
    EXPECT_EQ(eventCount(consts.analyticsEvents.purchaseSuccess, gameStore.storeId("combo1")), 1);
    EXPECT_TRUE(sim.unfinished().empty()) << "the transaction is finished";
    EXPECT_FALSE(AppState.externalActionActive);
}

TEST_F(StoreTest, EachProductGrantsItsOwnAndCallsBackWithItsValue) {
    struct Case {
        const char* key;
        Value value;
        int coins, addBalls, removeBalls, lives;
    };
    // Lives start at 2 in each case, so 2 means untouched and 8 means refilled. Coin packs report
    // their coins as the value, while the life refill and the combos report none.
    const Case cases[] = {
        {"puzmoretime", 30, 0, 0, 0, 2},     {"puzmoreactions", 5, 0, 0, 0, 2},
        {"puzremoveball", 3, 0, 0, 3, 2},    {"puzmoreballs", 3, 0, 3, 0, 2},
        {"puzfilllife", std::nullopt, 0, 0, 0, 8}, {"coin3", 10000, 10000, 0, 0, 2},
        {"combo2", std::nullopt, 3000, 0, 3, 2},   {"combo5", std::nullopt, 10000, 0, 0, 8},
    };
    pf::FakePurchases& fake = useFake();
    gameStore.init();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Fresh records on every pass let the expected columns be totals rather than differences.
        // Lives of 2 and a timer of 100 make a refill visible in both fields.
        character = ProgressRecord{};
        user = AccountRecord{};
        character.lives = 2;
        character.timeToLife = 100;
        Calls got;
        gameStore.purchase(c.key, got.onSuccess(), got.onFailure());
        ASSERT_EQ(fake.purchased.back(), std::vector<std::string>{gameStore.storeId(c.key)});
        fake.send(purchased(c.key, std::to_string(++n)));
        EXPECT_EQ(got.success, std::vector<Value>{c.value});
        EXPECT_TRUE(got.failure.empty());
        EXPECT_EQ(character.totalxp, c.coins);
        EXPECT_EQ(user.AddBallsNum(), c.addBalls);
        EXPECT_EQ(user.RemoveBallsNum(), c.removeBalls);
        EXPECT_EQ(character.lives, c.lives);
        // A refill also puts the timer back to 1800; for the other products it is not checked.
        if (c.lives == 8) {
            EXPECT_EQ(character.timeToLife, 1800);
        }
        EXPECT_EQ(user.transactions.size(), 1u);
    }
    // The fake is shared by the whole loop, so this expects one finished transaction per case.
    EXPECT_EQ(fake.finished.size(), std::size(cases));
}

TEST_F(StoreTest, CancelledPurchaseGrantsAndRecordsNothing) {
    pf::StoreSimulator& sim = useSimulator();
    gameStore.init();
    gameStore.purchase("puzmoreballs", calls.onSuccess(), calls.onFailure());
    answerSheet(sim, 1);
    // The failure callback gets the value the product would have had, 3 boosters, although none
    // were granted.
    EXPECT_EQ(calls.failure, std::vector<Value>{3});
    EXPECT_TRUE(calls.success.empty());
    EXPECT_EQ(user.AddBallsNum(), 0);
    EXPECT_TRUE(user.transactions.empty());
    // Accepts a file without the list as well as one with an empty list, since a save may write
    // either.
    EXPECT_FALSE(savedFile().contains("userTransactions") && !savedFile()["userTransactions"].empty());
    EXPECT_EQ(eventCount(consts.analyticsEvents.purchaseFail, gameStore.storeId("puzmoreballs")), 1);
    EXPECT_FALSE(AppState.externalActionActive);
    // A cancelled transaction has to be finished too, or it would stay in the simulator's list of
    // unfinished ones.
    EXPECT_TRUE(sim.unfinished().empty());
}

TEST_F(StoreTest, PurchasesThatCannotStartAlertAndFailWithNothing) {
    struct Case {
        const char* name;
        pf::StoreMode mode;
        bool init;
        bool simulatorBuild;
    };
    // In the first two cases init runs but finds no usable store; in the last two it is never
    // called, and the simulator build is expected to behave just like the ordinary one.
    const Case cases[] = {
        {"no store on the device", pf::StoreMode::Unavailable, true, false},
        {"purchases disabled", pf::StoreMode::Disabled, true, false},
        {"service never initialised", pf::StoreMode::Normal, false, false},
        {"simulator build, service never initialised", pf::StoreMode::Normal, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is global, and one left over from another pass would make the cases without
        // init look initialised.
        AppState.storeInitiated = false;
        consts.isSimulator = c.simulatorBuild;
        analytics->events.clear();
        alerts->shown.clear();
        Calls got;
        pf::StoreSimulator& sim = useSimulator(c.mode);
        if (c.init) gameStore.init();
        gameStore.purchase("puzmoretime", got.onSuccess(), got.onFailure());
        EXPECT_FALSE(sim.sheet());
        ASSERT_EQ(alerts->shown.size(), 1u);
        EXPECT_EQ(alerts->shown[0].title, "Purchase Failed");
        EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
        // No value is reported here, although "puzmoretime" stands for 30: unlike a cancelled
        // purchase, this one never reached the store.
        EXPECT_EQ(got.failure, std::vector<Value>{std::nullopt});
        EXPECT_TRUE(got.success.empty());
        // The attempt is logged even though it fails at once, so both events appear exactly once.
        EXPECT_EQ(eventCount(consts.analyticsEvents.purchaseOK), 1);
        EXPECT_EQ(eventCount(consts.analyticsEvents.purchaseFail), 1);
        EXPECT_FALSE(AppState.externalActionActive);
        // Leaves time for a late transaction, which would show up in the list checked next.
        env.rt->advance(50);
        EXPECT_TRUE(user.transactions.empty());
    }
}

TEST_F(StoreTest, PurchaseLeftUnfinishedByAnEarlierRunIsGrantedAtStart) {
    // The earlier run bought coins and stopped before the transaction reached the game.
    {
        pf::StoreSimulator& earlier = useSimulator();
        // The handler ignores what it receives and finishes nothing, so the bought transaction
        // stays on the unfinished list in the store file.
        ASSERT_TRUE(earlier.init("apple", [](const pf::Transaction&) {}));
        earlier.purchase({gameStore.storeId("coin2")});
        answerSheet(earlier, 2);
        ASSERT_EQ(earlier.unfinished().size(), 1u);
    }
    // A new simulator on the same store file takes the place of the restarted game. Calling init
    // is enough to have the old purchase delivered; no purchase call is made in this run.
    pf::StoreSimulator& sim = useSimulator();
    gameStore.init();
    env.rt->advance(50);
    EXPECT_EQ(character.totalxp, 3000);
    ASSERT_EQ(user.transactions.size(), 1u);
    EXPECT_EQ(savedFile()["userTransactions"].size(), 1u);
    EXPECT_TRUE(sim.unfinished().empty());
    EXPECT_EQ(eventCount(consts.analyticsEvents.purchaseSuccess), 1);
    // No purchase was pending, so the delivery must not leave the flag set either.
    EXPECT_FALSE(AppState.externalActionActive);
}

TEST_F(StoreTest, TransactionDeliveredAgainIsNotGrantedTwice) {
    pf::FakePurchases& fake = useFake();
    gameStore.init();
    // Sent twice with the same identifier. The second delivery adds no coins and no record, yet it
    // is finished again, because the store would otherwise go on offering it.
    const pf::Transaction t = purchased("coin1", "77");
    fake.send(t);
    // The game stopped after saving but before the store heard it was finished.
    fake.send(t);
    EXPECT_EQ(character.totalxp, 1000);
    EXPECT_EQ(user.transactions.size(), 1u);
    EXPECT_EQ(fake.finished.size(), 2u);
}

TEST_F(StoreTest, WrongTypedRecordsInTheSaveFileNeverCostAPurchase) {
    pf::FakePurchases& fake = useFake();
    gameStore.init();
    // None of these may pass for an earlier delivery of "77": the first has a number as its
    // identifier, the second an array as its state, the third null and a boolean, and the last is
    // no object at all.
    user.transactions = {pf::Json{{"identifier", 77}, {"state", "purchased"}},
                         pf::Json{{"identifier", "77"}, {"state", pf::Json::array({"purchased"})}},
                         pf::Json{{"identifier", nullptr}, {"state", true}}, pf::Json("77")};
    fake.send(purchased("coin1", "77"));
    EXPECT_EQ(character.totalxp, 1000) << "granted";
    EXPECT_EQ(fake.finished.size(), 1u) << "and finished";
    // The four odd records stay in the list and the new one is added, which makes five.
    EXPECT_EQ(user.transactions.size(), 5u);
    // Reading the wrongly typed fields must not surface as a runtime error either.
    EXPECT_EQ(env.rt->errorCount(), 0) << env.rt->lastError();
}

TEST_F(StoreTest, OnlyTheAnswerToThePendingPurchaseCallsBack) {
    pf::FakePurchases& fake = useFake();
    gameStore.init();
    gameStore.purchase("puzmoretime", calls.onSuccess(), calls.onFailure());
    // Another product arriving meanwhile (an earlier run's) is granted but is not the answer.
    fake.send(purchased("coin1", "1"));
    // Grants do not depend on a pending purchase; only the callbacks do, and they are matched by
    // product.
    EXPECT_EQ(character.totalxp, 1000);
    EXPECT_TRUE(calls.success.empty());
    fake.send(purchased("puzmoretime", "2"));
    EXPECT_EQ(calls.success, std::vector<Value>{30});
    // A later purchase of the same product, with no purchase pending, calls nobody.
    fake.send(purchased("puzmoretime", "3"));
    // The first matching answer used up the pending purchase, so the third transaction is granted
    // and recorded without a second call.
    EXPECT_EQ(calls.success.size(), 1u);
    EXPECT_EQ(user.transactions.size(), 3u);
}

TEST_F(StoreTest, RefundIsRecordedWithoutTakingBackOrFailingTheSettledPurchase) {
    // In this mode the simulator follows the purchase with a refund, so two transactions arrive in
    // that order; the extra advance below gives the second one time.
    pf::StoreSimulator& sim = useSimulator(pf::StoreMode::Refund);
    gameStore.init();
    gameStore.purchase("puzremoveball", calls.onSuccess(), calls.onFailure());
    answerSheet(sim, 2);
    env.rt->advance(50);
    EXPECT_EQ(calls.success, std::vector<Value>{3});
    EXPECT_TRUE(calls.failure.empty()) << "a refund is not the answer to a purchase";
    // The boosters stay with the player: the refund adds a record but leaves the count at 3.
    EXPECT_EQ(user.RemoveBallsNum(), 3);
    ASSERT_EQ(user.transactions.size(), 2u);
    EXPECT_EQ(user.transactions[1]["state"], "refunded");
    EXPECT_EQ(savedFile()["userTransactions"].size(), 2u);
    // The refund counts as a failure in the analytics only, while the failure callback stays
    // silent because the purchase was already settled.
    EXPECT_EQ(eventCount(consts.analyticsEvents.purchaseFail, gameStore.storeId("puzremoveball")), 1);
    EXPECT_TRUE(sim.unfinished().empty());
}

TEST_F(StoreTest, IdsOutsideTheTableAreGrantedNothing) {
    pf::FakePurchases& fake = useFake();
    gameStore.init();
    // All four contain "coin", so the substring rules alone would give each of them a kind. The
    // grant needs an exact store id from the table, which is why even the bare key "coin3" earns
    // nothing.
    const std::string made[] = {
        "com.radededidodoze.glimmerdew.combocoin3puzmoreballs",  // a combination nobody sells
        "com.radededidodoze.glimmerdew.puzcoin3",                // "puz" before the coin part
        "com.other.game.coin3",
        "coin3",
    };
    int n = 0;
    for (const std::string& id : made) {
        pf::Transaction t;
        t.state = "purchased";
        t.productIdentifier = id;
        // Identifiers run from 1 to 4, so none is taken for a repeated delivery and each leaves
        // its own record.
        t.identifier = std::to_string(++n);
        fake.send(t);
    }
    EXPECT_EQ(character.totalxp, 0);
    EXPECT_EQ(user.AddBallsNum(), 0);
    EXPECT_EQ(user.transactions.size(), std::size(made)) << "every transaction is still recorded";
}

}  // namespace
