/*
 * Plays background music and sound effects through the current pf::Audio, and quietly does nothing
 * when there is none. init() sets the volumes and loads the effects into m_effects by id, so it
 * has to run before an effect can sound. Music streams are loaded on first use and kept in
 * m_streams. A music request passes through playBackground() to startTrack(), whose completion
 * callback leads to onTrackEnded() and back to startTrack(), so a play list goes round until the
 * kind changes or music is muted.
 */
#include "core/music.h"

#include "app/AppState.h"
#include "core/consts.h"
#include "platform/Runtime.h"

Music music;

namespace {

struct EffectFile {
    const char* id;
    const char* file;
};

// The id is what callers pass to playEventSound; it need not equal the file name, as
// "buttonSelect" shows. The numbered match, success and fail sounds are loaded separately in
// init().
constexpr EffectFile kEffects[] = {
    {"invalid", "invalid.mp3"},     {"buttonSelect", "select2.mp3"}, {"pop", "pop.mp3"},
    {"popup", "popup.mp3"},         {"draw", "draw.mp3"},            {"removeSeq", "removeSeq.mp3"},
    {"backDraw", "backDraw.mp3"},   {"barRise", "barRise.mp3"},      {"count", "count.mp3"},
    {"fireworks", "fireworks.mp3"}, {"mess", "mess.mp3"},            {"taint", "taint.wav"},
    {"timer", "timer.mp3"},         {"treasure", "treasure.mp3"},    {"conveyor", "conveyor.mp3"},
    {"beep", "beep.mp3"},           {"kiss", "kiss.mp3"},            {"bite", "bite.mp3"},
};

constexpr double kMusicFadeInMs = 500;

pf::Audio* audio() { return pf::Audio::current(); }

}  // namespace

// The lists are function statics, so the returned references stay good for the whole run. None
// gets an empty list, which startTrack takes as nothing to play.
const std::vector<std::string>& Music::playList(Kind kind) {
    static const std::vector<std::string> none;
    static const std::vector<std::string> menu{"AtRest"};
    static const std::vector<std::string> game{"AtRest", "LongRoadAheadB", "Cattails"};
    static const std::vector<std::string> room{"SimpleTitle"};
    switch (kind) {
        case Menu: return menu;
        case Game: return game;
        case Room: return room;
        default: return none;
    }
}

// Assigning in place keeps the object's address, which the track callbacks hold. A late callback
// then finds m_kind at None and stops there.
void Music::reset() {
    *this = Music();
}

void Music::checkExtBGMusic() {
    m_otherMusic = false;
    pf::Audio* a = audio();
    if (a && a->otherAudioIsPlaying()) {
        m_otherMusic = true;
        a->setAmbientMix(true);
    }
}

void Music::init() {
    checkExtBGMusic();
    if (pf::Audio* a = audio()) {
        a->setMasterVolume(float(AppState.SFXVolume));
        for (int ch = Menu; ch <= Room; ++ch) a->setVolume(ch, float(AppState.MusicVolume));
        a->reserveChannels(reservedChannels);
        m_effects.clear();
        // A sound that fails to load gets no entry, so playing its id later is simply ignored.
        for (const auto& e : kEffects)
            if (auto s = a->loadSound(e.file)) m_effects[e.id] = s;
        auto loadNumbered = [&](const std::string& stem, int count) {
            for (int n = 1; n <= count; ++n) {
                const std::string id = stem + std::to_string(n);
                if (auto s = a->loadSound(id + ".mp3")) m_effects[id] = s;
            }
        };
        loadNumbered("match", matchSoundCount);
        loadNumbered("success", successSoundCount);
        loadNumbered("fail", failureSoundCount);
    }
    if (AppState.isMusicMuted) muteMusic();
    m_successIndex = 1;
    m_failureIndex = 1;
}

pf::SoundHandle Music::stream(Kind kind, int position) {
    // The reference points at the cache slot itself, so a loaded stream is stored at once. A
    // failed load leaves the slot null and is tried again next time.
    auto& s = m_streams[{kind, position}];
    if (!s) {
        pf::Audio* a = audio();
        if (a) s = a->loadStream(playList(kind)[position - 1] + consts.audioExt);
    }
    return s;
}

std::string Music::currentTrack(Kind kind) const {
    const auto& list = playList(kind);
    const int pos = kind >= Menu && kind <= Room ? m_position[kind] : 0;
    return pos >= 1 && pos <= int(list.size()) ? list[pos - 1] : std::string();
}

