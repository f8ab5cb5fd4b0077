// gd_synth RECIPE OUT.wav: renders a sound recipe (.sfx effect or .song music) to a WAV file.
#include "Analysis.h"
#include "Effect.h"
#include "Song.h"
#include "Wav.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RECIPE.sfx|RECIPE.song OUT.wav\n", argv[0]);
        return 2;
    }
    const std::filesystem::path recipe = argv[1];
    const std::filesystem::path out = argv[2];
    try {
        synth::Buffer samples;
        if (recipe.extension() == ".song") {
            samples = synth::renderSong(synth::loadSong(recipe));
        } else if (recipe.extension() == ".sfx") {
            samples = synth::renderEffect(synth::loadEffect(recipe));
        } else {
            std::fprintf(stderr, "%s: recipes end in .sfx or .song\n", recipe.string().c_str());
            return 2;
        }
        if (!synth::writeWav(out, samples)) {
            std::fprintf(stderr, "cannot write %s\n", out.string().c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
