#pragma once

#include "Voice.h"

#include <filesystem>
#include <vector>

namespace synth {

// Every effect is brought to this loudness (see loudnessDb) unless its peak would pass the ceiling.
constexpr double kEffectLoudnessDb = -15.0;
// Below the -1 dBFS limit with room for the MP3 encoder's overshoot, which reaches 2 to 3 dB on
// short noisy effects and stays under half a dB on music.
constexpr double kPeakCeilingDb = -3.0;
constexpr double kMusicPeakCeilingDb = -2.0;
// Music is brought to this RMS when its peak allows, so that the tracks sit at one level.
constexpr double kMusicLoudnessDb = -18.0;

struct EffectTone {
    VoiceDef voice;
    double start = 0.0;   // seconds
    double dur = 0.1;     // gate, seconds
    int repeat = 1;       // the tone is struck this many times...
    double every = 0.1;   // ... this many seconds apart,
    double step = 0.0;    // each strike this many semitones above the one before,
    double fade = 1.0;    // and this factor louder (below 1: quieter).
    double jitter = 0.0;  // random extra delay of each strike, up to this many seconds
    double spread = 0.0;  // random detune of each strike, up to +- this many semitones
};

struct EffectRecipe {
    std::vector<EffectTone> tones;
    double transpose = 0.0;  // semitones applied to every tone
    double length = 0.0;     // seconds; 0 lets the sound ring out
    double echoTime = 0.0, echoFeedback = 0.3, echoMix = 0.0;
    double reverbMix = 0.0, reverbSize = 0.5, reverbDamp = 0.5;
};

EffectRecipe parseEffect(const std::vector<Line>& lines);
EffectRecipe loadEffect(const std::filesystem::path& file);

// The mix before levelling: useful to see what the recipe itself does.
Buffer renderEffectRaw(const EffectRecipe& recipe);
// Levelled to kEffectLoudnessDb under kPeakCeilingDb, edges faded.
Buffer renderEffect(const EffectRecipe& recipe);

}  // namespace synth
