/*
 * Writes PCM WAV files of pure silence, header first and then zero samples, with the length set
 * only by the sample count.
 */
#include "support/silentSound.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace support {

void writeSilentWav(const std::filesystem::path& file, double ms) {
    const uint32_t rate = 8000;
    // The fraction is cut off: 250 ms gives 2000 samples, so 4000 data bytes.
    const uint32_t samples = uint32_t(rate * ms / 1000);
    const uint32_t dataBytes = samples * 2;
    std::ofstream f(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // RIFF counts what follows its first 8 bytes: 36 header bytes plus the data.
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    std::vector<char> zeros(dataBytes, 0);
    f.write(zeros.data(), std::streamsize(zeros.size()));
}

void writeSilentSounds(const std::filesystem::path& folder, std::initializer_list<const char*> files, double ms) {
    for (const char* name : files) writeSilentWav(folder / name, ms);
}

}  // namespace support
