#include "platform/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <type_traits>

#include "MixerLibrary.h"
#include "platform/LibraryPages.h"
#include "platform/Runtime.h"

namespace pf {

namespace {
// Set by the most recently constructed service and cleared by its destructor only if it is still
// the current one.
Audio* g_current = nullptr;

// An unreadable file and an empty one both come back as an empty vector.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The top byte is widened to unsigned before the shift, since moving it into the sign bit of an
// int would go wrong for values of 128 and above.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Walks the RIFF chunks after the 12-byte header until it reaches the samples, and gives 0 for
// anything that is not a WAVE file or has no usable format chunk before its data.
double wavDurationMs(const std::vector<uint8_t>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return 0;
    uint32_t byteRate = 0;
    size_t p = 12;
    while (p + 8 <= b.size()) {
        const uint32_t size = le32(&b[p + 4]);
        if (std::memcmp(&b[p], "fmt ", 4) == 0 && p + 8 + 16 <= b.size()) {
            // The byte rate sits 8 bytes into the format chunk's payload, after the format tag,
            // channel count and sample rate.
            byteRate = le32(&b[p + 8 + 8]);
        } else if (std::memcmp(&b[p], "data", 4) == 0) {
            if (byteRate == 0) return 0;
            // A truncated file plays only what it holds.
            const size_t avail = std::min<size_t>(size, b.size() - (p + 8));
            // For example, 88200 bytes at 176400 bytes per second give 500 ms.
            return double(avail) * 1000.0 / byteRate;
        }
        p += 8 + size + (size & 1);
    }
    return 0;
}

struct Mp3Frame {
    size_t length = 0;
    int samples = 0;
    int sampleRate = 0;
};

// Decodes one 4-byte MPEG audio header into the frame's size and sample count. A length of 0 means
// the bytes are not a usable header, which callers rely on as the failure sign.
Mp3Frame mp3Frame(const uint8_t* h, size_t avail) {
    // Kilobits per second, indexed by MPEG-1 or the lower versions, then by layer minus one, then
    // by the header's 4-bit index.
    static const int kBitrates[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static const int kRates[3] = {44100, 48000, 32000};
    if (avail < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return {};
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    // The header stores layers backwards: bits 3 mean layer 1 and bits 1 mean layer 3. The
    // reserved value 0 becomes 4 and is rejected below.
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int brIndex = h[2] >> 4, srIndex = (h[2] >> 2) & 3, pad = (h[2] >> 1) & 1;
    // Reserved values are refused, and so is bitrate index 0 (free format), because the frame
    // length cannot be computed from the header then. This also keeps the table lookups in range.
    if (version == 1 || layer == 4 || brIndex == 0 || brIndex == 15 || srIndex == 3) return {};
    const bool mpeg1 = version == 3;
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][brIndex] * 1000;
    // Lower versions use a half or a quarter of the MPEG-1 rate: 44100 becomes 22050 for version 2
    // and 11025 for 2.5.
    const int rate = kRates[srIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    Mp3Frame f;
    f.sampleRate = rate;
    if (layer == 1) {
        f.samples = 384;
        // Layer 1 is measured in 4-byte slots, so the division and the padding come before the
        // multiplication by 4.
        f.length = size_t((12 * bitrate / rate + pad) * 4);
    } else {
        f.samples = (layer == 3 && !mpeg1) ? 576 : 1152;
        // An MPEG-1 layer 3 frame at 128 kbit/s and 44100 Hz has 1152 / 8 * 128000 / 44100 = 417
        // bytes after truncation, or 418 with padding.
        f.length = size_t(f.samples / 8 * bitrate / rate + pad);
    }
    return f;
}

// Adds up the frames one by one instead of dividing the size by a bitrate, so files with a
// variable bitrate come out right too.
double mp3DurationMs(const std::vector<uint8_t>& b) {
    size_t p = 0;
    if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) {
        // The tag size uses only 7 bits of each byte: the bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257.
        const size_t tag = (size_t(b[6] & 0x7F) << 21) | (size_t(b[7] & 0x7F) << 14) |
                           (size_t(b[8] & 0x7F) << 7) | size_t(b[9] & 0x7F);
        // The stored size leaves out the 10-byte tag header, and also the 10-byte footer that the
        // flag announces.
        p = 10 + tag + ((b[5] & 0x10) ? 10 : 0);
    }
    double seconds = 0;
    bool first = true;
    while (p + 4 <= b.size()) {
        // The check on the following header is reached only when at least 4 bytes lie beyond this
        // frame, so the remaining size it computes cannot wrap below zero.
        const Mp3Frame f = mp3Frame(&b[p], b.size() - p);
        // A frame counts only when the next one follows where it says (or the data ends), so
        // stray sync bits inside a tag or payload do not add time.
        const bool ok = f.length >= 4 && (p + f.length == b.size() || p + f.length + 4 > b.size() ||
                                          mp3Frame(&b[p + f.length], b.size() - p - f.length).length);
        // Without a confirmed frame the search moves on a single byte, which finds the next real
        // header after junk of any length.
        if (!ok) {
            ++p;
            continue;
        }
        // The encoder's Xing/Info frame describes the stream and decodes to no sound.
        bool info = false;
        if (first) {
            // Only the start of the first accepted frame is searched, past its 4-byte header and
            // within the data at hand.
            const size_t end = std::min(b.size(), p + std::min<size_t>(f.length, 64));
            for (size_t q = p + 4; q + 4 <= end && !info; ++q)
                info = std::memcmp(&b[q], "Xing", 4) == 0 || std::memcmp(&b[q], "Info", 4) == 0;
            first = false;
        }
        if (!info) seconds += double(f.samples) / f.sampleRate;
        p += f.length;
    }
    return seconds * 1000.0;
}

// Only the string is lowered, so the suffix has to be given in lower case.
bool hasSuffix(const std::string& s, const char* suf) {
    const size_t n = std::strlen(suf);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suf[i]) return false;
    return true;
}
}  // namespace

double Audio::fileDurationMs(const std::string& path) {
    const auto bytes = readBytes(path);
    if (bytes.empty()) return 0;
    // Content decides before the name does. A .wav file without a measurable length gives 0 here
    // rather than having its samples searched for MP3 headers.
    if (const double ms = wavDurationMs(bytes); ms > 0 || hasSuffix(path, ".wav")) return ms;
    return mp3DurationMs(bytes);
}

// What a backend reports back: "this channel stopped sounding by itself". It may be called on
// any thread; the service turns it into an event on the event thread.
using FinishFn = std::function<void(int channel)>;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Decoded samples (may be null for the headless backend) and the real duration; false
    // when the file cannot be used.
    virtual bool decode(const std::string& path, std::shared_ptr<void>& data, double& durationMs) = 0;
    // A music track, opened for playing from the file as it sounds; by default decoded like a sound.
    virtual bool openStream(const std::string& path, std::shared_ptr<void>& data, double& durationMs) {
        return decode(path, data, durationMs);
    }
    // The channel whose stream the backend would cut short to play another one (0: none).
    virtual int streamChannel() const { return 0; }
    virtual void play(int channel, const Sound& s, double fadeMs, double now) = 0;
    virtual void halt(int channel) = 0;
    virtual void pause(int channel, double now) = 0;
    virtual void resume(int channel, double now) = 0;
    virtual bool busy(int channel) const = 0;  // sounding or paused
    virtual bool paused(int channel) const = 0;
    virtual void setVolume(int channel, float v) = 0;
    virtual void setMaster(float v) = 0;
    virtual void update(double /*now*/) {}
    // Whether update() has work on the next frame (the mixer reports its ends by itself).
    virtual bool needsFrames() const { return false; }
    virtual long samplesBytes(const Sound& /*s*/) const { return 0; }
    FinishFn onFinish;
};

