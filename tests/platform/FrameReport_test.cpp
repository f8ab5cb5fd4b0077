#include "platform/FrameReport.h"

#include <gtest/gtest.h>

namespace pf {
namespace {

TEST(FrameReport, QuantilesInterpolateBetweenRanksInAnyOrder) {
    struct Case {
        std::vector<double> values;
        double p, want;
    } cases[] = {
        {{}, 0.5, 0},
        {{7}, 0.99, 7},
        {{3, 1, 2}, 0.5, 2},
        {{4, 1, 3, 2}, 0.5, 2.5},  // an even count: halfway between the middle two
        {{10, 0}, 0.25, 2.5},
        {{5, 1, 9}, 1.0, 9},
        {{5, 1, 9}, 0.0, 1},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(quantile(c.values, c.p), c.want) << c.p;
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_NEAR(quantile(hundred, 0.99), 99.01, 1e-9);
}

TEST(FrameReport, SlowFramesAreCountedAgainstBothBudgets) {
    const Json j = summarizeTimes({16.7, 16.8, 33.0, 33.5, 5});
    EXPECT_EQ(j["count"], 5);
    EXPECT_EQ(j["over16_7"], 3);  // a frame of exactly 16.7 ms is on time
    EXPECT_EQ(j["over33"], 1);
    EXPECT_DOUBLE_EQ(j["median"].get<double>(), 16.8);
    EXPECT_DOUBLE_EQ(j["max"].get<double>(), 33.5);
}

TEST(FrameReport, TheFirstFrameHasNoIntervalButItsCostsCount) {
    const Json j = frameReport({{1, 2, -1}, {3, 4, 20}, {5, 6, 40}});
    EXPECT_EQ(j["frames"], 3);
    EXPECT_EQ(j["update"]["count"], 3);
    EXPECT_EQ(j["frame"]["count"], 2);
    EXPECT_DOUBLE_EQ(j["frame"]["median"].get<double>(), 30);
    EXPECT_EQ(j["frame"]["over33"], 1);
}

TEST(FrameReport, ProcessClockHasStartedAndMemoryIsKnown) {
    EXPECT_GE(staticInitMs(), 0);
    EXPECT_GE(processMs(), staticInitMs());
    EXPECT_GT(peakResidentKb(), 0);
}

}  // namespace
}  // namespace pf
