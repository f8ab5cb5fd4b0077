/*
 * Makes and shapes sound one sample at a time. Oscillators and noise produce samples, the filters,
 * echo and reverb each turn one input sample into one output sample, and envelopeAt gives a level
 * purely from the time asked for. The classes carry state from call to call, so each sound stream
 * needs its own object and its samples must be fed in order.
 */
#include "Dsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Residual of a band-limited step at phase t for a phase increment dt.
double polyBlep(double t, double dt) {
    // Just after the step the residual climbs from -1 to 0, just before it from 0 to 1. Subtracted
    // from a saw, it brings both sides of the jump to 0. With dt = 0 neither branch is taken, so
    // nothing divides by zero.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

// Xorshift never leaves a zero state, which is why the constructor replaces a zero seed.
float Noise::next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return static_cast<float>(m_state) / 2147483648.0f - 1.0f;
}

Oscillator::Oscillator(Wave wave, uint32_t seed, double pulseWidth, double phase)
    : m_wave(wave), m_phase(phase - std::floor(phase)), m_pulseWidth(std::clamp(pulseWidth, 0.05, 0.95)),
      m_noise(seed) {}

float Oscillator::next(double hz, double phaseMod) {
    // Capped at half a cycle per sample, the Nyquist limit, so the single subtraction below is
    // enough to wrap the phase.
    double dt = std::clamp(hz / kSampleRate, 0.0, 0.5);
    double t = m_phase;
    double v = 0.0;
    switch (m_wave) {
        case Wave::Sine: v = std::sin(kTwoPi * t); break;
        case Wave::Fm: v = std::sin(kTwoPi * t + phaseMod); break;
        case Wave::Triangle: v = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t; break;
        case Wave::Saw: v = 2.0 * t - 1.0 - polyBlep(t, dt); break;
        case Wave::Square: {
            double pw = m_pulseWidth;
            v = t < pw ? 1.0 : -1.0;
            v += polyBlep(t, dt);
            // Phase measured from the falling edge: with pw = 0.25 and t = 0.2 it wraps to 0.95,
            // just ahead of that edge.
            double t2 = t - pw;
            if (t2 < 0) t2 += 1.0;
            v -= polyBlep(t2, dt);
            break;
        }
        case Wave::Noise: v = double(m_noise.next()); break;
    }
    m_phase += dt;
    if (m_phase >= 1.0) m_phase -= 1.0;
    return static_cast<float>(v);
}

double envelopeAt(const Adsr& env, double t, double gate) {
    auto held = [&](double u) {
        if (u <= 0) return 0.0;
        if (u < env.attack) {
            // Raised-cosine attack: no corner at the start, so even a 2 ms attack is click-free.
            return 0.5 - 0.5 * std::cos(std::numbers::pi * u / env.attack);
        }
        double x = env.decay > 0 ? (u - env.attack) / env.decay : 1.0;
        if (x >= 1.0) return env.sustain;
        double k = (1.0 - x) * (1.0 - x) * (1.0 - x);
        return env.sustain + (1.0 - env.sustain) * k;
    };
    if (t <= 0) return 0.0;
    if (t < gate) return held(t);
    // Release starts from the level actually reached, not from sustain: with a 10 ms attack and a
    // 5 ms gate it falls from 0.5.
    double level = held(gate);
    double x = env.release > 0 ? (t - gate) / env.release : 1.0;
    if (x >= 1.0) return 0.0;
    // Cubic fall, with its slope eased into zero at the very end.
    double k = (1.0 - x) * (1.0 - x) * (1.0 - x);
    return level * k;
}

float Svf::process(float x, double cutoffHz, double q) {
    if (cutoffHz != m_lastCutoff) {
        m_lastCutoff = cutoffHz;
        // tan() runs away at half the sample rate, so the cutoff stops at 19845 Hz.
        m_g = std::tan(std::numbers::pi * std::clamp(cutoffHz, 10.0, 0.45 * kSampleRate) / kSampleRate);
    }
    const double g = m_g;
    double k = 1.0 / std::max(q, 0.1);
    double a1 = 1.0 / (1.0 + g * (g + k));
    double a2 = g * a1;
    double a3 = g * a2;
    double v3 = double(x) - m_ic2;
    double v1 = a1 * m_ic1 + a2 * v3;
    double v2 = m_ic2 + a2 * m_ic1 + a3 * v3;
    m_ic1 = 2.0 * v1 - m_ic1;
    m_ic2 = 2.0 * v2 - m_ic2;
    switch (m_mode) {
        case Mode::LowPass: return static_cast<float>(v2);
        case Mode::BandPass: return static_cast<float>(v1);
        case Mode::HighPass: return static_cast<float>(double(x) - k * v1 - v2);
    }
    return static_cast<float>(v2);
}

void OnePoleLowPass::setCutoff(double hz) {
    // The share of the gap to the input closed per sample, about 0.13 at 1000 Hz. Until this is
    // set m_a is 1 and the input passes unchanged.
    m_a = 1.0 - std::exp(-kTwoPi * std::clamp(hz, 1.0, 0.45 * kSampleRate) / kSampleRate);
}

float OnePoleLowPass::process(float x) {
    m_z += m_a * (double(x) - m_z);
    return static_cast<float>(m_z);
}

Echo::Echo(double seconds, double feedback, double damping)
    : m_line(std::max<size_t>(1, static_cast<size_t>(seconds * kSampleRate))),
      m_feedback(std::clamp(feedback, 0.0, 0.95)), m_damping(std::clamp(damping, 0.0, 0.99)) {}

float Echo::process(float x) {
    // Read before write, so the delay is the full line. The first repeat comes back undamped;
    // later ones lose more treble on each round through m_low.
    float out = m_line[m_pos];
    m_low = double(out) * (1.0 - m_damping) + m_low * m_damping;
    m_line[m_pos] = static_cast<float>(double(x) + m_low * m_feedback);
    if (++m_pos == m_line.size()) m_pos = 0;
    return out;
}

Reverb::Reverb(double size, double damping)
    : m_feedback(static_cast<float>(0.7 + 0.28 * std::clamp(size, 0.0, 1.0))),
      m_damping(static_cast<float>(std::clamp(damping, 0.0, 0.95))) {
    for (int len : {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}) m_combs.push_back({std::vector<float>(len), 0, 0});
    for (int len : {556, 441, 341, 225}) m_allPasses.push_back({std::vector<float>(len), 0});
}

float Reverb::process(float x) {
    // At full size a comb can build a steady input up 1 / (1 - 0.98) = 50 times, and eight are
    // summed, hence the small input scale.
    float in = x * 0.015f;
    float sum = 0;
    for (auto& c : m_combs) {
        float out = c.line[c.pos];
        c.low = out * (1.0f - m_damping) + c.low * m_damping;
        c.line[c.pos] = in + c.low * m_feedback;
        if (++c.pos == c.line.size()) c.pos = 0;
        sum += out;
    }
    for (auto& a : m_allPasses) {
        float buffered = a.line[a.pos];
        float out = buffered - sum;
        a.line[a.pos] = sum + buffered * 0.5f;
        if (++a.pos == a.line.size()) a.pos = 0;
        sum = out;
    }
    return sum;
}

}  // namespace synth
