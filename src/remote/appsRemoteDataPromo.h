#pragma once
// The full-screen promotion of the remote data reader: an overlay above every scene with the
// downloaded picture, "Try It!" and a close button. It stays up across scene changes until the
// player answers.
#include <string>

#include "platform/Display.h"
#include "platform/Storage.h"

struct RemotePromo;

namespace promotion {

// Puts the promotion of `promo` with the picture file `picture` on the stage; false (nothing
// shown) when the picture does not decode.
bool show(const RemotePromo& promo, const std::string& picture);
// The promotion's outer group while it is up (also while it fades), or null.
pf::GroupPtr view();
// "Try It!": fade out, log "Promo Accept", open the promoted game's store page.
void accept();
// Close: fade out, log "Promo Decline".
void decline();
// Whether a promotion is on its way (its picture downloading) or on screen.
bool busy();
void setBusy(bool busy);
pf::Json dumpState();
void reset();

}  // namespace promotion
