// The song scene: the music fades out, the song starts over the scene's
// event picture, and the lyric lines come up in the band near the bottom of
// the screen at the cues of the song's playback position. A key after the
// song's first five seconds skips it; the scene ends by itself shortly
// after the last cue.
//
// The scene's time follows the music's position. A song that does not play
// (no sound device, a missing file) or stops early would leave that
// position still, so once it has not moved for two seconds of frame time
// the scene's time follows the frame clock from the song's start instead.
#pragma once

#include <cstdint>
#include <map>

#include "kernel/ref_ptr.h"
#include "screens/kashi_sprite.h"
#include "sprite/picture/sprite_bg.h"

struct IKMusicMng;
struct IKInput;
class KLibJob;

// One cue: the playback position it starts at and the line it shows
// (KashiSprite::kNoLine hides the current one).
struct SongLyricCue {
    std::int32_t startMs;
    std::int32_t line;
};

inline constexpr std::int32_t kSongCueCount = 33;
extern const SongLyricCue kSongLyricCues[kSongCueCount];

// The cues still to come, by start time.
class SongCueMap {
public:
    SongCueMap();
    // Removes every cue that starts strictly before t and answers the line
    // of the latest of them; false when none has started.
    bool TakeStarted(std::int32_t t, std::int32_t& line);
    std::size_t Remaining() const { return m_cues.size(); }

private:
    std::map<std::int32_t, std::int32_t> m_cues;
};

// The scene's time: the music's position while it moves, else the frame
// clock since the song started.
class SongClock {
public:
    static constexpr std::int32_t kStallMs = 2000;

    // Both times of one frame: the music's position and the frame clock's
    // milliseconds since the song started.
    std::int32_t Next(std::int32_t musicMs, std::int32_t sinceStartMs);
    bool FollowsFrameClock() const { return m_followsFrames; }

private:
    std::int32_t m_lastMusicMs = -1;
    std::int32_t m_lastMoveMs = 0;
    std::int32_t m_lastTime = 0;
    bool m_followsFrames = false;
};

// The scene's parts between its start and its end; one frame at a time.
class SongScene {
public:
    static constexpr char kSong[] = "music/song01";
    static constexpr char kEventPicture[] = "pic/ev_song01";
    static constexpr std::int32_t kBandX = 0;
    static constexpr std::int32_t kBandY = 820;
    static constexpr std::int32_t kSkipAfterMs = 5000;
    static constexpr std::int32_t kEndAfterMs = 263927;
    static constexpr std::uint32_t kFirstFadeMs = 3000;
    static constexpr std::int32_t kPauseMs = 2000;
    static constexpr std::uint32_t kLastFadeMs = 4000;

    // Starts the song and puts the picture and the lyric band under the
    // root (keys 0 and 10). The music and input may be null.
    SongScene(IKMusicMng* music, IKInput* input, KLibJob* root);
    // Fades the song out and lets the sprites go (the tree drops them with
    // its next frame).
    ~SongScene();
    SongScene(const SongScene&) = delete;
    SongScene& operator=(const SongScene&) = delete;

    // After one frame, with the frame clock's milliseconds since the song
    // started: shows the due line; false when the scene is over.
    bool AfterFrame(std::int32_t sinceStartMs);

    KashiSprite* GetBand() const { return m_band.Get(); }
    KLibSpriteBg* GetPicture() const { return m_picture.Get(); }
    std::int32_t GetTime() const { return m_time; }

private:
    IKMusicMng* m_music;
    IKInput* m_input;
    ref_ptr<KLibSpriteBg> m_picture;
    ref_ptr<KashiSprite> m_band;
    SongCueMap m_cues;
    SongClock m_clock;
    std::int32_t m_time = 0;
};

// The whole scene on the calling thread, frame by frame through the running
// application; returns when it is over.
void K19_Hizuri_Song();
