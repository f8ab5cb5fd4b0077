/*
 * Turns parsed recipe lines into a Song, and a Song into one loop of audio. parseSong first
 * gathers settings, instruments and the raw lines of each section, then walks the form and has
 * addSection turn each named section into note events. Because that happens after the last line is
 * read, a tempo, meter or inst line counts for the whole song wherever it stands. song.bars is the
 * running position as well as the final loop length. renderSong plays the events through
 * renderVoice into a dry buffer and two effect buses, then folds what rings past the end back onto
 * the start.
 */
#include "Song.h"

#include "Analysis.h"
#include "Effect.h"
#include "Notes.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace synth {

namespace {

// Beats count from the start of the section; addSection adds the section's offset only when it
// writes the notes.
struct ChordSpan {
    double beat;
    double beats;
    Chord chord;
};

// The lines stay uninterpreted until the form names the section, and are read again each time it
// is repeated.
struct Section {
    std::vector<Line> lines;
};

const Instrument& findInstrument(const Song& song, const Line& line, const std::string& name) {
    auto it = song.instruments.find(name);
    if (it == song.instruments.end()) line.fail("unknown instrument '" + name + "'");
    return it->second;
}

// Each argument is one bar, and commas split that bar evenly. In 4/4 the arguments "C" and "F,G"
// give C at beat 0 for 4 beats, F at 4 for 2 and G at 6 for 2. The result has at least one span,
// which chordAt relies on.
std::vector<ChordSpan> readChords(const Line& line, int meter) {
    std::vector<ChordSpan> spans;
    for (size_t bar = 0; bar < line.args.size(); ++bar) {
        std::vector<std::string> parts;
        std::stringstream in(line.args[bar]);
        for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
        double each = double(meter) / double(parts.size());
        for (size_t k = 0; k < parts.size(); ++k) {
            ChordSpan span{double(bar) * meter + each * double(k), each, {}};
            if (!parseChord(parts[k], span.chord)) line.fail("unknown chord '" + parts[k] + "'");
            spans.push_back(span);
        }
    }
    if (spans.empty()) line.fail("chords wants one symbol per bar");
    return spans;
}

// The small tolerance gives a beat that rounding left just short of a chord change to the new
// chord instead of the old one. Beats past the end get the last chord.
const ChordSpan& chordAt(const std::vector<ChordSpan>& spans, double beat) {
    for (const auto& s : spans)
        if (beat < s.beat + s.beats - 1e-9) return s;
    return spans.back();
}

// Step patterns: a digit strikes that chord tone ('x' strikes the chord, or a drum), 'o' strikes
// softly, '-' holds the previous strike, '.' is silent.
struct Strike {
    double beat, beats, velocity;
    char symbol;
};

// `steps` is the number of steps in a bar, not in the pattern, and the pattern repeats until the
// section is full. With meter 4, 8 steps and 8 beats, a step lasts 0.5 beat and 16 are played, so
// an 8-character pattern sounds twice and a 16-character one once.
std::vector<Strike> readPattern(const Line& line, const std::string& pattern, int steps, double totalBeats,
                                int meter) {
    if (pattern.empty()) line.fail("empty pattern");
    for (char c : pattern)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == 'x' || c == 'o' || c == '-' || c == '.'))
            line.fail(std::string("bad pattern character '") + c + "'");
    const double stepBeats = double(meter) / steps;
    const int total = static_cast<int>(std::lround(totalBeats / stepBeats));
    std::vector<Strike> out;
    for (int i = 0; i < total; ++i) {
        char c = pattern[static_cast<size_t>(i) % pattern.size()];
        if (c == '.') continue;
        if (c == '-') {
            // Only a strike that ends exactly where this step begins is lengthened, so a '-' after
            // a '.' stays silent. The test looks at the strikes and not at the pattern, so a
            // leading '-' ties over from the previous repeat.
            if (!out.empty() && std::abs(out.back().beat + out.back().beats - i * stepBeats) < 1e-9)
                out.back().beats += stepBeats;
            continue;
        }
        out.push_back({i * stepBeats, stepBeats, c == 'o' ? 0.55 : 1.0, c});
    }
    return out;
}

