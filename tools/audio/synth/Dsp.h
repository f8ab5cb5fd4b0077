#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int kSampleRate = 44100;
using Buffer = std::vector<float>;  // mono samples, full scale = 1

enum class Wave { Sine, Triangle, Saw, Square, Noise, Fm };

// White noise from a fixed seed, so every build renders the same bytes.
class Noise {
public:
    explicit Noise(uint32_t seed = 0x9e3779b9u) : m_state(seed ? seed : 1u) {}
    float next();  // uniform in [-1, 1)
    float uniform01() { return 0.5f * (next() + 1.0f); }

private:
    uint32_t m_state;
};

// Saw and square use PolyBLEP steps, which keeps their upper harmonics from folding back
// below Nyquist as audible whistles; the triangle's harmonics fall fast enough as they are.
class Oscillator {
public:
    explicit Oscillator(Wave wave, uint32_t seed = 1, double pulseWidth = 0.5, double phase = 0.0);
    // One sample at `hz`; `phaseMod` (radians) drives FM and is ignored by the other waves.
    float next(double hz, double phaseMod = 0.0);

private:
    Wave m_wave;
    double m_phase;  // cycles, [0, 1)
    double m_pulseWidth;
    Noise m_noise;
};

// Attack, decay, release in seconds; sustain as a level from 0 to 1.
struct Adsr {
    double attack = 0.005;
    double decay = 0.1;
    double sustain = 0.7;
    double release = 0.1;
};

// Envelope level `t` seconds after note-on for a note held `gate` seconds. Continuous everywhere,
// 0 at t = 0 and at t = gate + release, so notes never click on or off.
double envelopeAt(const Adsr& env, double t, double gate);

// Zavalishin's topology-preserving state-variable filter: stays stable while its cutoff sweeps.
class Svf {
public:
    enum class Mode { LowPass, HighPass, BandPass };
    explicit Svf(Mode mode = Mode::LowPass) : m_mode(mode) {}
    float process(float x, double cutoffHz, double q);

private:
    Mode m_mode;
    double m_ic1 = 0, m_ic2 = 0;
    double m_lastCutoff = -1, m_g = 0;  // tan() only when the cutoff moves
};

class OnePoleLowPass {
public:
    void setCutoff(double hz);
    float process(float x);

private:
    double m_a = 1.0, m_z = 0.0;
};

// Feedback delay with a darkening loop, like a tape echo.
class Echo {
public:
    Echo(double seconds, double feedback, double damping = 0.3);
    float process(float x);  // wet signal only

private:
    std::vector<float> m_line;
    size_t m_pos = 0;
    double m_feedback, m_damping, m_low = 0;
};

// Freeverb-style: eight damped combs in parallel, then four all-passes in series.
class Reverb {
public:
    Reverb(double size, double damping);
    float process(float x);  // wet signal only

private:
    struct Comb {
        std::vector<float> line;
        size_t pos = 0;
        float low = 0;
    };
    struct AllPass {
        std::vector<float> line;
        size_t pos = 0;
    };
    std::vector<Comb> m_combs;
    std::vector<AllPass> m_allPasses;
    float m_feedback, m_damping;
};

}  // namespace synth
