/*
 * Reads the sound options of a recipe line into a VoiceDef and renders one such voice to samples.
 * For each sample renderVoice takes the envelope and the current pitch and cutoff, sums one or two
 * oscillators, filters the sum and scales it. Two ExpRamp objects supply pitch and cutoff and must
 * be advanced once per sample to keep time. Oscillators, filter and ramps are built anew for each
 * note, so nothing carries over from one to the next. mixInto then lays finished notes over each
 * other.
 */
#include "Voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {

namespace {

Wave parseWave(const Line& line, const std::string& name) {
    if (name == "sine") return Wave::Sine;
    if (name == "triangle") return Wave::Triangle;
    if (name == "saw") return Wave::Saw;
    if (name == "square") return Wave::Square;
    if (name == "noise") return Wave::Noise;
    if (name == "fm") return Wave::Fm;
    // fail doesn't return, which is why the function can end here without a value.
    line.fail("unknown wave '" + name + "' (sine, triangle, saw, square, noise, fm)");
}

FilterKind parseFilter(const Line& line, const std::string& name) {
    if (name == "none") return FilterKind::None;
    if (name == "lp") return FilterKind::LowPass;
    if (name == "hp") return FilterKind::HighPass;
    if (name == "bp") return FilterKind::BandPass;
    line.fail("unknown filter '" + name + "' (none, lp, hp, bp)");
}

}  // namespace

// Each numeric fallback is the field's present value, so an absent option writes back what was
// there. The checks come last and so judge the merged result, not just what the line gave.
void readVoiceOptions(const Line& line, VoiceDef& def) {
    // An enum has no text to use as a fallback, so the present wave is kept by not parsing at all.
    if (line.has("wave")) def.wave = parseWave(line, line.text("wave", ""));
    def.pulseWidth = line.num("pw", def.pulseWidth);
    def.env.attack = line.num("a", def.env.attack);
    def.env.decay = line.num("d", def.env.decay);
    def.env.sustain = line.num("s", def.env.sustain);
    def.env.release = line.num("r", def.env.release);
    def.gain = line.num("gain", def.gain);
    def.freq = line.hz("freq", def.freq);
    def.freqTo = line.hz("to", def.freqTo);
    def.glide = line.num("glide", def.glide);
    def.bend = line.num("bend", def.bend);
    def.bendTime = line.num("bendTime", def.bendTime);
    def.vibRate = line.num("vib", def.vibRate);
    def.vibDepth = line.num("vibDepth", def.vibDepth);
    def.vibDelay = line.num("vibDelay", def.vibDelay);
    def.fmRatio = line.num("fmRatio", def.fmRatio);
    def.fmIndex = line.num("fmIndex", def.fmIndex);
    def.fmIndexTo = line.num("fmIndexTo", def.fmIndexTo);
    def.fmTime = line.num("fmTime", def.fmTime);
    if (line.has("filter")) def.filter = parseFilter(line, line.text("filter", ""));
    def.cutoff = line.hz("cut", def.cutoff);
    def.cutoffTo = line.hz("cutTo", def.cutoffTo);
    def.cutoffTime = line.num("cutTime", def.cutoffTime);
    def.q = line.num("q", def.q);
    def.detune = line.num("detune", def.detune);
    def.seed = static_cast<uint32_t>(line.num("seed", def.seed));
    if (def.env.attack < 0 || def.env.decay < 0 || def.env.release < 0 || def.env.sustain < 0 || def.env.sustain > 1)
        line.fail("envelope times must be >= 0 and sustain within 0..1");
    if (def.freq <= 0) line.fail("freq must be positive");
}

// Exponential movement from a to b over `samples` samples as a running product: one multiply a
// sample instead of a pow().
class ExpRamp {
public:
    // A target of 0 or less holds the start value; a positive target with no time, or with a start
    // that isn't positive, is taken at once. From 400 to 100 in 2 samples the step is 0.5, giving
    // 400, 200, 100 and then 100 for good.
    ExpRamp(double a, double b, double seconds) : m_value(a) {
        size_t n = static_cast<size_t>(std::max(seconds, 0.0) * kSampleRate);
        if (b > 0 && a > 0 && n > 0) {
            m_step = std::pow(b / a, 1.0 / double(n));
            m_left = n;
        } else if (b > 0) {
            m_value = b;
        }
    }
    // Returns the value before stepping, so the first sample gets the exact start value.
    double next() {
        double v = m_value;
        if (m_left > 0) {
            m_value *= m_step;
            --m_left;
        }
        return v;
    }

private:
    double m_value;
    double m_step = 1.0;
    size_t m_left = 0;
};

