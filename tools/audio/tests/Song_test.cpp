/*
 * Parses small songs written inline and checks their timing, length, loop wrap and error messages.
 * Timing is checked both on beatToSample and on the rendered samples, where firstSoundAt finds the
 * first audible note.
 */
#include "Analysis.h"
#include "Recipe.h"
#include "Song.h"

#include <gtest/gtest.h>

#include <cmath>

namespace synth {
namespace {

Song songOf(const std::string& text) { return parseSong(parseRecipeText(text, "t.song", ".")); }

// The threshold is 1% of the whole buffer's peak, so it does not depend on the mix level. The
// strict comparison makes a silent buffer return b.size(), as does finding nothing after `from`.
size_t firstSoundAt(const Buffer& b, size_t from) {
    float peak = 0;
    for (float x : b) peak = std::max(peak, std::abs(x));
    for (size_t i = from; i < b.size(); ++i)
        if (std::abs(b[i]) > 0.01f * peak) return i;
    return b.size();
}

TEST(Song, NotesStartOnTheirBeat) {
    // 120 bpm in 4/4: bar 2 begins at 2 s, its third beat at 3 s.
    Song s = songOf(
        "tempo 120\nmeter 4\nreverb mix=0\ninst beep wave=sine a=0.002 d=0.1 s=0 r=0.05 rev=0\n"
        "section A\nchords C C C C\nmelody beep r:4 | r:2 A4:1\nform A\n");
    Buffer b = renderSong(s);
    ASSERT_EQ(b.size(), static_cast<size_t>(8 * kSampleRate));
    // The 3 ms allowance covers the 2 ms attack, during which the sine climbs past the threshold.
    EXPECT_NEAR(double(firstSoundAt(b, 0)), 3.0 * kSampleRate, 0.003 * kSampleRate);
}

TEST(Song, SwingDelaysOnlyTheOffBeat) {
    Song s = songOf("tempo 60\nswing 0.2\ninst x\nsection A\nchords C\nform A\n");
    EXPECT_EQ(s.beatToSample(1.0), static_cast<size_t>(kSampleRate));
    // At 60 bpm a beat lasts one second. Swing 0.2 moves the off-beat by a fifth of a half beat,
    // 0.1, from 1.5 to 1.6.
    EXPECT_EQ(s.beatToSample(1.5), static_cast<size_t>(1.6 * kSampleRate));
}

TEST(Song, WhatRingsPastTheEndIsHeardAtTheStart) {
    // One long note in the last beat: its release must come round to the first bar, not be cut.
    Song s = songOf(
        "tempo 120\nreverb mix=0\ninst pad wave=sine a=0.01 d=0.1 s=1 r=1.5 rev=0 legato=1\n"
        "section A\nchords C C\nmelody pad r:7 A4:1\nform A\n");
    Buffer b = renderSong(s);
    Buffer head(b.begin(), b.begin() + kSampleRate / 2);
    // The note sounds from 3.5 s to the loop's end at 4 s, and the melody rests here, so only the
    // wrapped release can be heard.
    EXPECT_GT(rmsDb(head), -30.0);
    // Continuous across the wrap: the step there is no bigger than the steps beside it.
    float beside = std::max(std::abs(b[1] - b[0]), std::abs(b[b.size() - 1] - b[b.size() - 2]));
    EXPECT_LE(std::abs(b.front() - b.back()), 1.1f * beside);
}

TEST(Song, SectionsAndFormSetTheLength) {
    Song s = songOf("tempo 90\nmeter 3\ninst x\nsection A\nchords C G\nsection B\nchords F\nform A B A\n");
    EXPECT_EQ(s.bars, 5);
    // A has two bars and B one, so A B A is 5 bars of 3 beats: 15 beats at 90 bpm, or 10 s.
    EXPECT_EQ(s.loopSamples(), static_cast<size_t>(std::llround(15 * 60.0 / 90 * kSampleRate)));
}

TEST(Song, CompositionMistakesAreCaught) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"inst x\nsection A\nchords C\nmelody x C5:3 | C5:1\nform A\n", "t.song:4: bar line at beat 3"},
        {"inst x\nsection A\nchords C\nmelody x C5:5\nform A\n", "t.song:4: melody is longer"},
        {"inst x\nsection A\nchords C\nmelody y C5:1\nform A\n", "t.song:4: unknown instrument 'y'"},
        {"inst x\nsection A\nchords Cq\nform A\n", "t.song:3: unknown chord 'Cq'"},
        {"inst x\nsection A\nchords C\nform A B\n", "t.song:4: unknown section 'B'"},
        {"inst x\nsection A\nchords C\narp x pattern=01z\nform A\n", "bad pattern character 'z'"},
        {"inst x\nsection A\nchords C\n", "a song needs a form line"},
    };
    for (const auto& c : cases) {
        // Starts empty for each case, so a song that parses without complaint fails the search
        // below.
        std::string error;
        try {
            songOf(c.text);
        } catch (const RecipeError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

}  // namespace
}  // namespace synth
