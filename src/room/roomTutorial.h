#pragma once
// The guided tour of the room on the first visit: nine animated texts, a hand that points at
// the bookmark tab, a get-it button and the coin panel, and two waits for the player (open
// the shelf, buy a toy). When the last text has gone the tour is marked as seen and saved.
#include <memory>
#include <optional>
#include <string>

#include "platform/BitmapText.h"
#include "platform/Display.h"
#include "platform/Storage.h"

class RoomPage;

class RoomTutorial {
public:
    static constexpr int kSteps = 9;

    explicit RoomTutorial(RoomPage& room);

    // Sets the room's tutorial mode and runs step 1.
    void start();
    // The room calls this when the shelf has stopped and when a bought toy has landed.
    void runPending();
    // Hides the hand and the current text (deleting the text while it still animates).
    void clearHint();
    // The player leaves the room: nothing more is shown.
    void stop() { m_stopped = true; }
    pf::Json dumpState() const;

    int step = 0;          // 1..9 once started
    int pendingNext = 0;   // the step the room runs when it reports, 0 for none
    bool waitingForTab = false, waitingForButton = false;
    std::shared_ptr<pf::BitmapText> text;
    std::shared_ptr<pf::Image> hand;

private:
    void runStep(int n);
    static std::string stepText(int n);
    void textIn(int n);
    void textOut(int n);
    void next(int n);
    void finish();
    void swingLayer(bool out);
    void bobHand(bool up);
    void fadeHandIn(double delay, double ms);

    RoomPage& m_room;
    bool m_stopped = false;
};
