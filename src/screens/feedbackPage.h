#pragma once
// The feedback page "feedbackPage": asks whether the player enjoys the game, then leads a happy
// player to the store's rating page and an unhappy one to the support mail.
#include <memory>
#include <optional>
#include <string>

#include "platform/Runtime.h"
#include "screens/sidePages.h"
#include "ui/GameScene.h"
#include "ui/ui.h"

class FeedbackPage : public GameScene {
public:
    enum class State { Question, Yes, No };
    static const char* stateName(State s);

    void create(const pf::SceneParams& params) override;
    void enter(const pf::SceneParams& params) override;
    std::optional<pf::Json> dumpState() const override;

    State state = State::Question;
    std::shared_ptr<pf::Text> title, subtitle, bottomText, upperLabel, lowerLabel;
    ButtonPtr upperButton, lowerButton, aboutButton, backButton;
    // "stars" on the upper button, "feedbackIcons" frame 2 on the lower one, and the mail
    // picture ("feedbackIcons" frame 1) once the answer is no.
    std::shared_ptr<pf::Image> starsIcon, noIcon, mailIcon;
    pf::GroupPtr noText;  // the wrapped text of the no-answer

    // The buttons' actions (public for tests and the automation).
    void pressUpper();
    void pressLower();
    void openAbout();
    void goBack();

private:
    void answerYes();
    void answerNo();
    // The label's left edge after the picture, both level with it, on button `b`.
    void placeIcon(pf::Image& icon, const Button& b);
    void placeLabel(pf::Text& label, const pf::Image& icon);
    void leaveFor(const std::string& sceneName);
    sidePages::WayOut m_wayOut;
};

// Registers "feedbackPage" with the scene manager.
void registerFeedbackPage(pf::Runtime& rt);
