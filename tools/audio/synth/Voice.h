#pragma once

#include "Dsp.h"
#include "Recipe.h"

namespace synth {

enum class FilterKind { None, LowPass, HighPass, BandPass };

// One sounding note: oscillator, pitch movement, filter and envelope. Effects write these
// directly ("tone" lines); songs use them as instruments and supply pitch and length per note.
struct VoiceDef {
    Wave wave = Wave::Sine;
    double pulseWidth = 0.5;
    Adsr env;
    double gain = 0.5;

    double freq = 440.0;    // Hz
    double freqTo = 0.0;    // Hz at the end of the glide; 0 keeps the pitch
    double glide = 0.0;     // seconds of the glide; 0 glides over the whole gate
    double bend = 0.0;      // semitones above (or below) the pitch at note-on, easing back
    double bendTime = 0.05; // seconds
    double vibRate = 0.0;   // Hz
    double vibDepth = 0.0;  // semitones
    double vibDelay = 0.0;  // seconds before vibrato fades in

    double fmRatio = 2.0;    // modulator frequency / carrier frequency
    double fmIndex = 0.0;    // radians of phase swing at note-on
    double fmIndexTo = 0.0;  // ... and after fmTime
    double fmTime = 0.3;

    FilterKind filter = FilterKind::None;
    double cutoff = 2000.0, cutoffTo = 0.0, cutoffTime = 0.3;  // Hz, Hz (0 = fixed), seconds
    double q = 0.707;

    double detune = 0.0;  // cents between two unison oscillators; 0 = one oscillator
    uint32_t seed = 1;
};

// Reads the voice options of a recipe line onto `def` (defaults kept for absent ones).
void readVoiceOptions(const Line& line, VoiceDef& def);

// Renders one note held `gate` seconds, plus its release, at `velocity` (linear gain).
Buffer renderVoice(const VoiceDef& def, double gate, double velocity = 1.0);

// Adds `src` into `dst` from sample `offset`, scaled by `gain`; grows `dst` as needed.
void mixInto(Buffer& dst, const Buffer& src, size_t offset, double gain = 1.0);

}  // namespace synth
