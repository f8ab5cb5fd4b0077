/*
 * Follows the feedback page through its three states: the question, and what a yes or a no turns
 * it into. The lower button changes its role with the state: it first answers no, then opens the
 * rating page after a yes or a support mail after a no. Links are opened shortly after the touch,
 * so the tests advance the clock before they look at them. The last tests cover leaving the page
 * and the state it reports.
 */
#include "screens/feedbackPage.h"

#include "screens/sidePagesEnv.h"

namespace {

class FeedbackPageTest : public sidepagesenv::SidePagesTest {
protected:
    FeedbackPage* openFeedback() { return open<FeedbackPage>(consts.FeedbackScreenName); }
    // Links opened after the 1 ms that takes them out of the touch.
    std::vector<std::string> pressLowerTimes(FeedbackPage* p, int n) {
        // Before press i exactly i links are open, and the tap itself must not change that; the
        // link follows during the 5 ms. The count starts at 0, so no link may have been opened
        // earlier in the test.
        for (int i = 0; i < n; ++i) {
            tapCentre(*p->lowerButton);
            EXPECT_EQ(links->opened.size(), size_t(i)) << "nothing leaves inside the touch";
            rt->advance(5);
        }
        return links->opened;
    }
};

TEST_F(FeedbackPageTest, AYesLeadsEveryLowerPressToTheRatingPage) {
    auto* p = openFeedback();
    tapCentre(*p->upperButton);
    EXPECT_EQ(p->state, FeedbackPage::State::Yes);
    EXPECT_EQ(p->title->text(), i10l.getString("feedbackPageYesTitle"));
    EXPECT_TRUE(p->subtitle->isVisible);
    EXPECT_EQ(p->subtitle->text(), i10l.getString("feedbackPageYesSubTitle"));
    EXPECT_EQ(p->bottomText->text(), i10l.getString("feedbackPageYesText"));
    EXPECT_EQ(p->lowerLabel->text(), i10l.getString("feedbackPageRateButton"));
    EXPECT_FALSE(p->upperButton->isVisible);
    EXPECT_FALSE(p->upperLabel->isVisible);
    EXPECT_FALSE(p->noIcon->isVisible);
    EXPECT_FLOAT_EQ(p->lowerButton->y, pf::kContentHeight / 2);
    // The icon keeps its offset of 3 above the button's centre, so it has to move whenever the
    // button does.
    EXPECT_FLOAT_EQ(p->starsIcon->y, p->lowerButton->y - 3) << "the stars went down with the button";
    EXPECT_GT(p->lowerLabel->contentBounds().xMin, p->starsIcon->x);

    // The hidden upper button is no target any more: its spot answers nothing.
    tap(pf::kContentWidth / 2, pf::kContentHeight / 2 - 80);
    EXPECT_EQ(p->state, FeedbackPage::State::Yes);

    const auto opened = pressLowerTimes(p, 3);
    // Unlike the ways out of the page, this button keeps working: three presses open three links.
    ASSERT_EQ(opened.size(), 3u);
    for (const auto& url : opened) EXPECT_EQ(url, utils::rateUsURL());
    EXPECT_EQ(p->state, FeedbackPage::State::Yes);
    EXPECT_TRUE(links->refused.empty());
}

TEST_F(FeedbackPageTest, ANoLeadsEveryFurtherLowerPressToANewSupportMail) {
    auto* p = openFeedback();
    tapCentre(*p->lowerButton);
    EXPECT_EQ(p->state, FeedbackPage::State::No);
    rt->advance(5);
    // The same button means "no" on its first press and "send mail" only from the next one on.
    EXPECT_TRUE(links->opened.empty()) << "the answer itself opens nothing";
    EXPECT_EQ(p->title->text(), i10l.getString("feedbackPageNoTitle"));
    EXPECT_EQ(p->subtitle->text(), i10l.getString("feedbackPageNoSubTitle"));
    EXPECT_FALSE(p->bottomText->isVisible);
    ASSERT_TRUE(p->noText);
    // The text's x is its left edge, so half the width is added to find its middle.
    EXPECT_NEAR(p->noText->x + p->noText->width() / 2, pf::kContentWidth / 2, 0.5);
    // The y lies two text heights above the bottom edge; a text 40 high is placed 80 above it.
    EXPECT_FLOAT_EQ(p->noText->y, pf::kContentHeight - 2 * p->noText->height());
    EXPECT_EQ(p->lowerLabel->text(), i10l.getString("feedbackPageMailButton"));
    EXPECT_FALSE(p->starsIcon->isVisible);
    ASSERT_TRUE(p->mailIcon);
    EXPECT_EQ(p->mailIcon->frame(), 1);
    EXPECT_FLOAT_EQ(p->mailIcon->y, pf::kContentHeight / 2 - 3);

    const auto opened = pressLowerTimes(p, 2);
    ASSERT_EQ(opened.size(), 2u);
    const std::string mail = pf::mailtoLink(utils::supportMail());
    for (const auto& link : opened) EXPECT_EQ(link, mail);
    EXPECT_EQ(p->state, FeedbackPage::State::No);
}

TEST_F(FeedbackPageTest, EachWayOutWorksOnce) {
    using sidepagesenv::CountingPage;
    for (const std::string& target : {consts.MenuScreenName, consts.aboutName}) {
        rt->scenes().registerScene(target, [] { return std::make_unique<CountingPage>(); });
        // Cleared for each target, since the static counts would otherwise carry over from an
        // earlier round or test.
        CountingPage::builds.clear();
        auto* p = openFeedback();
        const ButtonPtr b = target == consts.aboutName ? p->aboutButton : p->backButton;
        tapCentre(*b);
        tapCentre(*b);
        // In the question state this tap would normally answer no. Here the page is already
        // leaving, so the state must stay as it is.
        tapCentre(*p->lowerButton);
        EXPECT_TRUE(utils::loadingText(&p->view()));
        EXPECT_EQ(p->state, FeedbackPage::State::Question) << "a leaving page answers nothing";
        rt->advance(50);
        EXPECT_EQ(scene(), target);
        EXPECT_EQ(CountingPage::builds[target], 1) << target;
    }
}

TEST_F(FeedbackPageTest, TheDumpShowsTheState) {
    auto* p = openFeedback();
    EXPECT_EQ(p->dumpState()->at("state"), "question");
    tapCentre(*p->upperButton);
    EXPECT_EQ(p->dumpState()->at("state"), "yes");
    // The label is reported with the state, so a dump shows what the next press of the lower
    // button will do.
    EXPECT_EQ(p->dumpState()->at("lowerLabel"), i10l.getString("feedbackPageRateButton"));
}

}  // namespace
