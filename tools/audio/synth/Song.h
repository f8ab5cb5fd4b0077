#pragma once

#include "Voice.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace synth {

struct Instrument {
    VoiceDef voice;
    double reverbSend = 0.2;
    double echoSend = 0.0;
    double legato = 0.9;  // fraction of its written length a note is held
    double hold = -1.0;   // seconds every note is held regardless of length (drums); < 0 = unused
    double human = 0.0;   // random velocity variation, +- this fraction
};

struct NoteEvent {
    std::string instrument;
    double beat = 0;   // from the start of the song
    double beats = 1;  // written length
    double midi = 60;  // 0 plays the instrument's own pitch (drums)
    double velocity = 1;
};

// A tune: instruments, sections of bars (chords, pads, arpeggios, bass, melodies, drums) and the
// form that strings the sections together. The whole form is one loop.
struct Song {
    double tempo = 100.0;  // beats per minute
    int meter = 4;         // beats per bar
    double swing = 0.0;    // 0 straight, 1/3 full triplet swing of the off-beat eighth
    double reverbMix = 0.25, reverbSize = 0.7, reverbDamp = 0.4;
    double echoBeats = 0.75, echoFeedback = 0.3;
    std::map<std::string, Instrument> instruments;
    std::vector<NoteEvent> notes;
    int bars = 0;

    double secondsPerBeat() const { return 60.0 / tempo; }
    size_t loopSamples() const;
    size_t beatToSample(double beat) const;  // with swing
};

Song parseSong(const std::vector<Line>& lines);
Song loadSong(const std::filesystem::path& file);

// Exactly loopSamples() long: what rings on past the last bar is folded onto the first bars, so the
// file repeats seamlessly. Levelled to kMusicLoudnessDb RMS, peak at most kMusicPeakCeilingDb.
Buffer renderSong(const Song& song);

}  // namespace synth