// Places the chord's pitch classes closest to `center`, so that successive chords move by small steps.
std::vector<int> voiceChord(const Chord& chord, int center) {
    std::vector<int> notes;
    for (int interval : chord.intervals) {
        int pc = (chord.root + interval) % 12;
        // Picks the one note of this pitch class from center - 5 to center + 6. Around 60, G (7)
        // becomes 55, C (0) becomes 60 and F sharp (6) becomes 66. The second modulo is needed
        // because % keeps the sign of a negative difference.
        int midi = center - 5 + ((pc - (center - 5)) % 12 + 12) % 12;
        notes.push_back(midi);
    }
    std::sort(notes.begin(), notes.end());
    // Intervals an octave apart land on the same note here, which would otherwise be played twice
    // and sound louder.
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return notes;
}

// Octave 4 with root 0 gives 60, the same numbering in which C4 is middle C.
int rootMidi(const Chord& chord, int octave) { return 12 * (octave + 1) + chord.root; }

// Adds one section's notes to the song, `offset` beats in. The chords line is looked up first
// because it fixes the section's length and the harmony for the other lines, so it may stand
// anywhere among them; if there are several, the last counts.
void addSection(Song& song, const Section& section, double offset) {
    const Line* chordsLine = nullptr;
    for (const Line& l : section.lines)
        if (l.keyword == "chords") chordsLine = &l;
    if (!chordsLine) throw RecipeError("a section needs a chords line");
    auto chords = readChords(*chordsLine, song.meter);
    const double beats = double(chordsLine->args.size()) * song.meter;

    for (const Line& line : section.lines) {
        const std::string& kind = line.keyword;
        if (kind == "chords") continue;
        const std::string& inst = line.arg(0);
        // Called only for its error: an unknown name is reported with its line here, before
        // renderSong looks the instrument up by name.
        findInstrument(song, line, inst);
        double vel = line.num("vel", 1.0);
        if (kind == "pad") {
            int center = noteToMidi(line.text("center", "C4"));
            if (center < 0) line.fail("bad center note");
            std::string pattern = line.text("pattern", "");
            std::vector<Strike> strikes;
            if (pattern.empty()) {
                // Held chords, one note across repeats of the same chord.
                for (const auto& s : chords) {
                    // A repeat is the same root with the same intervals. C, C, F in 4/4 gives
                    // strikes of 8 and 4 beats. Comparing with the chord at the start of the last
                    // strike is enough, since everything merged into it is that same chord.
                    bool same = !strikes.empty() && chordAt(chords, strikes.back().beat).chord.root == s.chord.root &&
                                chordAt(chords, strikes.back().beat).chord.intervals == s.chord.intervals;
                    if (same)
                        strikes.back().beats += s.beats;
                    else
                        strikes.push_back({s.beat, s.beats, 1.0, 'x'});
                }
            } else {
                // Without a steps option the pattern's own length is used, so it fills exactly one
                // bar.
                strikes = readPattern(line, pattern, static_cast<int>(line.num("steps", double(pattern.size()))),
                                      beats, song.meter);
            }
            // Pads ignore the strike's symbol: a digit sounds the whole chord, as 'x' does. A
            // strike held across a chord change keeps the chord it began on.
            for (const auto& st : strikes)
                for (int midi : voiceChord(chordAt(chords, st.beat).chord, center))
                    song.notes.push_back({inst, offset + st.beat, st.beats, double(midi), vel * st.velocity});
        } else if (kind == "arp" || kind == "bass") {
            std::string pattern = line.text("pattern", "0");
            int octave = static_cast<int>(line.num("octave", kind == "bass" ? 2 : 4));
            auto strikes = readPattern(line, pattern, static_cast<int>(line.num("steps", double(pattern.size()))),
                                       beats, song.meter);
            for (const auto& st : strikes) {
                const Chord& c = chordAt(chords, st.beat).chord;
                // 'x' and 'o' name no chord tone, so they take index 0.
                int index = std::isdigit(static_cast<unsigned char>(st.symbol)) ? st.symbol - '0' : 0;
                song.notes.push_back(
                    {inst, offset + st.beat, st.beats, double(chordTone(c, rootMidi(c, octave), index)), vel * st.velocity});
            }
        } else if (kind == "drum") {
            const std::string& pattern = line.arg(1);
            auto strikes = readPattern(line, pattern, static_cast<int>(line.num("steps", double(pattern.size()))),
                                       beats, song.meter);
            for (const auto& st : strikes) song.notes.push_back({inst, offset + st.beat, st.beats, 0.0, vel * st.velocity});
        } else if (kind == "melody") {
            int shift = static_cast<int>(line.num("shift", 0));
            // The length carries over from token to token until another is given: "C4:0.5 D4 E4:2"
            // lasts 0.5, 0.5 and 2 beats. A rest takes part in this too, so "r:2" also sets the
            // length of the note after it.
            double beat = 0, length = 1;
            for (size_t i = 1; i < line.args.size(); ++i) {
                const std::string& tok = line.args[i];
                // A bar line adds no time; it only checks the count so far. In 4/4 beat 8 passes
                // as 2 bars, while beat 3.5 fails as 0.875. The tolerance allows for lengths such
                // as 0.3333333 that don't add up exactly.
                if (tok == "|") {
                    double bars = beat / song.meter;
                    if (std::abs(bars - std::round(bars)) > 1e-6)
                        line.fail("bar line at beat " + std::to_string(beat) + " is not on a bar boundary");
                    continue;
                }
                auto colon = tok.find(':');
                std::string name = tok.substr(0, colon);
                if (colon != std::string::npos) {
                    try {
                        length = std::stod(tok.substr(colon + 1));
                    } catch (const std::exception&) {
                        line.fail("bad length in '" + tok + "'");
                    }
                }
                if (name != "r") {
                    int midi = noteToMidi(name);
                    if (midi < 0) line.fail("bad note '" + name + "'");
                    song.notes.push_back({inst, offset + beat, length, double(midi + shift), vel});
                }
                beat += length;
            }
            // A melody may be shorter than the section; the remaining beats are simply left
            // without notes.
            if (beat > beats + 1e-9) line.fail("melody is longer than its section");
        } else {
            line.fail("unknown statement '" + kind + "' in a section");
        }
        // Has to follow the branches above, since an option counts as used only once it has been
        // read.
        line.rejectUnused();
    }
    // Raised last, so that parseSong places the next section right after this one.
    song.bars += static_cast<int>(chordsLine->args.size());
}

}  // namespace

