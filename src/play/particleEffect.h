#pragma once
// The game's front end to the platform's particle system: the lifecycle the scenes drive and
// the named bursts. Every burst is a new emitter "em" + counter at its target, in the target's
// parent group, with one star-particle type tinted from consts.colors.
//
//   particleEffect::Begin();                         // a scene with effects is entered
//   particleEffect::addGlobalBoostFireworks(target); // about 250 sparks
//   particleEffect::End();                           // it is left
#include <string>

#include "platform/Display.h"

namespace particleEffect {

struct BurstDef {
    std::string sheet;      // image sheet id
    int first = 1;          // first frame
    int count = 4;          // frames first .. first + count - 1
    bool follow = false;    // the emitter keeps moving to its target
    double life = 3000;     // ms
    double fadeDelay = 1000;  // ms
    float rate = 2000;      // particles per second
    double burst = 50;      // ms of emission
    float size = 8;         // particle image size, content units
};

void Begin();
void End();
void RemoveExistingEffects();
void OnPause();
void OnResume();

// The emitter counter: the number the next emitter gets.
int emitterCounter();
// The name the last burst's emitter got ("" before the first).
const std::string& lastEmitterName();

// All around the target (spread 360).
void AddExpandingParticle(const pf::DisplayPtr& target, const BurstDef& def);
void AddExpandingParticle(const std::string& sheet, int first, int count, const pf::DisplayPtr& target,
                          bool follow = false, double life = 3000, double fadeDelay = 1000, float rate = 2000,
                          double burst = 50, float size = 8);
// A cone of 150 degrees around `angle` - 45 (degrees counter-clockwise from the right).
void AddDirectionalParticle(const std::string& sheet, int first, int count, const pf::DisplayPtr& target,
                            float angle, bool follow = false, double life = 500, double fadeDelay = 300,
                            float rate = 300, double burst = 200);

void addGlobalBoostFireworks(const pf::DisplayPtr& target);
void addFireworks(const pf::DisplayPtr& target);
void addPuzzleCompleteFireworks(const pf::DisplayPtr& target);
void addPartPlacementEffect(const pf::DisplayPtr& target);
void addCorrectAnswerEffect(const pf::DisplayPtr& target);
void addBubbleExplodeEffect(const pf::DisplayPtr& target, int n);

}  // namespace particleEffect
