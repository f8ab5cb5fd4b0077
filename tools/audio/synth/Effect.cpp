/*
 * Turns effect recipes into levelled sound. parseEffect collects one EffectTone per tone line,
 * while the other statements set values for the whole effect. renderEffectRaw mixes the strikes of
 * all tones into one dry buffer and adds echo and reverb; renderEffect then settles the length,
 * fades the edges and sets the gain. Jitter and spread come from fixed seeds, so they repeat on
 * each render.
 */
#include "Effect.h"

#include "Analysis.h"

#include <algorithm>
#include <cmath>

namespace synth {

EffectRecipe parseEffect(const std::vector<Line>& lines) {
    EffectRecipe r;
    for (const Line& line : lines) {
        if (line.keyword == "tone") {
            EffectTone t;
            t.voice.seed = static_cast<uint32_t>(r.tones.size() + 1);
            readVoiceOptions(line, t.voice);
            t.start = line.num("start", t.start);
            t.dur = line.num("dur", t.dur);
            t.repeat = static_cast<int>(line.num("repeat", t.repeat));
            t.every = line.num("every", t.every);
            t.step = line.num("step", t.step);
            t.fade = line.num("fade", t.fade);
            t.jitter = line.num("jitter", t.jitter);
            t.spread = line.num("spread", t.spread);
            if (t.repeat < 1 || t.repeat > 200) line.fail("repeat must be within 1..200");
            if (t.start < 0 || t.dur < 0) line.fail("start and dur must be >= 0");
            r.tones.push_back(t);
        } else if (line.keyword == "transpose") {
            r.transpose = line.argNum(0);
        } else if (line.keyword == "length") {
            r.length = line.argNum(0);
        } else if (line.keyword == "echo") {
            // A bare echo line turns the echo on: these fallbacks replace the struct's zeros, and
            // rendering skips the echo while mix or time is 0.
            r.echoTime = line.num("time", 0.1);
            r.echoFeedback = line.num("feedback", r.echoFeedback);
            r.echoMix = line.num("mix", 0.3);
        } else if (line.keyword == "reverb") {
            r.reverbMix = line.num("mix", 0.2);
            r.reverbSize = line.num("size", r.reverbSize);
            r.reverbDamp = line.num("damp", r.reverbDamp);
        } else {
            line.fail("unknown statement '" + line.keyword + "' in an effect");
        }
        line.rejectUnused();
    }
    if (r.tones.empty()) throw RecipeError("an effect needs at least one tone");
    return r;
}

EffectRecipe loadEffect(const std::filesystem::path& file) { return parseEffect(readRecipe(file)); }

Buffer renderEffectRaw(const EffectRecipe& recipe) {
    Buffer dry;
    const double shift = std::pow(2.0, recipe.transpose / 12.0);
    for (size_t k = 0; k < recipe.tones.size(); ++k) {
        const EffectTone& t = recipe.tones[k];
        Noise random(static_cast<uint32_t>(k * 7919 + 17));
        double level = 1.0;
        for (int i = 0; i < t.repeat; ++i) {
            VoiceDef v = t.voice;
            // Both random draws happen on every strike, even with spread or jitter at 0, so
            // changing one setting leaves the other's random sequence alone.
            double semis = t.step * i + t.spread * double(random.next());
            double ratio = shift * std::pow(2.0, semis / 12.0);
            v.freq *= ratio;
            if (v.freqTo > 0) v.freqTo *= ratio;
            v.seed = t.voice.seed * 31u + static_cast<uint32_t>(i);
            double start = t.start + t.every * i + t.jitter * double(random.uniform01());
            mixInto(dry, renderVoice(v, t.dur, level), static_cast<size_t>(start * kSampleRate));
            level *= t.fade;
        }
    }
    double tail = 0.0;
    if (recipe.reverbMix > 0) tail = std::max(tail, 0.4 + 1.6 * recipe.reverbSize);
    // Time for the repeats to fall to 0.002, about -54 dB: 0.1 s at feedback 0.3 needs 0.52 s. The
    // clamp keeps the logarithm away from 0, which feedback 1 would give.
    if (recipe.echoMix > 0 && recipe.echoTime > 0)
        tail = std::max(tail, recipe.echoTime * std::log(0.002) / std::log(std::clamp(recipe.echoFeedback, 0.05, 0.9)));
    // The added silence gives echo and reverb room to ring out, so it must come before they run.
    dry.resize(dry.size() + static_cast<size_t>(tail * kSampleRate), 0.0f);

    // Both effects read dry and add to out, so the reverb does not hear the echo.
    Buffer out = dry;
    if (recipe.echoMix > 0 && recipe.echoTime > 0) {
        Echo echo(recipe.echoTime, recipe.echoFeedback);
        for (size_t i = 0; i < dry.size(); ++i) out[i] += static_cast<float>(recipe.echoMix * double(echo.process(dry[i])));
    }
    if (recipe.reverbMix > 0) {
        Reverb reverb(recipe.reverbSize, recipe.reverbDamp);
        for (size_t i = 0; i < dry.size(); ++i) out[i] += static_cast<float>(recipe.reverbMix * double(reverb.process(dry[i])));
    }
    return out;
}

Buffer renderEffect(const EffectRecipe& recipe) {
    Buffer out = renderEffectRaw(recipe);
    if (recipe.length > 0) {
        out.resize(static_cast<size_t>(recipe.length * kSampleRate), 0.0f);
    } else {
        trimTail(out, -54.0);
    }
    // Fading comes after the length is settled and before measuring. The fade-out takes at most a
    // quarter of the sound: 0.08 s gets 20 ms rather than 30.
    fadeEdges(out, 0.002, std::min(0.03, 0.25 * double(out.size()) / kSampleRate));
    double gainDb = kEffectLoudnessDb - loudnessDb(out);
    // At loudness -30 and peak -10 the target asks for +15 dB but the ceiling allows +7, so +7
    // wins.
    gainDb = std::min(gainDb, kPeakCeilingDb - peakDb(out));
    applyGain(out, fromDb(gainDb));
    return out;
}

}  // namespace synth