Buffer renderVoice(const VoiceDef& def, double gate, double velocity) {
    const double length = std::max(gate, 0.0) + def.env.release;
    // The extra sample means that even a zero gate with zero release gives a buffer that isn't
    // empty.
    const size_t n = static_cast<size_t>(std::ceil(length * kSampleRate)) + 1;
    Buffer out(n, 0.0f);
    const int oscCount = def.detune > 0 ? 2 : 1;
    std::vector<Oscillator> oscs;
    std::vector<Oscillator> mods;
    std::vector<double> detune;
    for (int k = 0; k < oscCount; ++k) {
        // Unison partners start out of phase, otherwise they would sum into one louder oscillator.
        oscs.emplace_back(def.wave, def.seed * 2654435761u + static_cast<uint32_t>(k) + 1u, def.pulseWidth,
                          def.wave == Wave::Sine || def.wave == Wave::Fm ? 0.0 : 0.37 * k);
        mods.emplace_back(Wave::Sine);
        // The pair is spread evenly around the pitch: a detune of 10 gives -5 and +5 cents,
        // factors of about 0.9971 and 1.0029.
        double cents = oscCount == 1 ? 0.0 : (k == 0 ? -0.5 : 0.5) * def.detune;
        detune.push_back(std::pow(2.0, cents / 1200.0));
    }
    // None also maps to low-pass, but the filter isn't run in that case.
    Svf::Mode mode = def.filter == FilterKind::HighPass   ? Svf::Mode::HighPass
                     : def.filter == FilterKind::BandPass ? Svf::Mode::BandPass
                                                          : Svf::Mode::LowPass;
    Svf filter(mode);
    // The 1 ms minimum keeps a zero gate from making the pitch jump straight to freqTo. When the
    // glide spans the gate, the release sounds at the final pitch.
    ExpRamp pitch(def.freq, def.freqTo, def.glide > 0 ? def.glide : std::max(gate, 1e-3));
    ExpRamp cutoff(def.cutoff, def.cutoffTo, def.cutoffTime);
    // Shared between the oscillators, so that detuning doesn't raise the peak level.
    const double amp = def.gain * velocity / oscCount;
    const double fmTime = std::max(def.fmTime, 1e-3);
    for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kSampleRate;
        double e = envelopeAt(def.env, t, gate);
        double hz = pitch.next();
        double fc = cutoff.next();
        if (def.bend != 0 && t < def.bendTime) {
            // Squaring makes the bend fast at first and gentle at the end. Halfway through
            // bendTime, a bend of 12 semitones is down to 3.
            double x = 1.0 - t / def.bendTime;
            hz *= std::exp2(def.bend * x * x / 12.0);
        }
        if (def.vibRate > 0 && def.vibDepth > 0) {
            // Vibrato depth rises from 0 to full over the 0.2 s after vibDelay.
            double fadeIn = std::clamp((t - def.vibDelay) / 0.2, 0.0, 1.0);
            hz *= std::exp2(fadeIn * def.vibDepth * std::sin(2 * std::numbers::pi * def.vibRate * t) / 12.0);
        }
        // Linear, then held: from 4 to 1 it is 2.5 at half of fmTime. As fmIndexTo defaults to 0,
        // setting only fmIndex gives a modulation that dies away.
        double index = def.fmIndex + (def.fmIndexTo - def.fmIndex) * std::min(t / fmTime, 1.0);
        double sum = 0;
        for (size_t k = 0; k < oscs.size(); ++k) {
            double f = hz * detune[k];
            // The modulator follows the detuned frequency, so both oscillators keep the same
            // fmRatio.
            double pm = def.wave == Wave::Fm ? index * double(mods[k].next(f * def.fmRatio)) : 0.0;
            sum += double(oscs[k].next(f, pm));
        }
        // Filtered before the envelope is applied, so the release fades the filter's ringing too.
        if (def.filter != FilterKind::None) sum = double(filter.process(static_cast<float>(sum), fc, def.q));
        out[i] = static_cast<float>(sum * e * amp);
    }
    return out;
}

void mixInto(Buffer& dst, const Buffer& src, size_t offset, double gain) {
    // New samples are zero, so adding to them is plain copying. An empty `src` still extends `dst`
    // up to `offset`.
    if (dst.size() < offset + src.size()) dst.resize(offset + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[offset + i] += static_cast<float>(double(src[i]) * gain);
}

}  // namespace synth
