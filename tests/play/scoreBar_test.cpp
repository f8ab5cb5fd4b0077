/*
 * Runs the score bar of a play page through virtual time: how it starts from the progress record,
 * how a gain fills it, how rank thresholds split that gain, and what is committed when the page is
 * left. Tests set the global `character` record before building a bar, because the bar takes its
 * starting numbers from it. `updateScore` starts the fill and `env.rt->advance` moves it along.
 * The checks then compare the bar's texts and scales with the record, the save file and the probe
 * scene's counters. The expected numbers rest on thresholds of 100, 450 and 1100.
 */
#include "play/scoreBar.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "core/i10l.h"
#include "platform/Storage.h"
#include "widgetEnv.h"

namespace {

// Rank-up notices on the stage, by the group that shows them: the group and its first line.
std::vector<std::pair<const pf::DisplayObject*, std::string>> notices(const pf::Group& stage) {
    // Looks at groups directly on the stage and at texts directly inside them. `rfind(prefix, 0)
    // == 0` is a starts-with test, and what follows the prefix is the rank, so "1" comes back for
    // the first rank-up.
    std::vector<std::pair<const pf::DisplayObject*, std::string>> out;
    const std::string prefix = i10l.getString("rankTitleText");
    for (const auto& child : stage.children()) {
        auto* g = dynamic_cast<const pf::Group*>(child.get());
        if (!g) continue;
        for (const auto& c : g->children())
            if (auto* t = dynamic_cast<const pf::Text*>(c.get()); t && t->text().rfind(prefix, 0) == 0)
                out.emplace_back(g, t->text().substr(prefix.size()));
    }
    return out;
}

class ScoreBarTest : public ::testing::Test {
protected:
    widgetenv::Env env;
    widgetenv::ProbeScene* page() { return env.probe(); }
    // The bar goes into the probe scene's view, so that scene must exist, and `character` must
    // already hold the wanted start values.
    ScoreBarPtr makeBar() {
        return scoreBar::New(&page()->view(), page(), 1, pf::kContentWidth / 2, float(AppState.maxContentY - 50));
    }
    // Advances in 50 ms steps, collecting the rank of every notice that appears.
    std::vector<std::string> advanceCollecting(double ms) {
        // Picks up notices already on the stage before time moves, so a call with 0 ms takes stock
        // without advancing. The result holds the ranks gathered since the fixture was made,
        // including those of earlier calls.
        collect();
        for (double t = 0; t < ms; t += 50) {
            env.rt->advance(50);
            collect();
        }
        return m_ranks;
    }
    void collect() {
        // A notice stays up over several steps, so it is known by its object and its rank is
        // recorded at first sight.
        for (const auto& [g, line] : notices(env.rt->stage()))
            if (m_seen.insert(g).second) m_ranks.push_back(line);
    }
    // Reads the file rather than the record in memory, which tells a real save from a mere change
    // of `character`. Gives -1 when there is no file or no total in it.
    int64_t savedTotal() {
        auto j = pf::Storage::readJson((env.dir / "docs" / "glimmerdewDB.json").string());
        if (!j || !j->contains("characterTotalXP")) return -1;
        return (*j)["characterTotalXP"].get<int64_t>();
    }
    std::set<const pf::DisplayObject*> m_seen;
    std::vector<std::string> m_ranks;
};

TEST_F(ScoreBarTest, BuildsFromTheProgressRecordAndSlidesIntoPlace) {
    character.rank = 1;
    // Rank 1 runs from 100 to 450, a span of 350. 275 lies 175 into it, hence the scale of 0.5,
    // and also 175 short of its end.
    character.totalxp = 275;  // halfway from 100 to 450
    auto bar = makeBar();
    EXPECT_EQ(bar->currRankBaseXP, 100);
    EXPECT_EQ(bar->targetRankXP, 450);
    EXPECT_EQ(bar->remainXP, 175);
    ASSERT_TRUE(bar->red);
    EXPECT_FLOAT_EQ(bar->red->xScale, 0.5f);
    EXPECT_EQ(bar->xp->text(), "275");
    EXPECT_EQ(bar->xp2->text(), "175");
    EXPECT_EQ(bar->rankText->text(), i10l.getString("RankTitle") + " 1");
    // The bar starts 100 below its place and has slid up to it within 600 ms.
    EXPECT_FLOAT_EQ(bar->y, AppState.maxContentY - 50 + 100);
    env.rt->advance(600);
    EXPECT_FLOAT_EQ(bar->y, AppState.maxContentY - 50);
    // Coin total inside the bar at its left, coins needed right of it, rank left of it.
    EXPECT_LT(bar->xp->x, 0);
    EXPECT_GT(bar->xp2->x, bar->bgWidth() / 2);
    EXPECT_LT(bar->rankText->x, -bar->bgWidth() / 2);
    EXPECT_GT(bar->xpIcon->x, bar->xp->x);
}

// The gain is played in two parts: 100 fills rank 0 to its end, then the remaining 50 runs inside
// rank 1.
TEST_F(ScoreBarTest, GainOf150FromRankZeroFillsRanksUpAndContinuesInsideRankOne) {
    auto bar = makeBar();
    EXPECT_FALSE(bar->red);
    env.rt->advance(600);
    scoreBar::updateScore(bar, 150, page());
    ASSERT_TRUE(bar->yellow);
    EXPECT_EQ(bar->indexOf(bar->yellow.get()), 3);

    env.rt->advance(200);  // four counts of 15
    EXPECT_EQ(bar->xp->text(), "60");
    EXPECT_EQ(bar->xp2->text(), "40");
    // The fill grows from 0.01 to 1 over a second, so 200 ms gives about 0.208. The count runs
    // ahead of it, already showing 60 of 100.
    EXPECT_NEAR(bar->yellow->xScale, 0.01 + 0.99 * 0.2, 0.01);
    EXPECT_EQ(character.totalxp, 0) << "nothing is credited before the fill is full";

    // Steps of 15 would go from 90 to 105, so the last one is cut to land on 100.
    env.rt->advance(300);  // the count stops at the threshold
    EXPECT_EQ(bar->xp->text(), "100");
    EXPECT_EQ(bar->xp2->text(), "0");

    // A full second after the gain began the fill is complete. At that point the first 100 is
    // credited, saved and announced, while completion waits for the other 50.
    auto ranks = advanceCollecting(500);
    EXPECT_FLOAT_EQ(bar->yellow->xScale, 1);
    EXPECT_EQ(character.totalxp, 100);
    EXPECT_EQ(savedTotal(), 100);
    EXPECT_EQ(character.rank, 1);
    EXPECT_EQ(ranks, std::vector<std::string>{"1"});
    EXPECT_EQ(page()->scoreCompletes, 0);

    env.rt->advance(1000);  // the pause, then the rest starts inside rank 1
    EXPECT_EQ(bar->rankText->text(), i10l.getString("RankTitle") + " 1");
    EXPECT_EQ(bar->targetRankXP, 450);
    EXPECT_NEAR(bar->yellow->xScale, 0.01, 0.02);

    ranks = advanceCollecting(1100);
    // 150 lies 50 into the span of 350, about 0.143, and leaves 300 to reach 450.
    EXPECT_NEAR(bar->yellow->xScale, 50.0 / 350, 1e-4);
    EXPECT_EQ(bar->xp->text(), "150");
    EXPECT_EQ(bar->xp2->text(), "300");
    EXPECT_EQ(character.totalxp, 150);
    EXPECT_EQ(character.rank, 1);
    EXPECT_EQ(ranks.size(), 1u);
    EXPECT_EQ(page()->scoreCompletes, 1);
    // The bar's timers must be gone from the scene's tracking list once the gain is done.
    EXPECT_TRUE(page()->timers.empty());
}

// 500 crosses 100 and 450 and ends 50 into rank 2, leaving 600 to the next threshold at 1100.
TEST_F(ScoreBarTest, GainOverTwoThresholdsShowsTwoNoticesAndCompletesOnce) {
    auto bar = makeBar();
    scoreBar::updateScore(bar, 500, page());
    const auto ranks = advanceCollecting(6000);
    EXPECT_EQ(ranks, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(character.rank, 2);
    EXPECT_EQ(character.totalxp, 500);
    EXPECT_EQ(bar->xp->text(), "500");
    EXPECT_EQ(bar->xp2->text(), "600");
    EXPECT_EQ(bar->rankText->text(), i10l.getString("RankTitle") + " 2");
    EXPECT_EQ(page()->scoreCompletes, 1);
}

// Leaving must credit the whole gain at once, whatever phase the animation is in, and work out the
// rank from the final total.
TEST_F(ScoreBarTest, LeavingThePageMidGainCommitsAllOfItWithTheRightRank) {
    const struct {
        int64_t startTotal;
        int startRank;
        int64_t gain;
        double leaveAfterMs;  // fill, rank-up pause, or the fill inside the next rank
        int64_t total;
        int rank;
    } cases[] = {
        {0, 0, 150, 400, 150, 1},
        {0, 0, 500, 1500, 500, 2},
        {0, 0, 500, 2500, 500, 2},
        {0, 0, 1100, 300, 1100, 3},  // ends exactly on a threshold: that rank is reached
        {275, 1, 50, 500, 325, 1},
    };
    for (const auto& c : cases) {
        character.totalxp = c.startTotal;
        character.rank = c.startRank;
        // The scene was removed at the end of the previous round, so this one starts with its
        // counters at zero.
        auto* p = dynamic_cast<widgetenv::ProbeScene*>(env.enter("probe"));
        ASSERT_NE(p, nullptr);
        auto bar = makeBar();
        scoreBar::updateScore(bar, c.gain, p);
        env.rt->advance(c.leaveAfterMs);
        // `m_ranks` keeps growing over the cases, so the number on leaving is the mark to compare
        // with later.
        const size_t seen = advanceCollecting(0).size();
        env.enter("plain");
        EXPECT_EQ(character.totalxp, c.total) << "gain " << c.gain << " left at " << c.leaveAfterMs;
        EXPECT_EQ(character.rank, c.rank) << "gain " << c.gain << " left at " << c.leaveAfterMs;
        EXPECT_EQ(savedTotal(), c.total);
        // Nothing more happens on the bar or the record once the page is gone.
        advanceCollecting(5000);
        EXPECT_EQ(character.totalxp, c.total);
        EXPECT_EQ(character.rank, c.rank);
        EXPECT_EQ(m_ranks.size(), seen) << "no notice after leaving";
        // Leaving commits the total without reporting completion. `p` is read here, before the
        // scene is removed below.
        EXPECT_EQ(p->scoreCompletes, 0);
        env.rt->scenes().removeScene("probe");
    }
}

TEST_F(ScoreBarTest, GainOfZeroOnlyReportsCompletion) {
    character.totalxp = 42;
    auto bar = makeBar();
    env.rt->advance(600);
    const int children = bar->numChildren();
    // Zero and a negative gain take the same path: the hook is called once for each, with no fill
    // added, no total changed and no save.
    for (int64_t gain : {0, -5}) scoreBar::updateScore(bar, gain, page());
    env.rt->advance(3000);
    EXPECT_EQ(page()->scoreCompletes, 2);
    EXPECT_EQ(bar->numChildren(), children);
    EXPECT_EQ(character.totalxp, 42);
    EXPECT_EQ(savedTotal(), -1) << "the record was not saved";
    EXPECT_EQ(bar->xp->text(), "42");
}

}  // namespace
