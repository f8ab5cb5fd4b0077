#include "play/clock.h"

#include <algorithm>
#include <cstdio>

#include "app/AppState.h"
#include "core/music.h"
#include "play/colorBar.h"
#include "ui/GameScene.h"
#include "ui/utils.h"

namespace {
constexpr int kRedFrom = 10;  // seconds left from which the digits are red and "timer" sounds
}

std::shared_ptr<Clock> Clock::New(pf::Group* parent, int seconds, float spacing) {
    auto c = std::make_shared<Clock>();
    c->m_spacing = spacing;
    c->object = pf::newGroup(parent);
    c->SetDuration(seconds);
    return c;
}

std::string Clock::fontFor(int seconds) {
    return seconds > kRedFrom ? "FONT4" : "FONT3";
}

std::string Clock::format(int seconds) {
    seconds = std::max(0, seconds);
    const int minutes = seconds / 60;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02i:%02i", minutes, seconds - 60 * minutes);
    return buf;
}

std::string Clock::shownText() const {
    if (!minuteField || !sep2 || !secondField) return "";
    return minuteField->text() + sep2->text() + secondField->text();
}

void Clock::SetDuration(int seconds) {
    duration = seconds;
    redraw();
}

void Clock::updateTime() {
    --duration;
    if (duration <= kRedFrom) music.playEventSound("timer");
    redraw();
    if (duration == 0) {
        if (auto* scene = AppState.currentScene.as<GameScene>(); scene && scene->hasTimerEnd()) scene->timerEnd();
    }
}

// Bitmap texts keep the font they were made with, so a change of colour makes new texts.
void Clock::rebuildTexts() {
    for (auto* t : {&minuteField, &sep2, &secondField}) {
        if (*t) (*t)->destroy();
        *t = utils::createFontText("", 0, 0, 512, m_font, object.get());
        colorBar::popInAppear(**t);
    }
}

void Clock::redraw() {
    if (!object) return;
    const std::string font = fontFor(duration);
    if (font != m_font || !minuteField) {
        m_font = font;
        rebuildTexts();
    }
    const std::string text = format(duration);
    const std::string mm = text.substr(0, 2), ss = text.substr(3);
    if (minuteField->text() != mm) minuteField->setText(mm);
    if (sep2->text() != ":") sep2->setText(":");
    if (secondField->text() != ss) secondField->setText(ss);
    layout();
}

// Minutes at 0, the ":" starting one spacing after them and the seconds one spacing after
// it; then all three shift so that the clock is centred on its group's position.
void Clock::layout() {
    const float sepX = m_spacing + sep2->width() / 2;
    const float secX = m_spacing + sep2->width() + m_spacing;
    const float left = -minuteField->width() / 2;
    const float right = secX + secondField->width() / 2;
    const float shift = -(left + right) / 2;
    minuteField->x = shift;
    sep2->x = sepX + shift;
    secondField->x = secX + shift;
    for (auto* t : {minuteField.get(), sep2.get(), secondField.get()}) t->y = 0;
}
