/*
 * Converts note names and chord symbols into numbers the synthesiser can use. Note names and chord
 * roots share readPitchClass, which reports how many characters it consumed so that the caller can
 * interpret the rest as an octave or a chord quality. Bad input is reported through the return
 * value, not by throwing.
 */
#include "Notes.h"

#include <cctype>
#include <cmath>
#include <map>

namespace synth {

namespace {

// Case does not matter, so a leading 'b' is the note B, while any 'b' after the first letter is a
// flat.
int pitchClass(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return -1;
    }
}

// Reads a letter and its accidentals from the front of `s`; returns the characters consumed, 0 on failure.
size_t readPitchClass(const std::string& s, int& pc) {
    if (s.empty()) return 0;
    pc = pitchClass(s[0]);
    if (pc < 0) return 0;
    size_t i = 1;
    while (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
        pc += s[i] == '#' ? 1 : -1;
        ++i;
    }
    // In C++ -1 % 12 is -1, so 12 is added before the second modulo: Cb gives -1 and ends as 11.
    pc = ((pc % 12) + 12) % 12;
    return i;
}

}  // namespace

int noteToMidi(const std::string& name) {
    int pc = 0;
    size_t i = readPitchClass(name, pc);
    // A name without an octave, such as "A", is refused.
    if (i == 0 || i >= name.size()) return -1;
    // Accidentals may cross an octave (B#3 is C4), so work from the natural letter's octave.
    int natural = pitchClass(name[0]);
    int shift = 0;
    for (size_t k = 1; k < i; ++k) shift += name[k] == '#' ? 1 : -1;
    int octave = 0;
    bool negative = false;
    size_t k = i;
    if (name[k] == '-') {
        negative = true;
        ++k;
    }
    if (k >= name.size()) return -1;
    for (; k < name.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(name[k]))) return -1;
        octave = octave * 10 + (name[k] - '0');
    }
    if (negative) octave = -octave;
    // Octave -1 starts at MIDI 0, hence the + 1. A4 is 5 * 12 + 9 = 69, and B#3 is 4 * 12 + 11 + 1
    // = 60.
    int midi = (octave + 1) * 12 + natural + shift;
    return midi >= 0 && midi <= 127 ? midi : -1;
}

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

bool parseChord(const std::string& symbol, Chord& out) {
    static const std::map<std::string, std::vector<int>> qualities = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},
        {"maj7", {0, 4, 7, 11}},  {"m7", {0, 3, 7, 10}},   {"sus2", {0, 2, 7}},
        {"sus4", {0, 5, 7}},      {"dim", {0, 3, 6}},      {"add9", {0, 4, 7, 14}},
        {"6", {0, 4, 7, 9}},      {"m6", {0, 3, 7, 9}},    {"9", {0, 4, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}}, {"m9", {0, 3, 7, 10, 14}},
    };
    int pc = 0;
    size_t i = readPitchClass(symbol, pc);
    if (i == 0) return false;
    // Everything after the root must match a quality exactly: "F#m7" splits into root 6 and "m7",
    // while "C/E" fails. On failure `out` is left untouched.
    auto it = qualities.find(symbol.substr(i));
    if (it == qualities.end()) return false;
    out.root = pc;
    out.intervals = it->second;
    return true;
}

int chordTone(const Chord& chord, int rootMidi, int index) {
    int n = static_cast<int>(chord.intervals.size());
    // Division rounded down, so negative indices go below the root. For a major triad at 60, index
    // 4 is octave 1, tone 1, or 76; index -1 is octave -1, tone 2, or 55. The chord must have at
    // least one interval, or this divides by zero.
    int octave = index >= 0 ? index / n : -((-index + n - 1) / n);
    int k = index - octave * n;
    return rootMidi + chord.intervals[static_cast<size_t>(k)] + 12 * octave;
}

}  // namespace synth
