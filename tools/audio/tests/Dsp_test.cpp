/*
 * Feeds known signals through the oscillators, envelope, filter, echo, reverb and WAV code and
 * measures what comes out. Several checks render a tone or a short pulse into a Buffer, then hold
 * its pitch, level or sample-to-sample step against a limit. Each test builds its own objects, so
 * no phase, filter or delay state passes from one test to another.
 */
#include "Analysis.h"
#include "Dsp.h"
#include "Wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace synth {
namespace {

Buffer tone(Wave wave, double hz, double seconds) {
    Oscillator osc(wave);
    Buffer b(static_cast<size_t>(seconds * kSampleRate));
    for (float& x : b) x = osc.next(hz);
    return b;
}

TEST(Oscillator, EveryPitchedWaveSoundsAtItsFrequency) {
    for (Wave wave : {Wave::Sine, Wave::Triangle, Wave::Saw, Wave::Square, Wave::Fm}) {
        for (double hz : {110.0, 440.0, 1318.5}) {
            // The 1% tolerance is far below a semitone (about 6%), so a wave heard at a harmonic
            // or an octave off fails.
            double got = estimatePitchHz(tone(wave, hz, 0.3));
            EXPECT_NEAR(got, hz, hz * 0.01) << "wave " << static_cast<int>(wave) << " at " << hz;
        }
    }
}

TEST(Oscillator, BandLimitedSawHasNoStepBetweenSamplesAtHighPitch) {
    // A naive saw jumps by 2 once a cycle; the PolyBLEP one spreads the step over two samples.
    Buffer b = tone(Wave::Saw, 3000.0, 0.05);
    float worst = 0;
    for (size_t i = 1; i < b.size(); ++i) worst = std::max(worst, std::abs(b[i] - b[i - 1]));
    EXPECT_LT(worst, 1.9f);
}

TEST(Oscillator, NoiseIsRepeatableForItsSeed) {
    Oscillator a(Wave::Noise, 7), b(Wave::Noise, 7), c(Wave::Noise, 8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        float x = a.next(0), y = b.next(0), z = c.next(0);
        EXPECT_EQ(x, y);
        // Two seeds may agree on a single sample by chance, so one difference in 100 is enough.
        differs |= x != z;
    }
    EXPECT_TRUE(differs);
}

TEST(Envelope, StartsAndEndsSilentAndReachesItsLevels) {
    // Attack 0.01 s, decay 0.1 s, sustain level 0.5, release 0.2 s. With the note held for 0.5 s,
    // the peak is at 0.01, the sustain is reached by 0.11 and silence by 0.7.
    Adsr env{0.01, 0.1, 0.5, 0.2};
    EXPECT_EQ(envelopeAt(env, 0.0, 0.5), 0.0);
    EXPECT_NEAR(envelopeAt(env, 0.01, 0.5), 1.0, 1e-3);
    EXPECT_NEAR(envelopeAt(env, 0.3, 0.5), 0.5, 1e-9);
    EXPECT_NEAR(envelopeAt(env, 0.7, 0.5), 0.0, 1e-12);
    // Released during the attack: falls from where it was, never jumps.
    EXPECT_NEAR(envelopeAt(env, 0.005 + 1e-6, 0.005), envelopeAt(env, 0.005 - 1e-6, 0.005), 1e-3);
}

TEST(Envelope, ShortestAttackAndReleaseHaveNoClick) {
    Adsr env{0.002, 0.05, 0.6, 0.01};
    double worst = 0, prev = 0;
    // The note is let go at 50 ms and its release ends by 60 ms, so 100 ms covers both edges. With
    // prev at 0, the first step is measured from silence.
    for (int i = 1; i < kSampleRate / 10; ++i) {
        double v = envelopeAt(env, double(i) / kSampleRate, 0.05);
        worst = std::max(worst, std::abs(v - prev));
        prev = v;
    }
    EXPECT_LT(worst, 0.04);  // a full-scale step in one sample would be 1
}

struct FilterCase {
    Svf::Mode mode;
    double passHz, stopHz;
};

TEST(Svf, PassesItsBandAndStopsTheOther) {
    const FilterCase cases[] = {{Svf::Mode::LowPass, 100, 8000}, {Svf::Mode::HighPass, 8000, 100}};
    for (const auto& c : cases) {
        // Gain in dB at one frequency: output level minus input level over the same stretch, so
        // the tone's own level cancels out.
        auto through = [&](double hz) {
            Svf f(c.mode);
            Buffer in = tone(Wave::Sine, hz, 0.5), out(in.size());
            for (size_t i = 0; i < in.size(); ++i) out[i] = f.process(in[i], 900.0, 0.707);
            // The first tenth of a second is dropped because the filter starts from rest and its
            // transient would blur the reading.
            Buffer settled(out.begin() + kSampleRate / 10, out.end());
            return rmsDb(settled) - rmsDb(Buffer(in.begin() + kSampleRate / 10, in.end()));
        };
        EXPECT_GT(through(c.passHz), -1.0);
        EXPECT_LT(through(c.stopHz), -30.0);
    }
}

TEST(Echo, RepeatsAfterItsDelayAndDiesAway) {
    Echo echo(0.1, 0.5, 0.0);
    Buffer out(kSampleRate);
    for (size_t i = 0; i < out.size(); ++i) out[i] = echo.process(i == 0 ? 1.0f : 0.0f);
    EXPECT_NEAR(out[kSampleRate / 10], 1.0f, 1e-6);
    EXPECT_NEAR(out[2 * kSampleRate / 10], 0.5f, 1e-6);
    // Exactly zero one sample earlier: the repeat must not leak ahead of its delay.
    EXPECT_EQ(out[kSampleRate / 10 - 1], 0.0f);
}

TEST(Reverb, TailDecays) {
    Reverb reverb(0.7, 0.4);
    Buffer out(3 * kSampleRate);
    for (size_t i = 0; i < out.size(); ++i) out[i] = reverb.process(i < 100 ? 1.0f : 0.0f);
    Buffer early(out.begin(), out.begin() + kSampleRate / 2), late(out.end() - kSampleRate / 2, out.end());
    // 40 dB is a hundredfold drop in amplitude between the first and the last half second.
    EXPECT_GT(rmsDb(early) - rmsDb(late), 40.0);
}

TEST(Wav, RoundTripKeepsFormatAndSamples) {
    Buffer in = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, 0.25f};
    auto file = std::filesystem::temp_directory_path() / "gd_synth_roundtrip.wav";
    ASSERT_TRUE(writeWav(file, in));
    Buffer out;
    WavInfo info;
    ASSERT_TRUE(readWav(file, out, info));
    // Removed before the checks below, so a failing one does not leave the file behind.
    std::filesystem::remove(file);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.channels, 1);
    ASSERT_EQ(out.size(), in.size());
    // One 16-bit step of error is allowed. The 2.0 sample must come back clipped to 1.0, not
    // wrapped round.
    for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], std::clamp(in[i], -1.0f, 1.0f), 1.0 / 32767);
}

TEST(Analysis, LoudnessIgnoresAQuietTail) {
    Buffer shortTone = tone(Wave::Sine, 440, 0.1);
    Buffer withTail = shortTone;
    withTail.resize(2 * kSampleRate, 0.0f);
    EXPECT_NEAR(loudnessDb(shortTone), loudnessDb(withTail), 0.1);
    // Spreading 0.1 s of tone over 2 s divides the mean power by 20, about 13 dB, so plain RMS
    // must fall by more than 10.
    EXPECT_LT(rmsDb(withTail), rmsDb(shortTone) - 10);
}

}  // namespace
}  // namespace synth
