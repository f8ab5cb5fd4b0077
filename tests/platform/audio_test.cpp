#include "platform/Audio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MixerLibrary.h"
#include "platform/LibraryPages.h"
#include "platform/Runtime.h"
#include "support/tempFolder.h"

namespace {

namespace fs = std::filesystem;

// Low byte first, as WAV requires, whatever the byte order of the host: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& b, uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
void put32(std::vector<uint8_t>& b, uint32_t v) { put16(b, uint16_t(v)); put16(b, uint16_t(v >> 16)); }

// A mono 16-bit PCM file of the given length, with a chunk before "data" as real tools write.
void writeWav(const fs::path& path, int ms, uint32_t rate = 8000) {
    // Integer division drops a partial sample: 1250 ms at 22050 Hz gives 27562 samples, or 1249.98
    // ms, which is why the duration check allows 0.1.
    const uint32_t samples = rate * uint32_t(ms) / 1000;
    std::vector<uint8_t> b;
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size counts what follows its own 8 bytes: 36 for the WAVE tag, the fmt chunk and
    // the data header, 12 for the LIST chunk, and two bytes per sample.
    put32(b, 36 + 12 + samples * 2);
    tag("WAVE");
    tag("fmt ");
    put32(b, 16);
    // Format 1 is plain PCM, followed by one channel. Byte rate and block size then follow from
    // two bytes per sample.
    put16(b, 1);
    put16(b, 1);
    put32(b, rate);
    put32(b, rate * 2);
    put16(b, 2);
    put16(b, 16);
    // This sits where a minimal file has its data chunk, so a reader that assumes a fixed offset
    // instead of walking the chunks gets the wrong length.
    tag("LIST");
    put32(b, 4);
    tag("INFO");
    tag("data");
    put32(b, samples * 2);
    // A sawtooth that restarts every 256 samples (16384 / 64) and stays positive, below half of
    // full scale.
    for (uint32_t i = 0; i < samples; ++i) put16(b, uint16_t((i * 64) & 0x3FFF));
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anyone opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417-byte frames of 1152 samples, optionally behind an
// ID3v2 tag and led by an encoder Info frame (which carries no sound).
void writeMp3(const fs::path& path, int frames, bool id3, bool infoFrame) {
    std::vector<uint8_t> b;
    if (id3) {
        // The last four bytes hold the tag size, seven bits in each, without the 10-byte header. A
        // size of 20 puts the first frame at byte 30.
        const uint8_t tag[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
        b.insert(b.end(), tag, tag + 10);
        // Sync-like bytes inside the tag must not count as a frame.
        for (int i = 0; i < 20; ++i) b.push_back(i % 2 ? 0xFB : 0xFF);
    }
    auto frame = [&](bool info) {
        const size_t at = b.size();
        const uint8_t h[4] = {0xFF, 0xFB, 0x90, 0x00};
        b.insert(b.end(), h, h + 4);
        // Counted from the start of the frame, so the 417 bytes include the header. The rest is
        // zero.
        b.resize(at + 417, 0);
        // Byte 36 is where a decoder looks for this mark in an MPEG-1 stereo frame: 4 bytes of
        // header and 32 of side information come first.
        if (info) std::copy_n("Info", 4, b.begin() + long(at) + 36);
    };
    if (infoFrame) frame(true);
    for (int i = 0; i < frames; ++i) frame(false);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Names the channel explicitly. Calling play without options leaves the choice to Audio.
pf::PlayOptions on(int channel, double fadeInMs = 0, std::function<void(int)> onComplete = {}) {
    pf::PlayOptions o;
    o.channel = channel;
    o.fadeInMs = fadeInMs;
    o.onComplete = std::move(onComplete);
    return o;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("gd_audio_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        writeWav(dir / "short.wav", 500);
        writeWav(dir / "long.wav", 2000);
        pf::RuntimeDef def;
        def.headless = true;
        // Sounds are loaded by bare file name, looked up in this folder.
        def.resourceDir = dir.string();
        rt = std::make_unique<pf::Runtime>(def);
        audio = std::make_unique<pf::Audio>(*rt);
    }
    void TearDown() override {
        // Audio was built on the runtime and has to go before it. The files are removed last, when
        // nothing can still be reading them.
        audio.reset();
        rt.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<pf::Runtime> rt;
    std::unique_ptr<pf::Audio> audio;
};

TEST(AudioDuration, ReadsWavAndMp3FromTheFile) {
    const fs::path dir = fs::temp_directory_path() / ("gd_audio_dur_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeWav(dir / "a.wav", 1250, 22050);
    writeMp3(dir / "plain.mp3", 100, false, false);
    writeMp3(dir / "tagged.mp3", 100, true, true);
    // 100 frames of 1152 samples at 44.1 kHz are 2612.2 ms. Counting the Info frame as sound would
    // add 26 ms and fail the check on the tagged file.
    const double mp3Ms = 100 * 1152 * 1000.0 / 44100;
    EXPECT_NEAR(pf::Audio::fileDurationMs((dir / "a.wav").string()), 1250, 0.1);
    EXPECT_NEAR(pf::Audio::fileDurationMs((dir / "plain.mp3").string()), mp3Ms, 0.1);
    EXPECT_NEAR(pf::Audio::fileDurationMs((dir / "tagged.mp3").string()), mp3Ms, 0.1);
    // A file that cannot be read has duration 0.
    EXPECT_EQ(pf::Audio::fileDurationMs((dir / "missing.mp3").string()), 0);
    fs::remove_all(dir);
}

TEST_F(AudioTest, AnyFreeChannelSkipsReservedAndBusyChannels) {
    audio->reserveChannels(4);
    auto s = audio->loadSound("long.wav");
    ASSERT_TRUE(s);
    EXPECT_EQ(audio->loadSound("long.wav"), s) << "loaded once";
    EXPECT_EQ(audio->loadSound("nothing.wav"), nullptr);

    EXPECT_EQ(audio->play(s, on(2)), 2) << "a reserved channel can still be named";
    // Channels 1, 3 and 4 are idle here but reserved, so the automatic choice starts at 5.
    EXPECT_EQ(audio->play(s), 5);
    EXPECT_EQ(audio->play(s), 6);
    audio->pause(6);
    EXPECT_TRUE(audio->isPaused(6));
    EXPECT_FALSE(audio->isPlaying(6));
    EXPECT_EQ(audio->play(s), 7) << "a paused channel is not free";
    // The argument is where the search begins. From 1 it passes the reserved channels, from 5 the
    // busy or paused ones, and both end at 8, while 20 is free itself.
    EXPECT_EQ(audio->findFreeChannel(1), 8);
    EXPECT_EQ(audio->findFreeChannel(5), 8);
    EXPECT_EQ(audio->findFreeChannel(20), 20);
    // Takes the remaining channels in rising order, since each call picks the lowest free one.
    for (int c = 8; c <= audio->channelCount(); ++c) EXPECT_EQ(audio->play(s), c);
    EXPECT_EQ(audio->findFreeChannel(), 0);
    EXPECT_EQ(audio->play(s), 0) << "every unreserved channel is busy";
    EXPECT_FALSE(audio->isBusy(1));
    EXPECT_FALSE(audio->isBusy(3));
}

TEST_F(AudioTest, TrackEndingByItselfRaisesCompletionOnTheEventThread) {
    auto s = audio->loadStream("short.wav");
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->durationMs, 500, 0.1);
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::pair<int, double>> done;
    const int ch = audio->play(s, on(2, 0, [&](int c) {
                                       // Checked inside the callback, as only there can it be seen
                                       // which thread raised it.
                                       EXPECT_EQ(std::this_thread::get_id(), mainThread);
                                       done.push_back({c, rt->now()});
                                   }));
    ASSERT_EQ(ch, 2);
    // 20 ms before the end of a 500 ms track, nothing may have been raised yet.
    rt->advance(480);
    EXPECT_TRUE(audio->isPlaying(2));
    EXPECT_TRUE(done.empty());
    rt->advance(60);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].first, 2);
    // The end may be noticed a little late but not early. The upper limit is the whole time
    // advanced so far, 480 + 60.
    EXPECT_GE(done[0].second, 500);
    EXPECT_LE(done[0].second, 540);
    EXPECT_FALSE(audio->isBusy(2));
    rt->advance(1000);
    EXPECT_EQ(done.size(), 1u) << "raised once";
}

TEST_F(AudioTest, StoppedOrReplacedTrackRaisesNoCompletion) {
    auto s = audio->loadSound("short.wav");
    int completions = 0;
    auto count = [&](int) { ++completions; };
    audio->play(s, on(3, 0, count));
    rt->advance(200);
    audio->stop(3);
    audio->play(s, on(4, 0, count));
    rt->advance(200);
    audio->play(s, on(4));  // replaces the first sound on channel 4
    // Far beyond the natural end of each sound. The replacement on channel 4 does end by itself
    // but carries no callback, so a count could only come from a sound that was stopped or
    // replaced.
    rt->advance(2000);
    EXPECT_EQ(completions, 0);
}

TEST_F(AudioTest, FadeInRisesToTheChannelVolume) {
    auto s = audio->loadSound("long.wav");
    audio->setMasterVolume(0.5f);
    audio->setVolume(1, 0.7f);
    audio->play(s, on(1, 500));
    EXPECT_NEAR(audio->level(1), 0.f, 1e-4);
    rt->advance(250);
    // Halfway through the 500 ms fade the level is half of 0.7. The master volume of 0.5 is not
    // part of level.
    EXPECT_NEAR(audio->level(1), 0.35f, 0.02f);
    // 550 ms in total, past the fade, so the level must now equal the channel volume exactly.
    rt->advance(300);
    EXPECT_FLOAT_EQ(audio->level(1), 0.7f);
    EXPECT_FLOAT_EQ(audio->masterVolume(), 0.5f);
    audio->play(s, on(9));
    EXPECT_FLOAT_EQ(audio->level(9), 1.f) << "no fade: full channel volume at once";
}

TEST_F(AudioTest, SuspendPausesAndResumeContinuesWhereItWas) {
    auto s = audio->loadSound("short.wav");
    // Negative means that the sound has not ended.
    double endedAt = -1;
    audio->play(s, on(5, 0, [&](int) { endedAt = rt->now(); }));
    audio->play(s, on(6));
    audio->pause(6);  // paused by the game: stays paused across resume
    rt->advance(200);
    rt->injectSystem(pf::SystemEvent::Suspend);
    rt->advance(20);
    EXPECT_TRUE(audio->isPaused(5));
    // The sound had less than 300 ms left when suspended, so if its clock ran on during the pause
    // it would end in here.
    rt->advance(3000);
    EXPECT_LT(endedAt, 0);
    rt->injectSystem(pf::SystemEvent::Resume);
    rt->advance(20);
    EXPECT_TRUE(audio->isPlaying(5));
    EXPECT_TRUE(audio->isPaused(6));
    // About 200 ms were played before the pause, and 420 after the resume carry the sound past its
    // 500.
    rt->advance(400);
    EXPECT_GT(endedAt, 0);
    EXPECT_FALSE(audio->otherAudioIsPlaying());
}

TEST_F(AudioTest, FocusLossPausesUntilTheWindowIsBothShownAndFocused) {
    auto s = audio->loadSound("short.wav");
    audio->play(s, on(5));
    rt->advance(100);
    rt->injectSystem(pf::SystemEvent::FocusLost);
    // There is no advance since the event, so the pause has to take effect inside injectSystem.
    EXPECT_TRUE(audio->isPaused(5));
    rt->injectSystem(pf::SystemEvent::Suspend);
    // Resume lifts only the suspension. The lost focus is a second reason to be silent and needs
    // its own event to clear.
    rt->injectSystem(pf::SystemEvent::Resume);
    EXPECT_TRUE(audio->isPaused(5)) << "shown again, but another window still has the keyboard";
    rt->injectSystem(pf::SystemEvent::FocusGained);
    EXPECT_TRUE(audio->isPlaying(5));
}

// A runtime on a fresh folder for sounds, removed when the test ends however it ends, with the
// desktop sound backend over it, which opens the device when a sound first needs it.
struct DeviceWorld {
    support::TempFolder folder;
    pf::Runtime rt;
    pf::Audio audio;
    explicit DeviceWorld(const std::string& prefix)
        : folder(prefix), rt(resourcesIn(folder.path())), audio(rt, {.headless = false}) {}
    fs::path dir() const { return folder.path(); }

private:
    static pf::RuntimeDef resourcesIn(const fs::path& dir) {
        pf::RuntimeDef def;
        def.resourceDir = dir.string();
        return def;
    }
};

// The desktop backend on SDL's dummy driver: sounds decode fully to chunks, so their length
// is known and every channel can carry one.
TEST(AudioMixer, DecodesTracksIntoChunksWhenADeviceOpens) {
    DeviceWorld w("gd_audio_mix");
    writeWav(w.dir() / "tone.wav", 750, 22050);
    pf::Audio& audio = w.audio;
    if (audio.isHeadless()) GTEST_SKIP() << "no audio device, not even the dummy driver";
    auto s = audio.loadSound("tone.wav");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->data);
    EXPECT_NEAR(s->durationMs, 750, 2);
    EXPECT_EQ(audio.play(s, on(1)), 1);
    EXPECT_EQ(audio.play(s, on(2, 500)), 2);
    EXPECT_TRUE(audio.isBusy(1));
    EXPECT_TRUE(audio.isBusy(2));
    audio.stop(1);
    EXPECT_FALSE(audio.isBusy(1));
}

// Effects are all loaded at start-up and few of them sound in a while of play: each holds its
// samples from the moment it first plays, not before; a file that is no sound is still refused
// when loaded.
TEST(AudioMixer, EffectsHoldTheirSamplesFromTheirFirstPlay) {
    DeviceWorld w("gd_audio_lazy");
    writeWav(w.dir() / "long.wav", 3000, 22050);
    writeWav(w.dir() / "short.wav", 250, 22050);
    {
        std::ofstream junk(w.dir() / "junk.wav", std::ios::binary);
        junk << "not a sound at all";
    }
    pf::Audio& audio = w.audio;
    if (audio.isHeadless()) GTEST_SKIP() << "no audio device, not even the dummy driver";
    auto longOne = audio.loadSound("long.wav");
    auto shortOne = audio.loadSound("short.wav");
    ASSERT_TRUE(longOne && shortOne);
    EXPECT_EQ(audio.loadSound("junk.wav"), nullptr);
    EXPECT_NEAR(longOne->durationMs, 3000, 2);
    EXPECT_EQ(audio.samplesBytes(), 0);
    EXPECT_EQ(audio.play(shortOne, on(1)), 1);
    EXPECT_TRUE(audio.isBusy(1));
    // A quarter second at the device's rate, in its sample format and channels.
    const long shortBytes = audio.samplesBytes();
    EXPECT_GT(shortBytes, 0);
    EXPECT_LT(shortBytes, 250 * 48 * 8);
    EXPECT_EQ(audio.play(shortOne, on(2)), 2);
    EXPECT_EQ(audio.samplesBytes(), shortBytes) << "decoded once";
    EXPECT_EQ(audio.play(longOne, on(3)), 3);
    EXPECT_NEAR(double(audio.samplesBytes() - shortBytes) / double(shortBytes), 12.0, 0.1);
}

// Music tracks stream through the mixer's one music voice under the channel that started
// them: queries and volume go by that channel, and a second stream takes the voice over.
TEST(AudioMixer, StreamsPlayOnTheMusicVoiceUnderTheirChannel) {
    DeviceWorld w("gd_audio_stream");
    writeWav(w.dir() / "a.wav", 3000, 22050);
    writeWav(w.dir() / "b.wav", 3000, 22050);
    writeWav(w.dir() / "fx.wav", 3000, 22050);
    pf::Runtime& rt = w.rt;
    pf::Audio& audio = w.audio;
    if (audio.isHeadless()) GTEST_SKIP() << "no audio device, not even the dummy driver";
    auto a = audio.loadStream("a.wav");
    auto b = audio.loadStream("b.wav");
    auto fx = audio.loadSound("fx.wav");
    ASSERT_TRUE(a && b && fx);
    EXPECT_TRUE(a->isStream);
    EXPECT_NEAR(a->durationMs, 3000, 30);
    int completions = 0;
    EXPECT_EQ(audio.play(a, on(1, 500, [&](int) { ++completions; })), 1);
    EXPECT_EQ(audio.play(fx, on(4)), 4);
    EXPECT_TRUE(audio.isPlaying(1));
    EXPECT_TRUE(audio.isPlaying(4));
    EXPECT_EQ(audio.soundOn(1), a);
    audio.pause(1);
    EXPECT_TRUE(audio.isPaused(1));
    EXPECT_TRUE(audio.isPlaying(4));
    audio.resume(1);
    EXPECT_TRUE(audio.isPlaying(1));

    EXPECT_EQ(audio.play(b, on(2)), 2);
    EXPECT_FALSE(audio.isBusy(1));
    EXPECT_TRUE(audio.isPlaying(2));
    EXPECT_TRUE(audio.isPlaying(4));
    audio.stop(2);
    EXPECT_FALSE(audio.isBusy(2));
    EXPECT_TRUE(audio.isPlaying(4));
    rt.advance(50);
    EXPECT_EQ(completions, 0);
}

// The mixer is opened by name when the first sound needs it: a wrong name or a function the
// library lacks would leave the game silent with no error, so it is checked here, device or not.
// Kilobytes resident in the mappings of these libraries that hold their files' own bytes (no
// write permission, no private copy).
long cleanResidentKb(const std::set<std::string>& libraries) {
    long total = 0;
    for (const pf::FileMapping& m : pf::fileMappings())
        if (!m.writable && m.anonymousKb == 0 && libraries.count(m.path)) total += m.rssKb;
    return total;
}

// The mixer's forty libraries had far more of their pages touched by their loading than the game
// plays from; once the device is open those go, and the mixer still plays.
TEST(AudioMixer, TheMixersLibrariesKeepFewOfTheirPagesOnceTheDeviceIsOpen) {
    std::set<std::string> before = pf::mappedLibraries();
    for (const std::string& path : before)
        if (path.find("SDL2_mixer") != std::string::npos) GTEST_SKIP() << "the mixer is already open in this process";
    ASSERT_TRUE(pf::Audio::mixerLibraryOpens());
    std::set<std::string> brought;
    for (const std::string& path : pf::mappedLibraries())
        if (!before.count(path)) brought.insert(path);
    const long loaded = cleanResidentKb(brought);
    DeviceWorld w("gd_audio_pages");
    writeWav(w.dir() / "tone.wav", 300, 22050);
    pf::Audio& audio = w.audio;
    if (audio.isHeadless()) GTEST_SKIP() << "no audio device, not even the dummy driver";
    auto s = audio.loadSound("tone.wav");
    ASSERT_TRUE(s && s->data);
    EXPECT_EQ(audio.play(s, on(1)), 1);
    const long playing = cleanResidentKb(brought);
    EXPECT_LT(playing, loaded / 2) << "kB resident after loading " << loaded << ", while playing " << playing;
    EXPECT_TRUE(audio.isBusy(1));
}

TEST(AudioMixer, TheMixerLibraryTheGameWasBuiltAgainstOpensWithEveryFunction) {
    EXPECT_TRUE(pf::Audio::mixerLibraryOpens()) << GD_MIXER_SONAME;
}

// Without the mixer library the game goes on silently, keeping every sound's time on the clock,
// as on a machine with no sound device.
TEST(AudioMixer, WithoutTheMixerLibraryTheGamePlaysSilentlyOnTime) {
    const fs::path dir = fs::temp_directory_path() / ("gd_audio_nomix_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writeWav(dir / "tone.wav", 750, 22050);
    pf::RuntimeDef def;
    def.resourceDir = dir.string();
    pf::Runtime rt(def);
    pf::Audio::setMixerLibrary("libSDL2_mixer-that-is-not-installed.so.0");
    pf::Audio audio(rt, {.headless = false});
    EXPECT_TRUE(audio.isHeadless());
    EXPECT_FALSE(pf::Audio::mixerLibraryOpens());
    pf::Audio::setMixerLibrary(GD_MIXER_SONAME);
    auto s = audio.loadSound("tone.wav");
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->durationMs, 750, 2);
    int completions = 0;
    EXPECT_EQ(audio.play(s, on(3, 0, [&](int) { ++completions; })), 3);
    rt.advance(700);
    EXPECT_TRUE(audio.isPlaying(3));
    rt.advance(100);
    EXPECT_FALSE(audio.isBusy(3));
    EXPECT_EQ(completions, 1);
    fs::remove_all(dir);
}

}  // namespace