namespace {

// Makes no sound but behaves in time like a real output: each channel remembers when it started,
// and update() ends it once its duration has passed.
class HeadlessBackend final : public AudioBackend {
public:
    // One extra slot lets channel numbers index the vector directly; slot 0 stays idle.
    explicit HeadlessBackend(int channels) : m_ch(size_t(channels) + 1) {}
    bool decode(const std::string& path, std::shared_ptr<void>& data, double& durationMs) override {
        std::ifstream f(path, std::ios::binary);
        if (!f) return false;
        durationMs = Audio::fileDurationMs(path);
        // Playback here needs the duration alone, so no samples are kept.
        data.reset();
        return true;
    }
    void play(int c, const Sound& s, double, double now) override {
        m_ch[c] = {true, false, now, s.durationMs, 0};
    }
    void halt(int c) override { m_ch[c] = {}; }
    void pause(int c, double now) override {
        if (m_ch[c].on && !m_ch[c].paused) { m_ch[c].paused = true; m_ch[c].pausedAt = now; }
    }
    void resume(int c, double now) override {
        // The start moves forward by the length of the pause. Started at 1000, paused at 1400 and
        // resumed at 2000, it becomes 1600, so 400 ms still count as played.
        if (m_ch[c].paused) { m_ch[c].paused = false; m_ch[c].start += now - m_ch[c].pausedAt; }
    }
    bool busy(int c) const override { return m_ch[c].on; }
    bool paused(int c) const override { return m_ch[c].paused; }
    void setVolume(int, float) override {}
    void setMaster(float) override {}
    // Paused channels cannot end, so they do not ask for frames.
    bool needsFrames() const override {
        return std::any_of(m_ch.begin(), m_ch.end(), [](const Ch& ch) { return ch.on && !ch.paused; });
    }
    void update(double now) override {
        for (size_t c = 1; c < m_ch.size(); ++c) {
            auto& ch = m_ch[c];
            if (ch.on && !ch.paused && now - ch.start >= ch.duration) {
                // The slot is cleared before reporting, so the channel already reads as free when
                // the callback runs.
                ch = {};
                if (onFinish) onFinish(int(c));
            }
        }
    }

private:
    struct Ch {
        bool on = false, paused = false;
        double start = 0, duration = 0, pausedAt = 0;
    };
    std::vector<Ch> m_ch;
};

// SDL_mixer is opened when the first sound needs the device, not linked: with the decoders and
// synthesisers beneath it (fluidsynth and glib, sndfile, jack, mpg123, opus...) it is some
// fifteen libraries whose loading and constructors cost about a tenth of the time to the first
// frame, which plays no sound, and the headless mode never needs them.
struct MixerApi {
    int (*init)(int);
    void (*quit)();
    int (*openAudio)(int, Uint16, int, int);
    void (*closeAudio)();
    int (*allocateChannels)(int);
    int (*querySpec)(int*, Uint16*, int*);
    void (*channelFinished)(void (SDLCALL*)(int));
    void (*hookMusicFinished)(void (SDLCALL*)());
    Mix_Chunk* (*loadWavRw)(SDL_RWops*, int);
    void (*freeChunk)(Mix_Chunk*);
    Mix_Music* (*loadMus)(const char*);
    void (*freeMusic)(Mix_Music*);
    double (*musicDuration)(Mix_Music*);
    int (*fadeInMusic)(Mix_Music*, int, int);
    int (*fadeInChannelTimed)(int, Mix_Chunk*, int, int, int);
    int (*playChannelTimed)(int, Mix_Chunk*, int, int);
    int (*haltChannel)(int);
    int (*haltMusic)();
    void (*pause)(int);
    void (*resume)(int);
    void (*pauseMusic)();
    void (*resumeMusic)();
    int (*playing)(int);
    int (*paused)(int);
    int (*playingMusic)();
    int (*pausedMusic)();
    int (*volume)(int, int);
    int (*masterVolume)(int);
    int (*volumeMusic)(int);
};

std::string& mixerLibrary() {
    static auto* const name = new std::string(GD_MIXER_SONAME);
    return *name;
}

// The libraries that came into the process with the mixer: some forty (MIDI through fluidsynth
// and glib, trackers, FLAC, Opus, sound servers) for a game that plays MP3 and WAV.
std::set<std::string>& mixerBrought() {
    static auto* const paths = new std::set<std::string>;
    return *paths;
}

// Null when the library cannot be opened or lacks a function: the game then plays silently, as
// on a machine without a sound device. Each library is opened once for the process and kept.
const MixerApi* openMixer() {
    // Never destroyed: the sound service a static owns closes the mixer at exit, after any table here.
    static auto* const opened = new std::map<std::string, std::unique_ptr<MixerApi>>;  // null: not opened
    auto [it, fresh] = opened->try_emplace(mixerLibrary());
    if (!fresh) return it->second.get();
    const std::set<std::string> before = mappedLibraries();
    void* lib = dlopen(it->first.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto a = std::make_unique<MixerApi>();
    bool found = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        found = found && fn;
    };
    bind(a->init, "Mix_Init");
    bind(a->quit, "Mix_Quit");
    bind(a->openAudio, "Mix_OpenAudio");
    bind(a->closeAudio, "Mix_CloseAudio");
    bind(a->allocateChannels, "Mix_AllocateChannels");
    bind(a->querySpec, "Mix_QuerySpec");
    bind(a->channelFinished, "Mix_ChannelFinished");
    bind(a->hookMusicFinished, "Mix_HookMusicFinished");
    bind(a->loadWavRw, "Mix_LoadWAV_RW");
    bind(a->freeChunk, "Mix_FreeChunk");
    bind(a->loadMus, "Mix_LoadMUS");
    bind(a->freeMusic, "Mix_FreeMusic");
    bind(a->musicDuration, "Mix_MusicDuration");
    bind(a->fadeInMusic, "Mix_FadeInMusic");
    bind(a->fadeInChannelTimed, "Mix_FadeInChannelTimed");
    bind(a->playChannelTimed, "Mix_PlayChannelTimed");
    bind(a->haltChannel, "Mix_HaltChannel");
    bind(a->haltMusic, "Mix_HaltMusic");
    bind(a->pause, "Mix_Pause");
    bind(a->resume, "Mix_Resume");
    bind(a->pauseMusic, "Mix_PauseMusic");
    bind(a->resumeMusic, "Mix_ResumeMusic");
    bind(a->playing, "Mix_Playing");
    bind(a->paused, "Mix_Paused");
    bind(a->playingMusic, "Mix_PlayingMusic");
    bind(a->pausedMusic, "Mix_PausedMusic");
    bind(a->volume, "Mix_Volume");
    bind(a->masterVolume, "Mix_MasterVolume");
    bind(a->volumeMusic, "Mix_VolumeMusic");
    if (!found) {
        dlclose(lib);
        return nullptr;
    }
    for (const std::string& path : mappedLibraries())
        if (!before.count(path)) mixerBrought().insert(path);
    it->second = std::move(a);
    return it->second.get();
}

// SDL_mixer's finished-callbacks have no user pointer; the one open mixer backend routes them here.
std::mutex g_mixerMutex;
// Null while no mixer is open. Guarded by the mutex above, like the music channel below.
FinishFn* g_mixerFinish = nullptr;
int g_musicChannel = 0;  // the channel whose stream is on the mixer's music voice

// The mixer counts channels from 0, hence the + 1. Holding the lock through the call keeps the
// backend's destructor from removing the callback while it runs.
void SDLCALL mixerChannelFinished(int mixChannel) {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (g_mixerFinish) (*g_mixerFinish)(mixChannel + 1);
}

void SDLCALL mixerMusicFinished() {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    if (g_mixerFinish && g_musicChannel > 0) (*g_mixerFinish)(g_musicChannel);
}

// Open tracks, freed when the mixer closes; a handle let go after that frees nothing.
std::set<Mix_Music*> g_openMusic;

std::shared_ptr<void> musicHandle(const MixerApi* mix, Mix_Music* m) {
    g_openMusic.insert(m);
    return std::shared_ptr<void>(m, [mix](void* p) {
        auto* music = static_cast<Mix_Music*>(p);
        if (g_openMusic.erase(music)) mix->freeMusic(music);
    });
}

// An effect's samples in the mixer's format, decoded from its file when first asked for; a file
// that fails is not read again.
class Effect {
public:
    Effect(const MixerApi* mix, std::string path) : m_mix(mix), m_path(std::move(path)) {}
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    ~Effect() {
        if (m_chunk) m_mix->freeChunk(m_chunk);
    }
    Mix_Chunk* samples() {
        if (!m_chunk && !m_failed) {
            SDL_RWops* file = SDL_RWFromFile(m_path.c_str(), "rb");
            m_chunk = file ? m_mix->loadWavRw(file, 1) : nullptr;
            m_failed = m_chunk == nullptr;
        }
        return m_chunk;
    }
    long bytes() const { return m_chunk ? long(m_chunk->alen) : 0; }

private:
    const MixerApi* m_mix;
    std::string m_path;
    Mix_Chunk* m_chunk = nullptr;
    bool m_failed = false;
};

class MixerBackend final : public AudioBackend {
public:
    static std::unique_ptr<MixerBackend> open(int channels) {
        const MixerApi* mix = openMixer();
        if (!mix) return nullptr;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
        mix->init(MIX_INIT_MP3);
        if (mix->openAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
            mix->quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        auto b = std::unique_ptr<MixerBackend>(new MixerBackend(mix));
        mix->allocateChannels(channels);
        b->m_volumes.assign(size_t(channels) + 1, 1.f);
        mix->querySpec(&b->m_freq, &b->m_format, &b->m_outChannels);
        {
            std::lock_guard<std::mutex> lock(g_mixerMutex);
            g_mixerFinish = &b->onFinish;
        }
        mix->channelFinished(mixerChannelFinished);
        mix->hookMusicFinished(mixerMusicFinished);
        // Loading them (relocations, constructors) and opening the device touched some 4 MB of
        // their pages that play would carry to the end; what the mixer plays from comes back.
        letCleanPagesGo(mixerBrought());
        return b;
    }
    ~MixerBackend() override {
        m_mix->channelFinished(nullptr);
        m_mix->hookMusicFinished(nullptr);
        {
            std::lock_guard<std::mutex> lock(g_mixerMutex);
            g_mixerFinish = nullptr;
            g_musicChannel = 0;
        }
        m_mix->haltChannel(-1);
        m_mix->haltMusic();
        for (Mix_Music* m : g_openMusic) m_mix->freeMusic(m);
        g_openMusic.clear();
        m_mix->closeAudio();
        m_mix->quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // An effect is decoded when it first plays: the game loads every effect it has at start-up,
    // some 2.7 MB of the mixer's samples, and a minute of play sounds a few of them. The longest
    // (three seconds) decodes in about 4 ms. Its length is read from the file.
    bool decode(const std::string& path, std::shared_ptr<void>& data, double& durationMs) override {
        auto effect = std::make_shared<Effect>(m_mix, path);
        durationMs = Audio::fileDurationMs(path);
        // A file whose length cannot be read from it is decoded now, and refused when it cannot be.
        if (durationMs <= 0) {
            const Mix_Chunk* chunk = effect->samples();
            if (!chunk) return false;
            const int frameBytes = (SDL_AUDIO_BITSIZE(m_format) / 8) * m_outChannels;
            durationMs = frameBytes > 0 && m_freq > 0 ? double(chunk->alen) / frameBytes * 1000.0 / m_freq : 0;
        }
        data = effect;
        return true;
    }
    // A track decoded whole would hold about 10 MB a minute; streamed, only the decoder's
    // buffers stay. The mixer has one music voice, so one stream sounds at a time, on the
    // channel that started it.
    bool openStream(const std::string& path, std::shared_ptr<void>& data, double& durationMs) override {
        Mix_Music* m = m_mix->loadMus(path.c_str());
        if (!m) return false;
        durationMs = std::max(0.0, m_mix->musicDuration(m) * 1000.0);
        if (durationMs <= 0) durationMs = Audio::fileDurationMs(path);
        data = musicHandle(m_mix, m);
        return true;
    }
    int streamChannel() const override { return m_music; }
    long samplesBytes(const Sound& s) const override {
        const auto* effect = s.isStream ? nullptr : static_cast<const Effect*>(s.data.get());
        return effect ? effect->bytes() : 0;
    }
    void play(int c, const Sound& s, double fadeMs, double) override {
        if (s.isStream) {
            auto* music = static_cast<Mix_Music*>(s.data.get());
            if (!music) return;
            if (m_music) halt(m_music);
            setMusicChannel(c);
            applyMusicVolume();
            if (m_mix->fadeInMusic(music, 0, fadeMs > 0 ? int(fadeMs) : 0) != 0) setMusicChannel(0);
            return;
        }
        auto* effect = static_cast<Effect*>(s.data.get());
        Mix_Chunk* chunk = effect ? effect->samples() : nullptr;
        if (!chunk) return;
        if (c == m_music) halt(c);
        if (fadeMs > 0) m_mix->fadeInChannelTimed(c - 1, chunk, 0, int(fadeMs), -1);
        else m_mix->playChannelTimed(c - 1, chunk, 0, -1);
    }
    void halt(int c) override {
        if (c == m_music) {
            m_mix->haltMusic();
            setMusicChannel(0);
        }
        m_mix->haltChannel(c - 1);
    }
    void pause(int c, double) override {
        if (c == m_music) m_mix->pauseMusic();
        else m_mix->pause(c - 1);
    }
    void resume(int c, double) override {
        if (c == m_music) m_mix->resumeMusic();
        else m_mix->resume(c - 1);
    }
    bool busy(int c) const override {
        return (c == m_music && m_mix->playingMusic()) || m_mix->playing(c - 1) != 0;
    }
    bool paused(int c) const override {
        if (c == m_music && m_mix->playingMusic()) return m_mix->pausedMusic() != 0;
        return m_mix->playing(c - 1) && m_mix->paused(c - 1);
    }
    void setVolume(int c, float v) override {
        if (c >= 1 && c < int(m_volumes.size())) m_volumes[size_t(c)] = v;
        m_mix->volume(c - 1, int(std::lround(v * MIX_MAX_VOLUME)));
        if (c == m_music) applyMusicVolume();
    }
    void setMaster(float v) override {
        m_master = v;
        m_mix->masterVolume(int(std::lround(v * MIX_MAX_VOLUME)));
        applyMusicVolume();
    }

private:
    explicit MixerBackend(const MixerApi* mix) : m_mix(mix) {}
    void setMusicChannel(int c) {
        std::lock_guard<std::mutex> lock(g_mixerMutex);
        m_music = c;
        g_musicChannel = c;
    }
    // The mixer's master volume leaves the music voice alone: it gets both factors itself, so a
    // stream sounds as loud as the same track on a channel would.
    void applyMusicVolume() {
        if (!m_music) return;
        const float v = m_music < int(m_volumes.size()) ? m_volumes[size_t(m_music)] : 1.f;
        m_mix->volumeMusic(int(std::lround(v * m_master * MIX_MAX_VOLUME)));
    }
    const MixerApi* m_mix;
    int m_music = 0;
    float m_master = 1;
    std::vector<float> m_volumes;
    int m_freq = 44100, m_outChannels = 2;
    Uint16 m_format = AUDIO_S16SYS;
};

}  // namespace

void Audio::setMixerLibrary(std::string soname) { mixerLibrary() = std::move(soname); }

bool Audio::mixerLibraryOpens() { return openMixer() != nullptr; }

// Generations per channel, read by the mixer thread when a channel finishes, so that an
// event about a sound that was since stopped or replaced is recognised as stale.
struct Audio::Generations {
    // Atomics cannot be moved, so they live in a plain array, indexed by channel number. The
    // finish callback shares ownership, which keeps the array valid even after the service is
    // gone.
    explicit Generations(size_t n) : v(new std::atomic<uint64_t>[n]) {
        for (size_t i = 0; i < n; ++i) v[i] = 0;
    }
    std::unique_ptr<std::atomic<uint64_t>[]> v;
};

Audio::Audio(Runtime& rt, AudioDef def)
    : m_rt(rt), m_headless(def.headless), m_channels(size_t(std::max(def.channels, 1))),
      m_alive(std::make_shared<int>(0)) {
    m_gens = std::make_shared<Generations>(m_channels.size() + 1);
    // The sound device opens when the first sound needs it, not while the first frame waits.
    if (m_headless) backend();
    m_rtSerial = m_rt.serial();
    // The backend may not be open yet when a step comes, so both functions check for it.
    m_stepper = m_rt.addStepper([this](double) {
        if (m_backend) m_backend->update(m_rt.now());
    }, [this] { return m_backend && m_backend->needsFrames(); });
    m_systemListener = m_rt.addSystemListener([this](SystemEvent e) { onSystem(int(e)); });
    g_current = this;
}

// Opens the output on the first call and returns the same one afterwards. If the device cannot be
// opened, the service stays headless from then on.
AudioBackend& Audio::backend() const {
    if (m_backend) return *m_backend;
    if (!m_headless) {
        if (auto mixer = MixerBackend::open(channelCount())) m_backend = std::move(mixer);
        else m_headless = true;
    }
    if (!m_backend) m_backend = std::make_unique<HeadlessBackend>(channelCount());
    // A posted event can arrive after the service is destroyed; the weak token lets it notice that
    // and do nothing.
    std::weak_ptr<int> alive = m_alive;
    Runtime* rtp = &m_rt;
    const int count = channelCount();
    Audio* self = const_cast<Audio*>(this);
    m_backend->onFinish = [gens = m_gens, alive, rtp, count, self](int c) {
        if (c < 1 || c > count) return;
        // The generation is read at the moment of the finish, not when the posted event runs,
        // because by then the channel may carry a newer sound.
        const uint64_t g = gens->v[c].load();
        rtp->post([alive, self, c, g] {
            if (!alive.expired()) self->finished(c, g);
        });
    };
    // Volumes set before the output existed are applied now; channels still at the default of 1
    // need nothing.
    m_backend->setMaster(m_master);
    for (int c = 1; c <= count; ++c)
        if (m_channels[size_t(c - 1)].volume != 1.f) m_backend->setVolume(c, m_channels[size_t(c - 1)].volume);
    return *m_backend;
}

Audio::~Audio() {
    // Dropped first, so finishes already posted, or reported during the teardown below, are
    // ignored.
    m_alive.reset();
    // The runtime may have gone or been replaced before this service. The serial tells a new
    // runtime from the old one even at the same address, and is read only after the pointer
    // matches.
    if (Runtime::current() == &m_rt && m_rt.serial() == m_rtSerial) {
        m_rt.removeStepper(m_stepper);
        m_rt.removeSystemListener(m_systemListener);
    }
    // Handles go before the backend, so samples whose last reference is here are freed while the
    // mixer is still open.
    m_channels.clear();
    m_cache.clear();
    m_backend.reset();
    if (g_current == this) g_current = nullptr;
}

Audio* Audio::current() { return g_current; }

std::string Audio::resolve(const std::string& path) const {
    return m_rt.resourcePath(path);
}

SoundHandle Audio::load(const std::string& path, bool stream) {
    const std::string full = resolve(path);
    if (auto it = m_cache.find(full); it != m_cache.end()) return it->second;
    auto s = std::make_shared<Sound>();
    s->path = full;
    s->isStream = stream;
    const bool ok = stream ? backend().openStream(full, s->data, s->durationMs)
                           : backend().decode(full, s->data, s->durationMs);
    // Failures are not cached, so a later call tries the file again.
    if (!ok) return nullptr;
    m_cache[full] = s;
    return s;
}

SoundHandle Audio::loadSound(const std::string& path) { return load(path, false); }
SoundHandle Audio::loadStream(const std::string& path) { return load(path, true); }
// Only the cache's reference goes; a channel playing the sound, or a caller, keeps its own.
void Audio::unload(const std::string& path) { m_cache.erase(resolve(path)); }

int Audio::findFreeChannel(int first) const {
    // Reserved channels are skipped: with 2 reserved the search starts at 3, even if a lower first
    // is asked for. They can still be played on by naming them.
    for (int c = std::max(first, m_reserved + 1); c <= channelCount(); ++c)
        if (!isBusy(c)) return c;
    return 0;
}

void Audio::reserveChannels(int n) { m_reserved = std::clamp(n, 0, channelCount()); }

// Returns the channel used, or 0 when there is no sound, no free channel or an invalid number. A
// sound already on the channel is stopped without its completion callback.
int Audio::play(const SoundHandle& sound, PlayOptions opts) {
    if (!sound) return 0;
    int c = opts.channel;
    if (c == 0) c = findFreeChannel();
    if (!valid(c)) return 0;
    if (backend().busy(c)) stop(c);
    // The one voice for streams is taken over: the stream it carried ends as if stopped.
    if (sound->isStream)
        if (const int other = backend().streamChannel(); other && other != c) stop(other);
    auto& ch = m_channels[size_t(c - 1)];
    ch.generation = m_gens->v[c].load() + 1;
    // Published before the backend starts, so even a sound that ends at once reports the new
    // generation.
    m_gens->v[c].store(ch.generation);
    ch.sound = sound;
    ch.startMs = m_rt.now();
    ch.fadeMs = std::max(0.0, opts.fadeInMs);
    ch.pausedBySuspend = false;
    ch.onComplete = std::move(opts.onComplete);
    backend().play(c, *sound, ch.fadeMs, m_rt.now());
    return c;
}

// Ends the sound without calling its completion callback. Raising the generation makes any finish
// still on its way stale.
void Audio::stop(int channel) {
    if (!valid(channel)) return;
    auto& ch = m_channels[size_t(channel - 1)];
    if (m_backend) m_backend->halt(channel);
    // After the halt: the mixer reports a halted channel as finished with the old generation.
    m_gens->v[channel].store(m_gens->v[channel].load() + 1);
    ch.generation = m_gens->v[channel].load();
    ch.sound.reset();
    ch.onComplete = nullptr;
    ch.pausedBySuspend = false;
}

void Audio::stopAll() {
    for (int c = 1; c <= channelCount(); ++c) stop(c);
}

void Audio::pause(int channel) {
    if (!valid(channel) || !isPlaying(channel)) return;
    backend().pause(channel, m_rt.now());
    // Kept so that resume() can take the pause out of the fade, and level() can hold still
    // meanwhile.
    m_channels[size_t(channel - 1)].pausedAt = m_rt.now();
}

void Audio::resume(int channel) {
    if (!valid(channel) || !isPaused(channel)) return;
    backend().resume(channel, m_rt.now());
    auto& ch = m_channels[size_t(channel - 1)];
    // The same shift as in the silent backend: a fade goes on from where it stood instead of
    // jumping ahead by the pause.
    ch.startMs += m_rt.now() - ch.pausedAt;
    // A resume by hand also cancels the automatic one that a suspend left pending.
    ch.pausedBySuspend = false;
}

bool Audio::isPlaying(int channel) const {
    // Asks the backend only if it is open, so a mere query does not open the sound device.
    return valid(channel) && m_backend && m_backend->busy(channel) && !m_backend->paused(channel);
}

bool Audio::isPaused(int channel) const { return valid(channel) && m_backend && m_backend->paused(channel); }

long Audio::samplesBytes() const {
    long bytes = 0;
    if (m_backend)
        for (const auto& [path, s] : m_cache) bytes += m_backend->samplesBytes(*s);
    return bytes;
}

SoundHandle Audio::soundOn(int channel) const {
    return isBusy(channel) ? m_channels[size_t(channel - 1)].sound : nullptr;
}

void Audio::setMasterVolume(float v) {
    m_master = std::clamp(v, 0.f, 1.f);
    if (m_backend) m_backend->setMaster(m_master);
}

void Audio::setVolume(int channel, float v) {
    if (!valid(channel)) return;
    m_channels[size_t(channel - 1)].volume = std::clamp(v, 0.f, 1.f);
    if (m_backend) m_backend->setVolume(channel, m_channels[size_t(channel - 1)].volume);
}

float Audio::volume(int channel) const { return valid(channel) ? m_channels[size_t(channel - 1)].volume : 0.f; }

// The channel's volume scaled by its fade-in, without the master volume: at 0.8, 250 ms into a
// 1000 ms fade, it gives 0.2. An idle channel gives 0.
float Audio::level(int channel) const {
    if (!isBusy(channel)) return 0;
    const auto& ch = m_channels[size_t(channel - 1)];
    const double now = isPaused(channel) ? ch.pausedAt : m_rt.now();
    if (ch.fadeMs <= 0) return ch.volume;
    return ch.volume * float(std::clamp((now - ch.startMs) / ch.fadeMs, 0.0, 1.0));
}

void Audio::finished(int channel, uint64_t generation) {
    if (!valid(channel)) return;
    auto& ch = m_channels[size_t(channel - 1)];
    if (ch.generation != generation || !ch.sound) return;
    // The callback is taken out and the channel cleared before it is called, because it may start
    // another sound on this very channel, which would fill these fields again.
    auto done = std::move(ch.onComplete);
    ch.onComplete = nullptr;
    ch.sound.reset();
    if (done) done(channel);
}

void Audio::onSystem(int event) {
    const auto e = SystemEvent(event);
    if (e == SystemEvent::Suspend || e == SystemEvent::FocusLost) {
        for (int c = 1; c <= channelCount(); ++c) {
            // Channels the game paused itself are not marked, so they stay paused on return. If
            // focus loss and suspend both arrive, the second finds nothing playing and leaves the
            // marks alone.
            if (!isPlaying(c)) continue;
            pause(c);
            m_channels[size_t(c - 1)].pausedBySuspend = true;
        }
    } else if ((e == SystemEvent::Resume || e == SystemEvent::FocusGained) && !m_rt.isFrozen()) {
        // Sound comes back only when the window is both shown and focused again.
        for (int c = 1; c <= channelCount(); ++c) {
            auto& ch = m_channels[size_t(c - 1)];
            if (!ch.pausedBySuspend) continue;
            // A marked channel that is no longer paused just loses its mark, as resume() does
            // nothing for it.
            ch.pausedBySuspend = false;
            resume(c);
        }
    }
}

}  // namespace pf
