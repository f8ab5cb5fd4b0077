/*
 * Drives the global music object against the test environment's audio and checks which file ends
 * up on which channel. Each test makes calls on it, moves the environment's clock on by hand, then
 * reads a channel with onChannel or counts playing files with env.playing. The mute flags and the
 * old-device flag are globals shared with the code under test, so whatever a test changes there is
 * set back by the test or by TearDown.
 */
#include "core/music.h"

#include <gtest/gtest.h>

#include "ui/testEnv.h"

namespace {

class MusicTest : public ::testing::Test {
protected:
    testenv::Env env;
    // consts is global and not part of the fixture, so the flag is put back here however the test
    // ended.
    void TearDown() override { consts.isOldDevice = false; }
    // Gives the bare file name, or "" both when the channel has no sound and when its sound is no
    // longer busy.
    std::string onChannel(int ch) const {
        auto s = env.audio->soundOn(ch);
        return s && env.audio->isBusy(ch) ? std::filesystem::path(s->path).filename().string() : "";
    }
};

TEST_F(MusicTest, EveryFreshStartOfTheGameMusicTakesTheNextTrack) {
    // The list has three tracks, so the fourth start wraps round to the first.
    const char* expected[] = {"AtRest", "LongRoadAheadB", "Cattails", "AtRest"};
    for (const char* track : expected) {
        music.playMenuBackground();
        EXPECT_EQ(onChannel(Music::Menu), "AtRest.mp3");
        music.playGameBackground();
        EXPECT_EQ(music.currentTrack(Music::Game), track);
        EXPECT_EQ(onChannel(Music::Game), std::string(track) + ".mp3");
        EXPECT_EQ(onChannel(Music::Menu), "") << "the menu music stops when the game's starts";
        env.rt->advance(100);
    }
}

TEST_F(MusicTest, ReenteringTheGameWithoutTheMenuKeepsTheTrackRunning) {
    music.playGameBackground();
    env.rt->advance(700);
    // Read again below with no time passing, so a restarted fade-in would show as a lower level.
    const float level = env.audio->level(Music::Game);
    music.playGameBackground();
    EXPECT_EQ(music.currentTrack(Music::Game), "AtRest");
    EXPECT_FLOAT_EQ(env.audio->level(Music::Game), level) << "no restart, no new fade-in";
}

TEST_F(MusicTest, AFinishedTrackIsFollowedByTheNextOfItsList) {
    music.playGameBackground();
    // Lands 50 ms into the second track, so the next full track length crosses exactly one more
    // track end.
    env.rt->advance(testenv::kTrackMs + 50);
    EXPECT_EQ(music.currentTrack(Music::Game), "LongRoadAheadB");
    EXPECT_EQ(onChannel(Music::Game), "LongRoadAheadB.mp3");
    env.rt->advance(testenv::kTrackMs);
    EXPECT_EQ(onChannel(Music::Game), "Cattails.mp3");
}

TEST_F(MusicTest, MusicFadesInAtMusicVolume) {
    music.playMenuBackground();
    // 250 ms is still inside the fade; at 650 ms it is complete.
    env.rt->advance(250);
    EXPECT_LT(env.audio->level(Music::Menu), 0.7f);
    env.rt->advance(400);
    EXPECT_NEAR(env.audio->level(Music::Menu), 0.7f, 1e-4);
    EXPECT_FLOAT_EQ(env.audio->masterVolume(), 1.f);
}

TEST_F(MusicTest, MutedMusicNeverStartsAndMutingStopsIt) {
    music.playRoomBackground();
    AppState.isMusicMuted = true;
    music.muteMusic();
    EXPECT_EQ(onChannel(Music::Room), "");
    // A start refused by the mute does not become the current kind: the resume below brings back
    // the room's music, not the menu's.
    music.playMenuBackground();
    EXPECT_EQ(onChannel(Music::Menu), "");
    AppState.isMusicMuted = false;
    music.resumeMusic();
    EXPECT_EQ(onChannel(Music::Room), "SimpleTitle.mp3") << "resume restarts the current kind";
}

TEST_F(MusicTest, MatchSoundsCycleThroughSevenFromTheTreasureChannel) {
    // The file number is step modulo 7 plus 1: step 15 gives 15 % 7 + 1 = 2.
    const struct {
        int step;
        const char* file;
    } cases[] = {{0, "match1.mp3"}, {6, "match7.mp3"}, {7, "match1.mp3"}, {15, "match2.mp3"}};
    for (const auto& c : cases) {
        env.audio->stopAll();
        music.playMatchEventSound(c.step);
        EXPECT_EQ(onChannel(Music::treasureStartChannel), c.file) << "step " << c.step;
    }
}

TEST_F(MusicTest, BusyTreasureChannelsDropTheSoundOnlyOnAnOldDevice) {
    const auto pop = music.getSoundHandleById("pop");
    ASSERT_TRUE(pop);
    // Occupies channels 4 to 7 with another sound, so that the match sound finds none of them
    // free.
    auto fill = [&] {
        env.audio->stopAll();
        for (int ch = 4; ch <= 7; ++ch) {
            pf::PlayOptions o;
            o.channel = ch;
            env.audio->play(pop, o);
        }
    };
    consts.isOldDevice = true;
    fill();
    music.playMatchEventSound(0);
    EXPECT_EQ(env.playing("match1.mp3"), 0);

    consts.isOldDevice = false;
    fill();
    music.playMatchEventSound(0);
    EXPECT_EQ(env.playing("match1.mp3"), 1);
    EXPECT_EQ(onChannel(8), "match1.mp3") << "the first free channel past the reserved ones";
}

TEST_F(MusicTest, EffectsNeverTakeAReservedChannel) {
    for (int i = 0; i < 3; ++i) music.playEventSound("pop");
    for (int ch = 1; ch <= Music::reservedChannels; ++ch) EXPECT_EQ(onChannel(ch), "") << ch;
    EXPECT_EQ(env.playing("pop.mp3"), 3);
}

TEST_F(MusicTest, MutedOrUnknownEffectsPlayNothing) {
    AppState.isSFXMuted = true;
    music.playEventSound("pop");
    // The wait below outlasts this delay after the mute is lifted, so an effect that was merely
    // postponed would be heard.
    music.playEventSoundWithDelay("pop", 100);
    AppState.isSFXMuted = false;
    music.playEventSound(" ");
    env.rt->advance(200);
    EXPECT_EQ(env.playing("pop.mp3"), 0);
}

TEST_F(MusicTest, DelayedEffectPlaysAfterItsDelay) {
    music.playEventSoundWithDelay("draw", 300);
    env.rt->advance(290);
    EXPECT_EQ(env.playing("draw.mp3"), 0);
    env.rt->advance(20);
    EXPECT_EQ(env.playing("draw.mp3"), 1);
}

TEST_F(MusicTest, SuccessAndFailureRotationsWithOneSoundEachRepeatIt) {
    music.playSuccessEventSound();
    music.playSuccessEventSound();
    music.playFailureEventSound();
    EXPECT_EQ(env.playing("success1.mp3"), 2);
    EXPECT_EQ(env.playing("fail1.mp3"), 1);
}

TEST_F(MusicTest, SoundHandlesByIdComeFromTheLoadedEffects) {
    EXPECT_TRUE(music.getSoundHandleById("taint"));
    EXPECT_FALSE(music.getSoundHandleById("nope"));
}

}  // namespace
