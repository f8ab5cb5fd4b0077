/*
 * Pins down note names, chord symbols and chord tones with tables of expected MIDI numbers and
 * semitone intervals.
 */
#include "Notes.h"

#include <gtest/gtest.h>

namespace synth {
namespace {

TEST(Notes, NamesToMidi) {
    // The octave belongs to the letter, before the accidental: B#3 is 59 + 1 = 60 and Cb4 is 60 -
    // 1 = 59. Failure is -1 because 0 is a real note, C-1.
    const struct {
        const char* name;
        int midi;
    } cases[] = {{"A4", 69}, {"C4", 60}, {"C#5", 73}, {"Bb3", 58}, {"B#3", 60}, {"Cb4", 59}, {"G#5", 80},
                 {"C-1", 0}, {"H4", -1},  {"C", -1},   {"4", -1},   {"Cx4", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(noteToMidi(c.name), c.midi) << c.name;
    EXPECT_NEAR(midiToHz(69), 440.0, 1e-9);
    EXPECT_NEAR(midiToHz(81), 880.0, 1e-9);
}

TEST(Notes, ChordSymbols) {
    const struct {
        const char* symbol;
        int root;
        std::vector<int> intervals;
    } cases[] = {{"C", 0, {0, 4, 7}},           {"Am", 9, {0, 3, 7}},        {"F#m7", 6, {0, 3, 7, 10}},
                 {"Bbmaj7", 10, {0, 4, 7, 11}}, {"G7", 7, {0, 4, 7, 10}},    {"Dsus4", 2, {0, 5, 7}},
                 {"E7", 4, {0, 4, 7, 10}}};
    for (const auto& c : cases) {
        Chord chord;
        ASSERT_TRUE(parseChord(c.symbol, chord)) << c.symbol;
        EXPECT_EQ(chord.root, c.root) << c.symbol;
        EXPECT_EQ(chord.intervals, c.intervals) << c.symbol;
    }
    Chord chord;
    EXPECT_FALSE(parseChord("Cmaj13", chord));
    EXPECT_FALSE(parseChord("X", chord));
}

TEST(Notes, ChordTonesWrapByOctaves) {
    Chord c;
    ASSERT_TRUE(parseChord("C", c));
    EXPECT_EQ(chordTone(c, 60, 0), 60);
    EXPECT_EQ(chordTone(c, 60, 2), 67);
    EXPECT_EQ(chordTone(c, 60, 3), 72);
    EXPECT_EQ(chordTone(c, 60, 4), 76);
    // Index -1 is the top chord tone an octave down, 67 - 12 = 55, so the octave must round down;
    // C++ division alone rounds toward zero.
    EXPECT_EQ(chordTone(c, 60, -1), 55);
}

}  // namespace
}  // namespace synth
