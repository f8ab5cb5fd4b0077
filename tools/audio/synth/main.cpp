// gd_synth RECIPE OUT.wav [--report]: renders a sound recipe (.sfx effect or .song music) to a WAV
// file; --report prints its length, peak and loudness.
#include "Analysis.h"
#include "Effect.h"
#include "Song.h"
#include "Wav.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Picks the song or effect path by the recipe's extension, renders it completely in memory and
// only then writes the output, so a faulty recipe leaves an existing output file untouched. Exit
// code 2 means wrong usage or an unknown extension, and 1 means that reading, rendering or writing
// failed.
int main(int argc, char** argv) {
    const bool report = argc == 4 && std::string(argv[3]) == "--report";
    if (argc != 3 && !report) {
        std::fprintf(stderr, "usage: %s RECIPE.sfx|RECIPE.song OUT.wav [--report]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path recipe = argv[1];
    const std::filesystem::path out = argv[2];
    try {
        synth::Buffer samples;
        // The comparison is case-sensitive, so ".SONG" is refused.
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
        // Printed only after a successful write. The length is the sample count divided by the
        // sample rate, as the buffer is mono.
        if (report)
            std::printf("%-16s %8.3f s  peak %6.2f dBFS  rms %6.1f dBFS  loudness %6.1f dB\n",
                        recipe.stem().string().c_str(), double(samples.size()) / synth::kSampleRate,
                        synth::peakDb(samples), synth::rmsDb(samples), synth::loudnessDb(samples));
    } catch (const std::exception& e) {
        // Errors about a recipe line already carry its "file:line" prefix, so the text is printed
        // as it is.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
