/*
 * Runs recipe text through the parser and effect builder, checking error messages, comment
 * handling and includes.
 */
#include "Effect.h"
#include "Recipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace synth {
namespace {

// Both stages run inside the try, since either may reject the text. An empty result means the
// recipe was accepted, which fails the caller's search for a message.
std::string errorOf(const std::string& text) {
    try {
        parseEffect(parseRecipeText(text, "t.sfx", "."));
    } catch (const RecipeError& e) {
        return e.what();
    }
    return "";
}

TEST(Recipe, MistakesNameTheirFileAndLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"tone freq=440\ntone frq=440\n", "t.sfx:2: unknown option 'frq'"},
        {"tone wave=sawtooth\n", "t.sfx:1: unknown wave 'sawtooth'"},
        {"tone gain=loud\n", "t.sfx:1: option 'gain' wants a number, got 'loud'"},
        {"tone freq=Cx4\n", "t.sfx:1: option 'freq': bad note name 'Cx4'"},
        {"tone\nvolume 3\n", "t.sfx:2: unknown statement 'volume'"},
        {"# nothing\n", "an effect needs at least one tone"},
    };
    for (const auto& c : cases) EXPECT_NE(errorOf(c.text).find(c.error), std::string::npos) << c.text << errorOf(c.text);
}

TEST(Recipe, HashStartsACommentOnlyAtAWord) {
    auto lines = parseRecipeText("tone freq=G#5 # a comment with=options\n#tone\n", "t", ".");
    ASSERT_EQ(lines.size(), 1u);
    // G#5 is MIDI 80, 11 semitones above A4: 440 * 2^(11/12) = 830.61. Had the # cut the word
    // short, this would not match.
    EXPECT_NEAR(lines[0].hz("freq", 0), 830.61, 0.01);
    EXPECT_FALSE(lines[0].has("with"));
}

TEST(Recipe, IncludeIsReadRelativeToTheIncludingFile) {
    auto dir = std::filesystem::temp_directory_path() / "gd_synth_include";
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before loadEffect reads it.
    std::ofstream(dir / "base.inc") << "tone freq=A4\n";
    std::ofstream(dir / "up.sfx") << "include base.inc\ntranspose 12\n";
    EffectRecipe r = loadEffect(dir / "up.sfx");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(r.tones.size(), 1u);
    // Transpose is kept beside the tone, not applied to it: the frequency stays 440, not 880.
    EXPECT_NEAR(r.tones[0].voice.freq, 440.0, 1e-9);
    EXPECT_EQ(r.transpose, 12.0);
}

}  // namespace
}  // namespace synth
