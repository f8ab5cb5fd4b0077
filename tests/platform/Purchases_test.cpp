/*
 * Runs the store simulator through whole purchases and checks the transactions that come out. A
 * test starts the store with a handler that collects them in got, asks for products, answers the
 * sheets by button press, then steps frames until the answers are delivered. Nearly all the order
 * in these tests follows from that: request, press, frame, check. Restarting the runtime stands
 * for the game being closed and opened again. Two plain tests at the end of the purchase flow
 * cover the recording fake and the JSON form of a transaction.
 */
#include "platform/Purchases.h"

#include "ServiceFixture.h"

namespace {

const std::string kCoin = "com.radededidodoze.glimmerdew.coin1";

// got belongs to the fixture and outlives startRuntime(), so a test that restarts or loops has to
// clear it before counting again. The handler captures this, so the fixture must outlive the
// store's use of it.
class StoreTest : public pf::test::ServiceFixture {
protected:
    // The game's side: records transactions and finishes them, as its handler does.
    void initStore(bool finish = true) {
        // ASSERT_TRUE leaves only initStore() when it fails; the calling test runs on and fails at
        // its own checks.
        ASSERT_TRUE(store().init("apple", [this, finish](const pf::Transaction& t) {
            // Recorded as a copy before finishing, so got holds the transaction as it was
            // delivered.
            got.push_back(t);
            if (finish) store().finishTransaction(t);
        }));
    }
    // Looks the simulator up on each call, so that no reference is kept across startRuntime(). The
    // cast to a reference throws std::bad_cast if the service is some other store.
    pf::StoreSimulator& store() { return dynamic_cast<pf::StoreSimulator&>(pf::services().purchases()); }
    std::vector<pf::Transaction> got;
};

}  // namespace

TEST_F(StoreTest, TheSheetAnswersBuyAndCancel) {
    const struct {
        int button;  // 2 = Buy, 1 = Cancel, 0 = Escape
        const char* state;
    } cases[] = {{2, "purchased"}, {1, "cancelled"}, {0, "cancelled"}};
    initStore();
    // The three answers share one store, so a sheet or transaction left over from one case would
    // show up in the next.
    for (const auto& c : cases) {
        got.clear();
        store().purchase({kCoin});
        ASSERT_TRUE(store().sheet());
        frame();
        EXPECT_TRUE(got.empty()) << "nothing happens before the player answers";
        if (c.button)
            press(c.button);
        else
            key("back");
        frame();
        ASSERT_EQ(got.size(), 1u) << c.state;
        const pf::Transaction& t = got[0];
        EXPECT_EQ(t.state, c.state);
        EXPECT_EQ(t.productIdentifier, kCoin);
        // A cancelled attempt carries an identifier too, although it has no receipt.
        EXPECT_FALSE(t.identifier.empty());
        // Checks the shape by length: 10 characters of date, T, 8 of time and Z make 20.
        EXPECT_EQ(t.date.size(), 20u) << t.date;  // 2023-11-14T22:13:20Z
        // One line covers both directions: a purchase must have a receipt, a cancelled one must
        // not. The std::string makes this a comparison of text, not of pointers.
        EXPECT_EQ(t.receipt.empty(), std::string(c.state) != "purchased");
        EXPECT_FALSE(store().sheet());
    }
    // The handler finished the cancelled transactions as well, so none may stay on the list.
    EXPECT_TRUE(store().unfinished().empty());
}

// Fail and Refund still show the sheet and wait for Buy; Disabled answers with no sheet to press.
// The mode is changed on a store already running, so it has to take effect without a new init.
TEST_F(StoreTest, ForcedModesAnswerAsTheirStoreWould) {
    const struct {
        pf::StoreMode mode;
        std::vector<std::string> states;
    } cases[] = {
        {pf::StoreMode::Fail, {"failed"}},
        {pf::StoreMode::Refund, {"purchased", "refunded"}},
        {pf::StoreMode::Disabled, {"failed"}},
    };
    initStore();
    for (const auto& c : cases) {
        got.clear();
        store().setMode(c.mode);
        EXPECT_EQ(store().canMakePurchases(), c.mode != pf::StoreMode::Disabled);
        store().purchase({kCoin});
        if (c.mode != pf::StoreMode::Disabled) press(2);
        // Refund sends two transactions, so one frame may not be enough. The spare frames would
        // also reveal an extra transaction in the other modes.
        for (int i = 0; i < 3; ++i) frame();
        std::vector<std::string> states;
        for (const auto& t : got) states.push_back(t.state);
        EXPECT_EQ(states, c.states);
        // A wrong count has already failed above; the size check here keeps got[1] from being read
        // out of range.
        if (c.mode == pf::StoreMode::Refund && got.size() == 2) {
            EXPECT_EQ(got[1].originalIdentifier, got[0].identifier);
        }
        if (c.mode == pf::StoreMode::Fail && !got.empty()) {
            EXPECT_FALSE(got[0].errorString.empty());
        }
    }
    EXPECT_TRUE(pf::storeModeFromName("disabled") == pf::StoreMode::Disabled);
    // An unknown name falls back to Normal instead of being reported.
    EXPECT_TRUE(pf::storeModeFromName("nonsense") == pf::StoreMode::Normal);
}

