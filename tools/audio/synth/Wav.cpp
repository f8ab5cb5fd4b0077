/*
 * Writes and reads WAV files through an in-memory copy of the whole file. writeWav builds a fixed
 * 44-byte header followed by the samples, while readWav walks the chunks, so it also accepts files
 * with other chunks in between. Both use 32767 as full scale, so 1.0 survives a round trip.
 */
#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace synth {

namespace {

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The top byte is widened first, because shifting a value of 128 or more by 24 would not fit in an
// int.
uint32_t get32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool writeWav(const std::filesystem::path& file, const Buffer& samples) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: two samples make 4 data bytes, a size of 40
    // and a file of 48 bytes.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (float x : samples) {
        long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
    std::ofstream f(file, std::ios::binary);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// The format chunk must come before the data. `samples` is changed only on success, but `info` may
// already be filled in when false is returned.
bool readWav(const std::filesystem::path& file, Buffer& samples, WavInfo& info) {
    std::ifstream f(file, std::ios::binary);
    if (!f) return false;
    std::ostringstream read;
    read << f.rdbuf();
    const std::string all = read.str();
    const auto* p = reinterpret_cast<const unsigned char*>(all.data());
    if (all.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    size_t pos = 12;
    bool haveFormat = false;
    while (pos + 8 <= all.size()) {
        uint32_t size = get32(p + pos + 4);
        const unsigned char* body = p + pos + 8;
        // A chunk must lie wholly within the file before its body is read, so a cut-off file fails
        // instead of giving fewer samples.
        if (pos + 8 + size > all.size()) return false;
        if (std::memcmp(p + pos, "fmt ", 4) == 0 && size >= 16) {
            if (get16(body) != 1) return false;
            info.channels = get16(body + 2);
            info.sampleRate = static_cast<int>(get32(body + 4));
            info.bitsPerSample = get16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!haveFormat || info.bitsPerSample != 16 || info.channels < 1) return false;
            // An incomplete last frame is dropped: 10 bytes of stereo make 2 frames.
            size_t frames = size / (2u * static_cast<uint32_t>(info.channels));
            samples.resize(frames);
            for (size_t i = 0; i < frames; ++i) {
                auto v = static_cast<int16_t>(get16(body + 2 * i * static_cast<size_t>(info.channels)));
                samples[i] = static_cast<float>(v) / 32767.0f;
            }
            return true;
        }
        // Chunks are padded to an even length that `size` doesn't count: a size of 5 moves on by
        // 14 bytes.
        pos += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace synth
