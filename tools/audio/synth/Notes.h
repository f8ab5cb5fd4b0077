#pragma once

#include <string>
#include <vector>

namespace synth {

// "A4" is MIDI 69 (440 Hz); sharps '#', flats 'b'. Returns -1 for anything else.
int noteToMidi(const std::string& name);
double midiToHz(double midi);

struct Chord {
    int root = 0;                // pitch class, 0 = C
    std::vector<int> intervals;  // semitones above the root, ascending, starting with 0
};

// Chord symbols as a lead sheet writes them: C, Am, F#m7, Bbmaj7, G7, Dsus4, Esus2, Bdim, Cadd9, F6.
// Returns false for a symbol it does not know.
bool parseChord(const std::string& symbol, Chord& out);

// Chord tone `index` counted up from the root placed at `rootMidi`: past the last tone it wraps an octave up.
int chordTone(const Chord& chord, int rootMidi, int index);

}  // namespace synth
