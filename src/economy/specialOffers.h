#pragma once
// The special offers: now and then at start a popup offers one of the five combination
// products (a coin pack with a booster pack or a refill of lives) at its price, with a buy and
// a cancel button. Start-up decides which launches get one; the offer is drawn from
// consts.showSpecialOfferList, which the remote data may replace. Nothing about offers is saved.
#include <optional>

#include "platform/Display.h"
#include "platform/Storage.h"
#include "platform/Timers.h"
#include "ui/ui.h"

class SpecialOffers {
public:
    // The pause between picking an offer and showing it, ms.
    static constexpr double kShowDelayMs = 300;

    // Picks an offer from consts.showSpecialOfferList and shows its popup 300 ms later; false
    // (and nothing shown) when the list is empty.
    bool show();

    // The offer on screen: its number (1 to 5), or none.
    std::optional<int> openOffer() const;
    // The popup's outer group (touch catcher and dialog) and its buttons while it is up.
    pf::GroupPtr popup() const;
    ButtonPtr buyButton() const { return m_buy.lock(); }
    ButtonPtr cancelButton() const { return m_cancel.lock(); }

    // The open offer for the automation dump: number, product, price; null when none is up.
    pf::Json dumpState() const;

    // Nothing pending, nothing shown (a new run; tests).
    void reset();

private:
    void showPopup(int n);
    void closePopup();
    bool onKey(const pf::KeyEvent& e);

    std::weak_ptr<pf::Group> m_popup;
    std::weak_ptr<Button> m_buy, m_cancel;
    std::optional<int> m_offer;
    pf::TimerId m_pending{};
    std::weak_ptr<pf::Group> m_keysOn;  // the stage whose runtime has our key listener
};

extern SpecialOffers specialOffers;