void Music::startTrack(Kind kind) {
    pf::Audio* a = audio();
    const int size = int(playList(kind).size());
    if (!a || size == 0) return;
    m_kind = kind;
    // Steps through the list and wraps: for the three game tracks 0, 1, 2, 3 become 1, 2, 3, 1. A
    // list of one stays at 1.
    m_position[kind] = m_position[kind] % size + 1;
    pf::SoundHandle s = stream(kind, m_position[kind]);
    a->setVolume(kind, float(AppState.MusicVolume));
    pf::PlayOptions opts;
    opts.channel = kind;
    opts.fadeInMs = kMusicFadeInMs;
    opts.onComplete = [this, kind](int) { onTrackEnded(kind); };
    a->play(s, opts);
}

void Music::playBackground(Kind kind) {
    pf::Audio* a = audio();
    // A refused request leaves m_kind as it was, and resumeMusic later works from that value.
    if (!a || AppState.isMusicMuted || m_otherMusic) return;
    if (m_kind == kind && a->isPlaying(kind)) return;
    if (m_kind != None && a->isPlaying(m_kind)) {
        a->stop(m_kind);
        if (auto cur = m_streams[{m_kind, m_position[m_kind]}]) a->rewind(cur);
    }
    startTrack(kind);
}

void Music::onTrackEnded(Kind kind) {
    // Only the current kind's music carries on; a track of a kind left behind just ends.
    if (kind != m_kind || AppState.isMusicMuted || m_otherMusic) return;
    pf::Audio* a = audio();
    if (!a) return;
    // Rewinding comes first because the menu and room lists have one track, so startTrack plays
    // this same cached stream again.
    if (auto cur = m_streams[{kind, m_position[kind]}]) a->rewind(cur);
    startTrack(kind);
}

void Music::muteMusic() {
    pf::Audio* a = audio();
    if (!a) return;
    for (int ch = Menu; ch <= Room; ++ch) {
        if (!a->isBusy(ch)) continue;
        a->stop(ch);
        if (auto cur = m_streams[{ch, m_position[ch]}]) a->rewind(cur);
    }
}

void Music::resumeMusic() {
    if (m_kind == Game) playGameBackground();
    else if (m_kind == Room) playRoomBackground();
    else playMenuBackground();
}

void Music::playEventSound(const std::string& id, int firstChannel) {
    pf::Audio* a = audio();
    if (!a) return;
    int channel = 0;
    if (firstChannel > 0) {
        // With firstChannel 4 and channels 4 and 5 busy, this picks 6. Channel 0 means none was
        // found, and the effect is dropped.
        for (int ch = firstChannel; ch < firstChannel + 4 && ch <= a->channelCount(); ++ch) {
            if (!a->isBusy(ch)) {
                channel = ch;
                break;
            }
        }
        if (!channel && !consts.isOldDevice) channel = a->findFreeChannel();
    } else {
        channel = a->findFreeChannel();
    }
    if (AppState.isSFXMuted || !channel) return;
    auto it = m_effects.find(id);
    if (it == m_effects.end() || !it->second) return;
    pf::PlayOptions opts;
    opts.channel = channel;
    a->play(it->second, opts);
}

void Music::playEventSoundWithDelay(const std::string& id, double delayMs) {
    if (AppState.isSFXMuted || !m_effects.count(id)) return;
    pf::Runtime* rt = pf::Runtime::current();
    if (!rt) return;
    // The callback copies the id and looks the sound up only when it fires, so it holds no handle
    // from before a reset or a new init.
    rt->timers().performWithDelay(delayMs, [id] {
        pf::Audio* a = audio();
        if (!a) return;
        const pf::SoundHandle s = music.getSoundHandleById(id);
        const int channel = a->findFreeChannel();
        if (!s || !channel) return;
        pf::PlayOptions opts;
        opts.channel = channel;
        a->play(s, opts);
    });
}

void Music::playSuccessEventSound() {
    // Covers a call before init, when the index is still 0 and would name a sound "success0" that
    // is not loaded.
    if (m_successIndex < 1) m_successIndex = 1;
    playEventSound("success" + std::to_string(m_successIndex));
    m_successIndex = m_successIndex % successSoundCount + 1;
}

void Music::playFailureEventSound() {
    if (m_failureIndex < 1) m_failureIndex = 1;
    playEventSound("fail" + std::to_string(m_failureIndex));
    m_failureIndex = m_failureIndex % failureSoundCount + 1;
}

void Music::playMatchEventSound(int step) {
    // The second modulo handles negative steps, whose remainder is negative in C++: -1 gives -1,
    // then 6, then sound 7. Step 0 gives 1 and step 9 gives 3.
    const int n = ((step % matchSoundCount) + matchSoundCount) % matchSoundCount + 1;
    playEventSound("match" + std::to_string(n), treasureStartChannel);
}

pf::SoundHandle Music::getSoundHandleById(const std::string& id) const {
    auto it = m_effects.find(id);
    return it == m_effects.end() ? nullptr : it->second;
}