size_t Song::loopSamples() const { return beatToSample(double(bars) * meter); }

size_t Song::beatToSample(double beat) const {
    double whole = std::floor(beat);
    double f = beat - whole;
    double s = std::clamp(swing, 0.0, 0.5);
    double warped = f < 0.5 ? f * (1.0 + s) : 0.5 * (1.0 + s) + (f - 0.5) * (1.0 - s);
    // Rounded from the absolute position, so rounding errors don't add up over a long song.
    return static_cast<size_t>(std::llround((whole + warped) * secondsPerBeat() * kSampleRate));
}

// `current` points into a std::map, whose elements stay put as more sections are added. Setting
// lines don't end a section; only another section line or the form does.
Song parseSong(const std::vector<Line>& lines) {
    Song song;
    std::map<std::string, Section> sections;
    Section* current = nullptr;
    std::vector<std::string> form;
    const Line* formLine = nullptr;
    for (const Line& line : lines) {
        const std::string& k = line.keyword;
        if (k == "tempo") {
            song.tempo = line.argNum(0);
            if (song.tempo < 20 || song.tempo > 300) line.fail("tempo must be within 20..300");
        } else if (k == "meter") {
            song.meter = static_cast<int>(line.argNum(0));
            if (song.meter < 1 || song.meter > 12) line.fail("meter must be within 1..12");
        } else if (k == "swing") {
            song.swing = line.argNum(0);
        } else if (k == "reverb") {
            song.reverbMix = line.num("mix", song.reverbMix);
            song.reverbSize = line.num("size", song.reverbSize);
            song.reverbDamp = line.num("damp", song.reverbDamp);
        } else if (k == "echo") {
            song.echoBeats = line.num("beats", song.echoBeats);
            song.echoFeedback = line.num("feedback", song.echoFeedback);
        } else if (k == "inst") {
            Instrument inst;
            // The default seed follows the number of instruments defined so far: 1 for the first,
            // 2 for the second. Reordering inst lines therefore changes these seeds, unless a line
            // gives its own.
            inst.voice.seed = static_cast<uint32_t>(song.instruments.size() + 1);
            readVoiceOptions(line, inst.voice);
            inst.reverbSend = line.num("rev", inst.reverbSend);
            inst.echoSend = line.num("echo", inst.echoSend);
            inst.legato = line.num("legato", inst.legato);
            inst.hold = line.num("hold", inst.hold);
            inst.human = line.num("human", inst.human);
            song.instruments[line.arg(0)] = inst;
        } else if (k == "section") {
            current = &sections[line.arg(0)];
            // A section name used again starts over, so its last definition replaces the earlier
            // one.
            current->lines.clear();
            continue;
        } else if (k == "form") {
            form = line.args;
            formLine = &line;
            current = nullptr;
        } else if (current) {
            // No check for unused options yet: nothing has read them, so addSection does it when
            // it interprets the line.
            current->lines.push_back(line);
            continue;
        } else {
            line.fail("'" + k + "' belongs inside a section");
        }
        line.rejectUnused();
    }
    if (!formLine) throw RecipeError("a song needs a form line");
    for (const std::string& name : form) {
        auto it = sections.find(name);
        if (it == sections.end()) formLine->fail("unknown section '" + name + "'");
        // song.bars has grown by the sections placed so far: after a 4-bar section in 4/4 the next
        // starts at beat 16.
        addSection(song, it->second, double(song.bars) * song.meter);
    }
    return song;
}

