/*
 * Checks when timers fire on the runtime's simulated clock, and how pausing, cancelling, the
 * removal of an owner and exceptions affect them. The tests start timers, move time with advance()
 * or one long step(), and then read what the callbacks recorded.
 */
#include "platform/Timers.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "Harness.h"
#include "platform/Runtime.h"

namespace pf {
namespace {

class TimersTest : public ::testing::Test {
protected:
    Runtime runtime{test::headlessDef()};
    Timers& timers = runtime.timers();
};

TEST_F(TimersTest, TenMillisecondTimerFiresExactlyAtItsDelay) {
    int fired = 0;
    timers.performWithDelay(10, [&] { ++fired; });
    // Just short of the delay; the 0.01 that follows reaches it exactly.
    runtime.advance(9.99);
    EXPECT_EQ(fired, 0);
    runtime.advance(0.01);
    EXPECT_EQ(fired, 1);
    runtime.advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timers.count(), 0u);
}

TEST_F(TimersTest, ThreeIterationsFireOncePerDelayEvenInsideOneLongFrame) {
    std::vector<int> counts;
    std::vector<double> times;
    TimerDef def;
    def.delay = 100;
    def.iterations = 3;
    def.onTimer = [&](int n) { counts.push_back(n); times.push_back(runtime.now()); };
    TimerId id = timers.start(def);
    runtime.advance(250);
    // The due times are 100, 200 and 300, so 250 ms gives two calls and leaves the third for the
    // long frame. The callback receives the number of the call, counted from 1.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    runtime.step(1000);  // one long frame past the last due time
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(timers.isActive(id));
    timers.cancel(id);  // finished: harmless
}

TEST_F(TimersTest, ZeroIterationsRepeatForeverUntilCancelled) {
    int fired = 0;
    TimerId id = timers.performWithDelay(50, [&] { ++fired; }, 0);
    runtime.advance(1000);
    // 1000 / 50 = 20, which includes the call due exactly at 1000.
    EXPECT_EQ(fired, 20);
    timers.cancel(id);
    runtime.advance(1000);
    EXPECT_EQ(fired, 20);
}

TEST_F(TimersTest, PauseKeepsTheRemainingTimeUntilResume) {
    int fired = 0;
    TimerId id = timers.performWithDelay(300, [&] { ++fired; });
    runtime.advance(100);
    timers.pause(id);
    // 100 of the 300 ms were used before the pause.
    EXPECT_DOUBLE_EQ(timers.remaining(id), 200);
    runtime.advance(1000);
    EXPECT_EQ(fired, 0);
    // A paused timer still counts as active.
    EXPECT_TRUE(timers.isActive(id));
    timers.resume(id);
    // The 1000 ms spent paused do not count: 199 stays one short of the remaining 200.
    runtime.advance(199);
    EXPECT_EQ(fired, 0);
    runtime.advance(1);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimersTest, OwnedTimerDiesWithItsObject) {
    auto rect = newRect(0, 0, 10, 10);
    int fired = 0;
    TimerDef def;
    def.delay = 10;
    def.owner = rect;
    def.onTimer = [&](int) { ++fired; };
    TimerId id = timers.start(def);
    rect->removeSelf();
    // The timer ends with removeSelf() itself, before time moves again.
    EXPECT_FALSE(timers.isActive(id));
    runtime.advance(100);
    EXPECT_EQ(fired, 0);
}

TEST_F(TimersTest, CallbacksMayCancelAndStartTimersDuringAnUpdate) {
    std::vector<std::string> log;
    // Declared ahead so that the first callback can capture it by reference; it gets its value
    // before time moves.
    TimerId second;
    timers.performWithDelay(10, [&] {
        log.push_back("first");
        // Both timers are due at 10 ms, and cancelling must still stop the second within the same
        // update.
        timers.cancel(second);
        // Even with no delay, a timer started from a callback waits for a later update, which
        // keeps an update from feeding itself.
        timers.performWithDelay(0, [&] { log.push_back("started"); });
    });
    second = timers.performWithDelay(10, [&] { log.push_back("second"); });
    runtime.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    runtime.advance(20);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "started"}));
}

TEST_F(TimersTest, ExceptionInATimerGoesToTheErrorHandlerAndTheLoopGoesOn) {
    std::vector<std::string> errors;
    runtime.setErrorHandler([&](const std::string& m) { errors.push_back(m); return true; });
    int after = 0;
    timers.performWithDelay(10, [] { throw std::runtime_error("boom"); });
    timers.performWithDelay(20, [&] { ++after; });
    runtime.advance(50);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "boom");
    // The timer due at 20 ms still fires within the same advance() in which the one at 10 ms
    // threw.
    EXPECT_EQ(after, 1);
    // The error is counted even though the handler returned true.
    EXPECT_EQ(runtime.errorCount(), 1);
}

}  // namespace
}  // namespace pf
