#pragma once
// Kept apart from DBManager so that the shared record, which sits beneath every game layer,
// can carry the flags without pulling in the save store.
#include "platform/Storage.h"

// The save file's image and the seven flags DBManager itself keeps in it. The shared record
// AppState carries these under the same names (it derives from this struct and is attached
// with DBManager.attach at start-up); until then DBManager uses a record of its own.
struct SavedSettings {
    // The decoded top-level object of the save file; null until loadGame has run.
    pf::Json db;
    bool isFirstTime = true;
    bool roomTutorialViewed = false;
    bool puzzleTutorialViewed = false;
    int seqMode = 1;                           // consts.seqMode: 1 Numbers, 2 EnABC
    bool showNumbers = false;
    pf::Json promoShown = pf::Json::object();  // promotion id -> true
    int askReviewResponse = 0;                 // consts.reviewResponse
};