TEST_F(StoreTest, AnUnfinishedPurchaseComesBackAtTheNextInit) {
    initStore(/*finish=*/false);
    store().purchase({kCoin});
    press(2);
    frame();
    ASSERT_EQ(got.size(), 1u);
    // Copied out, because got.clear() below destroys the transaction it came from.
    const std::string id = got[0].identifier;

    startRuntime();  // the game ended before it finished the transaction
    got.clear();
    initStore();
    // Old transactions wait for a frame, so the handler is not entered before init() has returned
    // to the game.
    EXPECT_TRUE(got.empty()) << "delivered inside init";
    frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].state, "purchased");
    // The same identifier shows that this is the old purchase delivered again, not a new one.
    EXPECT_EQ(got[0].identifier, id);

    startRuntime();  // finished now: nothing comes back
    got.clear();
    initStore();
    frame();
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(std::filesystem::exists(docs() + "/glimmerdewDB.json")) << "never the game's save file";
}

TEST_F(StoreTest, ProductsHavePricesAndUnknownIdsAreInvalid) {
    initStore();
    store().setCatalogue({{kCoin, "1000 Coins", "", "0,99 €", 0.99}});
    // Empty means not answered yet, which an empty product list could not express. It is captured
    // by reference and must live until the frame that delivers the answer.
    std::optional<pf::ProductList> list;
    store().loadProducts({kCoin, "com.radededidodoze.glimmerdew.nothing"}, [&](const pf::ProductList& l) { list = l; });
    EXPECT_FALSE(list.has_value());
    frame();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->products.size(), 1u);
    EXPECT_EQ(list->products[0].localizedPrice, "0,99 €");
    EXPECT_EQ(list->invalidProducts, std::vector<std::string>{"com.radededidodoze.glimmerdew.nothing"});

    // An id outside the catalogue fails at the next frame without ever asking the player.
    store().purchase({"com.radededidodoze.glimmerdew.nothing"});
    frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].state, "failed");
    EXPECT_FALSE(store().sheet());
}

// Descriptions add names and prices but do not limit what is sold: an id without one is still
// listed, under the last part of its id and a default price. Empty fields in a description fall
// back the same way, so coin3 keeps its short name. Only the malformed id is refused.
TEST_F(StoreTest, TheGamesDescriptionsNameItsProductsInTheListAndOnTheSheet) {
    const std::string time = "com.radededidodoze.glimmerdew.puzmoretime";
    const std::string other = "com.radededidodoze.glimmerdew.puzmoreballs";
    const std::string halfDescribed = "com.radededidodoze.glimmerdew.coin3";
    initStore();
    store().describeProducts({{kCoin, "1000 Coins", "Coins to spend.", "0,99 €", 0.99},
                              {time, "30 Extra Seconds", "More time.", "1,29 €", 1.29},
                              {halfDescribed, "", "", "", 0}});
    std::optional<pf::ProductList> list;
    store().loadProducts({kCoin, time, other, halfDescribed, "no such id!"},
                         [&](const pf::ProductList& l) { list = l; });
    frame();
    ASSERT_TRUE(list.has_value());
    const struct {
        std::string id, title, description, price;
    } expected[] = {
        {kCoin, "1000 Coins", "Coins to spend.", "0,99 €"},
        {time, "30 Extra Seconds", "More time.", "1,29 €"},
        {other, "puzmoreballs", "", "$0.99"},  // not described: the simulator's own naming
        {halfDescribed, "coin3", "", "$0.99"},
    };
    // Guards the indexing below; the products must also come in the order they were asked for.
    ASSERT_EQ(list->products.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const pf::Product& p = list->products[i];
        EXPECT_EQ(p.productIdentifier, expected[i].id);
        EXPECT_EQ(p.title, expected[i].title);
        EXPECT_EQ(p.description, expected[i].description);
        EXPECT_EQ(p.localizedPrice, expected[i].price);
    }
    EXPECT_DOUBLE_EQ(list->products[1].price, 1.29);
    EXPECT_EQ(list->invalidProducts, std::vector<std::string>{"no such id!"});

    store().purchase({time, other});
    ASSERT_TRUE(store().sheet());
    const std::string message = store().sheet()->def().message;
    EXPECT_NE(message.find("30 Extra Seconds"), std::string::npos) << message;
    EXPECT_NE(message.find("1,29 €"), std::string::npos) << message;
    EXPECT_EQ(message.find(time), std::string::npos) << "never the raw id: " << message;
    press(2);
    // The second id was never described, so its sheet has to use the fallback name.
    ASSERT_TRUE(store().sheet());
    EXPECT_NE(store().sheet()->def().message.find("puzmoreballs"), std::string::npos);
    press(1);
    frame();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].productIdentifier, time);
    EXPECT_EQ(got[0].state, "purchased");
}

