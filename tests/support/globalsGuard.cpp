// Between two tests every global of the game goes back to its start value, whatever the test
// or its fixture did, so no test passes or fails because of the one before it. The build
// compiles this file into each test binary and names the layers the binary links
// (GD_TEST_LINKS_<layer>): a binary resets only the globals it has.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/AppState.h"
#include "platform/Services.h"

#if defined(GD_TEST_LINKS_rules)
#include "core/consts.h"
#endif
#if defined(GD_TEST_LINKS_core)
#include "core/music.h"
#endif
#if defined(GD_TEST_LINKS_state)
#include "state/DBManager.h"
#include "state/character.h"
#include "state/user.h"
#endif
#if defined(GD_TEST_LINKS_store)
#include "economy/gameStore.h"
#endif

namespace {

class GlobalsGuard : public ::testing::EmptyTestEventListener {
public:
    // The constants as the program starts with them, before any test loads settings into them.
    void OnTestProgramStart(const ::testing::UnitTest&) override {
#if defined(GD_TEST_LINKS_rules)
        m_consts = std::make_unique<Consts>(consts);
#endif
    }
    void OnTestStart(const ::testing::TestInfo&) override { reset(); }
    void OnTestEnd(const ::testing::TestInfo&) override { reset(); }

private:
    void reset() {
        AppState = AppStateRecord();
        pf::services().reset();
#if defined(GD_TEST_LINKS_rules)
        if (m_consts) consts = *m_consts;
#endif
#if defined(GD_TEST_LINKS_core)
        music.reset();
#endif
#if defined(GD_TEST_LINKS_state)
        DBManager.detach();
        DBManager.settings() = SavedSettings{};
        DBManager.setFilePath("");
        DBManager.setSaveFailureListener({});
        character = ProgressRecord{};
        user = AccountRecord{};
#endif
#if defined(GD_TEST_LINKS_store)
        gameStore.reset();
#endif
    }

#if defined(GD_TEST_LINKS_rules)
    std::unique_ptr<Consts> m_consts;
#endif
};

// Listeners are set up before main runs the tests; GoogleTest owns and deletes the guard.
const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GlobalsGuard);
    return true;
}();

}  // namespace
