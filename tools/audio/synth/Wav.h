#pragma once

#include "Dsp.h"

#include <filesystem>

namespace synth {

struct WavInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
};

// 16-bit PCM mono at kSampleRate; samples beyond full scale are clipped. Returns false on I/O failure.
bool writeWav(const std::filesystem::path& file, const Buffer& samples);
// Reads 16-bit PCM (the first channel); returns false for anything else.
bool readWav(const std::filesystem::path& file, Buffer& samples, WavInfo& info);

}  // namespace synth
