// Checks on the game's own sounds, rendered here from their recipes.
#include "Analysis.h"
#include "Effect.h"
#include "Song.h"
#include "Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace synth {
namespace {

const std::filesystem::path kRecipes = GD_SOUND_DIR;
const std::filesystem::path kResources = GD_TEST_RESOURCE_DIR;

// Every effect file the game loads, as it names them.
const std::vector<std::string> kEffects = {
    "invalid",  "select2", "pop",   "popup",  "draw",   "removeSeq", "backDraw", "barRise", "count",
    "fireworks", "mess",   "taint", "timer",  "treasure", "conveyor", "beep",   "kiss",    "bite",
    "match1",   "match2",  "match3", "match4", "match5", "match6",   "match7",  "success1", "fail1"};
const std::vector<std::string> kMusic = {"AtRest", "LongRoadAheadB", "Cattails", "SimpleTitle"};

// Renders each effect once and shares it between tests. The returned reference stays good as the
// cache grows, because std::map does not move its elements on insertion.
const Buffer& effect(const std::string& name) {
    static std::map<std::string, Buffer> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, renderEffect(loadEffect(kRecipes / (name + ".sfx")))).first;
    return it->second;
}

TEST(SoundFiles, EveryFileTheGameLoadsIsInTheResourceFolder) {
    for (const auto& name : kEffects) {
        auto file = kResources / (name == "taint" ? "taint.wav" : name + ".mp3");
        // Must stop here when the file is missing, since file_size would throw.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_GT(std::filesystem::file_size(file), 500u) << file;
    }
    for (const auto& name : kMusic) {
        auto file = kResources / (name + ".mp3");
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // A minute at a moderate bitrate, not a stub and not an uncompressed one.
        EXPECT_GT(std::filesystem::file_size(file), 300'000u) << file;
        // Over one minute the two limits mean roughly 40 to 267 kbit/s; 16-bit mono at 44.1 kHz
        // would take about 5.3 MB.
        EXPECT_LT(std::filesystem::file_size(file), 2'000'000u) << file;
    }
}

TEST(SoundFiles, TaintIsA44kHz16BitWav) {
    Buffer samples;
    WavInfo info;
    ASSERT_TRUE(readWav(kResources / "taint.wav", samples, info));
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_FALSE(samples.empty());
}

class Effects : public testing::TestWithParam<std::string> {};

TEST_P(Effects, AreShortWithHeadroomAndSilentEdges) {
    const Buffer& b = effect(GetParam());
    EXPECT_LE(peakDb(b), -1.0);
    // Checked as well as the fixed -1 dB, so raising the constant too far still fails; 0.01 dB
    // allows for rounding.
    EXPECT_LE(peakDb(b), kPeakCeilingDb + 0.01);
    EXPECT_GT(b.size(), static_cast<size_t>(kSampleRate / 100));
    EXPECT_LT(b.size(), static_cast<size_t>(2.5 * kSampleRate));
    // Faded edges: no click when the sound starts or when it is cut off.
    EXPECT_LT(std::abs(b.front()), 1e-3f);
    EXPECT_LT(std::abs(b.back()), 1e-3f);
}

// The lambda puts the effect's name in the test's name, so entries must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(All, Effects, testing::ValuesIn(kEffects),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

TEST(EffectLoudness, AllEffectsSitWithinAFewDecibels) {
    // Starting values lie outside the expected range, so the first effect replaces both.
    double lo = 0, hi = -200;
    std::string quietest, loudest;
    for (const auto& name : kEffects) {
        double l = loudnessDb(effect(name));
        if (l < lo) lo = l, quietest = name;
        if (l > hi) hi = l, loudest = name;
    }
    EXPECT_LE(hi - lo, 4.0) << quietest << " at " << lo << " dB, " << loudest << " at " << hi << " dB";
}

TEST(MatchSounds, RiseInPitchWithTheStreak) {
    // Zero lets match1 pass the ratio check. Each later one must exceed its predecessor by 1.059,
    // about 2^(1/12), one semitone.
    double previous = 0;
    for (int i = 1; i <= 7; ++i) {
        double hz = estimatePitchHz(effect("match" + std::to_string(i)), 200.0, 4000.0);
        // Stops the test, because an unusable pitch stored in previous would make the next
        // comparison meaningless.
        ASSERT_GT(hz, 0.0) << "match" << i << " has no clear pitch";
        // At least a semitone above the one before.
        EXPECT_GT(hz, previous * 1.059) << "match" << i << " at " << hz << " Hz after " << previous;
        previous = hz;
    }
}

class Music : public testing::TestWithParam<std::string> {};

TEST_P(Music, LastsAMinuteAndLoopsWithoutAClick) {
    // Rendered from the recipe, so this judges the song as composed, not the mp3 in the resource
    // folder.
    Song song = loadSong(kRecipes / (GetParam() + ".song"));
    Buffer b = renderSong(song);
    EXPECT_GE(double(b.size()) / kSampleRate, 60.0);
    EXPECT_LE(peakDb(b), -1.0);
    EXPECT_GT(rmsDb(b), -30.0);
    // The step across the wrap must look like any other step of the music, not like a cut.
    std::vector<float> steps;
    for (size_t i = 1; i < b.size(); ++i) steps.push_back(std::abs(b[i] - b[i - 1]));
    // Places the 99th percentile at its index without a full sort; the steps are no longer in time
    // order afterwards. Multiplying before dividing keeps the integer index exact: 200 steps give
    // 198.
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 99 / 100), steps.end());
    float typical = steps[steps.size() * 99 / 100];
    float wrap = std::abs(b.front() - b.back());
    // An absolute limit too, since in busy music the typical step could itself be large enough to
    // hide a click.
    EXPECT_LT(wrap, 0.02f);
    EXPECT_LE(wrap, typical) << "wrap step " << wrap << ", 99th percentile step " << typical;
}

INSTANTIATE_TEST_SUITE_P(All, Music, testing::ValuesIn(kMusic),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace synth
