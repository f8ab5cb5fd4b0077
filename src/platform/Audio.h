#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Runtime;
class AudioBackend;

// A sound: an effect decoded whole, or a music track opened as a stream. Shared: the audio
// service keeps one per file, callers keep the handle as long as they want to play it.
struct Sound {
    std::string path;
    double durationMs = 0;          // the real length, from the file
    bool isStream = false;          // opened as a music track
    std::shared_ptr<void> data;     // the backend's samples or open stream (null headless)
};
using SoundHandle = std::shared_ptr<const Sound>;

struct PlayOptions {
    int channel = 0;                // 1-based; 0 = any free channel (never a reserved one)
    double fadeInMs = 0;            // the channel's volume rises from 0 over this many ms
    // Runs on the event thread when the sound ends by itself; never when it is stopped or
    // replaced, nor after the audio service is gone.
    std::function<void(int channel)> onComplete;
};

struct AudioDef {
    bool headless = true;           // keep time on the runtime's clock, play nothing
    int channels = 32;
};

// Numbered channels (1-based), a master volume and per-channel volumes. The desktop plays
// through SDL_mixer, opened when the first sound is loaded or played; effects are decoded whole
// (when first played) onto the mixer's channels, streams play on its single music voice, so on the desktop one
// stream sounds at a time and starting another stops the first (no completion). The headless
// backend (tests, automation, no sound card) plays silently
// on the runtime's virtual clock with every sound's real duration, so completions come on time.
// One service at a time; current() reaches it. It must not outlive its runtime.
class Audio {
public:
    explicit Audio(Runtime& rt, AudioDef def = {});
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    static Audio* current();
    // The serial of the runtime whose clock and event queue this service uses.
    uint64_t runtimeSerial() const { return m_rtSerial; }
    // Opens the sound device if it is not open yet: true when there is none.
    bool isHeadless() const {
        backend();
        return m_headless;
    }
    int channelCount() const { return int(m_channels.size()); }

    // Loaded once per file and kept; null when the file is missing or is no sound. On the
    // desktop an effect is decoded when it first plays (a file that then fails plays nothing).
    // Paths are absolute or relative to the runtime's resource folder.
    SoundHandle loadSound(const std::string& path);
    // A music track: opened once and kept like a sound, marked as a stream; the desktop reads it
    // from the file as it plays instead of decoding it whole.
    SoundHandle loadStream(const std::string& path);
    // Forgets the cached handle; the sound lives on while someone holds it.
    void unload(const std::string& path);

    // Plays once; the channel used (1-based), or 0 when none was free or the sound is null.
    // A busy channel named explicitly is stopped first.
    int play(const SoundHandle& sound, PlayOptions opts = {});
    void stop(int channel);           // no completion is raised
    void stopAll();
    void pause(int channel);
    void resume(int channel);
    // The next play of a stream starts from its beginning (every play does; kept so callers
    // can state it).
    void rewind(const SoundHandle& /*stream*/) {}

    bool isPlaying(int channel) const;  // sounding, not paused
    bool isPaused(int channel) const;
    bool isBusy(int channel) const { return isPlaying(channel) || isPaused(channel); }
    // The first channel from `first` that is neither playing nor paused, skipping reserved
    // channels; 0 when every channel is busy.
    int findFreeChannel(int first = 1) const;
    // Channels 1..n are never handed out as "any free channel".
    void reserveChannels(int n);
    int reservedChannels() const { return m_reserved; }
    // The sound on a channel, or null.
    SoundHandle soundOn(int channel) const;
    // Bytes of decoded samples the loaded sounds hold (an effect holds none until it first plays).
    long samplesBytes() const;

    // Volumes are fractions 0..1.
    void setMasterVolume(float v);
    float masterVolume() const { return m_master; }
    void setVolume(int channel, float v);
    float volume(int channel) const;
    // The channel's volume as it sounds now, fade-in included (not the master volume).
    float level(int channel) const;

    // Whether another app plays music (never on the desktop) and the mix mode in which our
    // sounds mix with it (nothing to switch on the desktop).
    bool otherAudioIsPlaying() const { return false; }
    void setAmbientMix(bool on) { m_ambient = on; }
    bool ambientMix() const { return m_ambient; }

    // Ms of a sound file's real length (WAV header, MP3 frames); 0 when unknown.
    static double fileDurationMs(const std::string& path);
    // The SDL_mixer library the next sound device opens through (tests name a missing one); by
    // default the one the game was built against.
    static void setMixerLibrary(std::string soname);
    // Whether that library opens and has every function the game calls.
    static bool mixerLibraryOpens();

private:
    struct Channel {
        SoundHandle sound;
        uint64_t generation = 0;
        double startMs = 0, fadeMs = 0, pausedAt = 0;
        float volume = 1;
        bool pausedBySuspend = false;
        std::function<void(int)> onComplete;
    };
    friend class AudioBackend;
    void finished(int channel, uint64_t generation);
    void onSystem(int event);
    bool valid(int channel) const { return channel >= 1 && channel <= int(m_channels.size()); }
    std::string resolve(const std::string& path) const;
    SoundHandle load(const std::string& path, bool stream);

    Runtime& m_rt;
    uint64_t m_rtSerial;
    AudioBackend& backend() const;

    mutable bool m_headless;
    mutable std::unique_ptr<AudioBackend> m_backend;
    std::vector<Channel> m_channels;
    std::map<std::string, SoundHandle> m_cache;
    int m_reserved = 0;
    float m_master = 1;
    bool m_ambient = false;
    uint64_t m_systemListener = 0;
    uint64_t m_stepper = 0;
    std::shared_ptr<int> m_alive;
    struct Generations;
    std::shared_ptr<Generations> m_gens;
};

}  // namespace pf