TEST_F(StoreTest, SeveralIdsAreSoldOneSheetAfterTheOther) {
    initStore();
    store().purchase({kCoin, "com.radededidodoze.glimmerdew.puzmoreballs"});
    press(2);
    // The next sheet is open straight after the press, with no frame between. Both results are
    // then delivered by the single frame below, in the order of the ids.
    ASSERT_TRUE(store().sheet()) << "second sheet";
    press(1);
    frame();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].state, "purchased");
    EXPECT_EQ(got[1].state, "cancelled");
    EXPECT_EQ(got[1].productIdentifier, "com.radededidodoze.glimmerdew.puzmoreballs");
}

// Here init() itself is refused, unlike Disabled, where the store starts and answers a purchase
// with a failure.
TEST_F(StoreTest, WithoutAStoreNothingStarts) {
    store().setMode(pf::StoreMode::Unavailable);
    EXPECT_TRUE(store().availableStores().empty());
    EXPECT_FALSE(store().init("apple", {}));
    EXPECT_FALSE(store().canMakePurchases());
    store().purchase({kCoin});
    EXPECT_FALSE(store().sheet());
}

TEST(FakePurchases, RecordsAndPlaysTransactions) {
    pf::FakePurchases store;
    std::vector<std::string> states;
    // Before init() there is no handler to receive a transaction, so send() reports false.
    EXPECT_FALSE(store.send({}));
    ASSERT_TRUE(store.init("google", [&](const pf::Transaction& t) { states.push_back(t.state); }));
    // A second init() is refused and must leave the first handler in place, as the transaction
    // sent below shows.
    EXPECT_FALSE(store.init("google", {}));
    store.purchase({"a"});
    pf::Transaction t;
    t.state = "purchased";
    store.send(t);
    EXPECT_EQ(store.purchased.size(), 1u);
    // One entry, from send(): purchase() only records the request and produces no transaction of
    // its own.
    EXPECT_EQ(states, std::vector<std::string>{"purchased"});
}

TEST(Transaction, JsonKeepsOnlyTheFieldsSet) {
    pf::Transaction t;
    t.state = "refunded";
    t.originalIdentifier = "7";
    const pf::Json j = t.toJson();
    // Comparing the whole object proves that unset fields are left out, not written as empty
    // strings.
    EXPECT_EQ(j, (pf::Json{{"state", "refunded"}, {"originalIdentifier", "7"}}));
    const pf::Transaction back = pf::Transaction::fromJson(j);
    EXPECT_EQ(back.state, "refunded");
    EXPECT_EQ(back.originalIdentifier, "7");
    EXPECT_TRUE(back.receipt.empty());
}

TEST_F(StoreTest, TheDefaultModeReachesTheNextSimulator) {
    pf::StoreSimulator::setDefaultMode(pf::StoreMode::Disabled);
    startRuntime();
    const bool disabled = store().mode() == pf::StoreMode::Disabled;
    // The default is static and would carry over into later tests, so it is cleared before the
    // result is checked. It applies to simulators made afterwards, which is why the runtime is
    // restarted first.
    pf::StoreSimulator::setDefaultMode(std::nullopt);
    EXPECT_TRUE(disabled);
}

TEST_F(StoreTest, TheEnvironmentForcesAMode) {
    // Must be set before startRuntime() to reach the new simulator. The variable belongs to the
    // whole process, so it is removed again before the check.
    setenv("GLIMMERDEW_STORE", "refund", 1);
    startRuntime();
    const pf::StoreMode mode = store().mode();
    unsetenv("GLIMMERDEW_STORE");
    EXPECT_TRUE(mode == pf::StoreMode::Refund);
}
