// Smoke runs of shipped levels in the game scene with the header, each move photographed
// before, during its removal and after; the pictures land in the build folder (shots/).
#include <gtest/gtest.h>

#include <filesystem>

#include "play/hud.h"
#include "play/scene1.h"
#include "play/scene1_env.h"

namespace {

using scene1env::Env;
using scene1env::headerFor;
using scene1env::shippedLevel;
using scene1env::shotsDir;

// A swap that removes something, found by trying each on a copy of the rules.
std::optional<std::pair<CellPos, CellPos>> productiveSwap(const BoardModel& m) {
    // Each cell is paired only with the cell in the next column and the one in the next row, so a
    // neighbouring pair comes up once. A partner may lie one past the last column or row; the null
    // check on the report covers swaps that give none.
    for (int c = 1; c <= m.cols(); ++c)
        for (int r = 1; r <= m.rows(); ++r)
            for (CellPos b : {CellPos{c + 1, r}, CellPos{c, r + 1}}) {
                // playSwap changes the board it runs on, so each attempt gets a fresh copy and the
                // scene's own model stays as it is.
                BoardModel copy = m;
                auto rep = copy.playSwap({c, r}, b);
                if (rep && rep->groupsRemoved > 0) return std::make_pair(CellPos{c, r}, b);
            }
    return std::nullopt;
}

// The fallback move when no swap removes anything: a cell to tap. An empty list gives nullopt,
// since front() needs at least one element.
std::optional<CellPos> emptyCell(const BoardModel& m) {
    if (m.emptyCells().empty()) return std::nullopt;
    return m.emptyCells().front();
}

// Returns void because GTEST_SKIP and the ASSERT macros leave a function with a bare return.
void playLevel(int n, int moves) {
    Env env(true);
    if (!env.hasPictures) GTEST_SKIP() << "the build's pictures are not there";
    const std::optional<LevelRecord> shipped = shippedLevel(n);
    ASSERT_TRUE(shipped.has_value());
    const LevelRecord& level = *shipped;
    headerFor(level);
    Scene1* s = env.play(level);
    ASSERT_NE(s, nullptr);
    // The wait grows with the board, 100 ms a cell plus 1500: an 8 by 9 board gets 8700 ms before
    // the first move.
    env.rt->advance(100.0 * level.cols() * level.rows() + 1500);
    const auto dir = shotsDir();
    const std::string base = (dir / ("L" + std::to_string(n))).string();
    ASSERT_TRUE(env.rt->screenshot(base + "_0_start.png"));
    for (int k = 1; k <= moves && !s->levelEnded(); ++k) {
        const std::string tag = base + "_" + std::to_string(k);
        if (auto sw = productiveSwap(*s->model)) {
            env.swipe(s->geo.cellCentre(sw->first.col, sw->first.row), s->geo.cellCentre(sw->second.col, sw->second.row));
            env.rt->advance(420);
        } else if (auto e = emptyCell(*s->model)) {
            env.tap(s->geo.cellCentre(e->col, e->row));
            env.rt->advance(150);
        } else {
            // With neither a swap nor an empty cell the run ends early, which is no failure.
            break;
        }
        EXPECT_TRUE(env.rt->screenshot(tag + "_during.png"));
        env.rt->advance(1800);
        EXPECT_TRUE(env.rt->screenshot(tag + "_after.png"));
    }
    // Checked last, so that an error raised during any of the moves fails the run.
    EXPECT_EQ(env.rt->errorCount(), 0) << env.rt->lastError();
}

TEST(Scene1Shots, Level1) {
    playLevel(1, 3);
}

TEST(Scene1Shots, Level200) {
    playLevel(200, 4);
}

}  // namespace

// The keyboard's cursor, a held candy and the boosters' numbers on a shipped level with all four
// boosters open.
TEST(Scene1Shots, KeyboardCursorAndBoosterNumbers) {
    Env env(true);
    if (!env.hasPictures) GTEST_SKIP() << "the build's pictures are not there";
    std::optional<LevelRecord> shipped = shippedLevel(40);
    ASSERT_TRUE(shipped.has_value());
    LevelRecord& level = *shipped;
    // Set before headerFor, which gives the header a timer duration only when the level has a time
    // limit.
    level.maxTimeLimit = 90;
    headerFor(level);
    Scene1* s = env.play(level);
    ASSERT_NE(s, nullptr);
    env.rt->advance(100.0 * level.cols() * level.rows() + 1500);
    for (const char* k : {"right", "up"}) {
        pf::KeyEvent e;
        e.keyName = k;
        s->onKeyboard(e);
    }
    env.rt->advance(200);
    ASSERT_TRUE(s->keyCursor.isShown());
    for (const auto& badge : s->boosterKeyBadges) EXPECT_TRUE(badge->isVisible);
    ASSERT_TRUE(env.rt->screenshot((shotsDir() / "keyboard_cursor.png").string()));
    pf::KeyEvent pick;
    pick.keyName = "space";
    s->onKeyboard(pick);
    env.rt->advance(200);
    ASSERT_TRUE(env.rt->screenshot((shotsDir() / "keyboard_held.png").string()));
}
