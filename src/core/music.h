#pragma once
// Background music (three kinds, each with its play list on its own reserved channel) and the
// sound effects (loaded once at start, played on free channels). Reads the switches
// AppState.isMusicMuted / isSFXMuted at every call and the volumes MusicVolume / SFXVolume.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/Audio.h"

class Music {
public:
    // The music kinds; each number is also the channel the kind plays on.
    enum Kind { None = 0, Menu = 1, Game = 2, Room = 3 };
    // First of the four channels (4 to 7) that the busiest effects of play name.
    static constexpr int treasureStartChannel = 4;
    static constexpr int reservedChannels = 4;
    static constexpr int matchSoundCount = 7;
    static constexpr int successSoundCount = 1;
    static constexpr int failureSoundCount = 1;

    // Decides the other-music flag, sets the volumes, reserves the channels, loads the effects,
    // stops the music when muted and starts the success and failure rotations.
    void init();
    void checkExtBGMusic();

    void playMenuBackground() { playBackground(Menu); }
    void playGameBackground() { playBackground(Game); }
    void playRoomBackground() { playBackground(Room); }
    // Stops whatever music plays.
    void muteMusic();
    // Starts the current kind's music again (the menu's when none or menu).
    void resumeMusic();

    // Plays an effect once: from `firstChannel` on the first idle of it and the next three (then
    // any free channel unless the device is old), or with 0 on any free channel.
    void playEventSound(const std::string& id, int firstChannel = 0);
    void playEventSoundWithDelay(const std::string& id, double delayMs);
    void playSuccessEventSound();
    void playFailureEventSound();
    // Match sound (step mod 7) + 1, from treasureStartChannel.
    void playMatchEventSound(int step);
    // The loaded effect, or null.
    pf::SoundHandle getSoundHandleById(const std::string& id) const;

    // The music state, for the settings page, dumps and tests.
    Kind currentKind() const { return m_kind; }
    // The current track of a kind (empty before its first start).
    std::string currentTrack(Kind kind) const;
    bool otherMusicPlaying() const { return m_otherMusic; }
    static const std::vector<std::string>& playList(Kind kind);

    // Back to the state before init (tests; a new runtime).
    void reset();

private:
    void playBackground(Kind kind);
    void startTrack(Kind kind);
    void onTrackEnded(Kind kind);
    pf::SoundHandle stream(Kind kind, int position);

    Kind m_kind = None;
    std::array<int, 4> m_position{};  // per kind: 0 before the first track, else 1-based
    std::map<std::pair<int, int>, pf::SoundHandle> m_streams;
    std::map<std::string, pf::SoundHandle> m_effects;
    bool m_otherMusic = false;
    int m_successIndex = 0, m_failureIndex = 0;  // next number of each rotation, 0 before init
};

extern Music music;