Song loadSong(const std::filesystem::path& file) { return parseSong(readRecipe(file)); }

Buffer renderSong(const Song& song) {
    const size_t loop = song.loopSamples();
    Buffer dry(loop, 0.0f), reverbBus(loop, 0.0f), echoBus(loop, 0.0f);
    // The fixed seed makes renders repeatable. A value is drawn for every note, even where `human`
    // is 0, so adding a note shifts the variation of those after it.
    Noise human(12345);
    for (const NoteEvent& n : song.notes) {
        const Instrument& inst = song.instruments.at(n.instrument);
        VoiceDef v = inst.voice;
        if (n.midi > 0) v.freq = midiToHz(n.midi);
        size_t start = song.beatToSample(n.beat);
        size_t end = song.beatToSample(n.beat + n.beats);
        // Both ends went through the swing, so a swung off-beat note gets a shorter gate. At tempo
        // 120 a straight one-beat note lasts 0.5 s, and legato 0.9 holds it for 0.45 s before its
        // release.
        double gate = inst.hold >= 0 ? inst.hold : inst.legato * double(end - start) / kSampleRate;
        double velocity = n.velocity * (1.0 + inst.human * double(human.next()));
        Buffer note = renderVoice(v, gate, velocity);
        mixInto(dry, note, start);
        if (inst.reverbSend > 0) mixInto(reverbBus, note, start, inst.reverbSend);
        if (inst.echoSend > 0) mixInto(echoBus, note, start, inst.echoSend);
    }
    // Room for the echo and the reverb to die away before folding.
    const size_t tail = static_cast<size_t>(6.0 * kSampleRate);
    // mixInto lets each buffer grow past the loop by a different amount, so they are brought to
    // one length before being walked together.
    const size_t total = std::max({dry.size(), reverbBus.size(), echoBus.size()}) + tail;
    dry.resize(total, 0.0f);
    reverbBus.resize(total, 0.0f);
    echoBus.resize(total, 0.0f);
    Echo echo(song.echoBeats * song.secondsPerBeat(), song.echoFeedback, 0.4);
    for (size_t i = 0; i < total; ++i) {
        // The echo also feeds the reverb at half level, so this loop must finish before the reverb
        // reads its bus.
        float e = echo.process(echoBus[i]);
        dry[i] += e;
        reverbBus[i] += 0.5f * e;
    }
    Reverb reverb(song.reverbSize, song.reverbDamp);
    for (size_t i = 0; i < total; ++i) dry[i] += static_cast<float>(song.reverbMix * double(reverb.process(reverbBus[i])));

    // Everything here is linear, so folding the overhang gives exactly what a listener hears on the
    // second and later passes of the loop.
    Buffer out(dry.begin(), dry.begin() + static_cast<long>(loop));
    // The modulo matters when the overhang is longer than the loop: with a loop of 100000 samples,
    // sample 250000 lands on 50000.
    for (size_t i = loop; i < total; ++i) out[(i - loop) % loop] += dry[i];
    // Measured after folding, since the folded tail changes both level and peak. The smaller gain
    // wins: if loudness asks for +6 dB but the peak leaves room for +4, the result gets +4.
    applyGain(out, fromDb(std::min(kMusicLoudnessDb - rmsDb(out), kMusicPeakCeilingDb - peakDb(out))));
    return out;
}

}  // namespace synth
