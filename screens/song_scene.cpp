/*
 * Runs a song with a still picture and timed lyrics as a blocking loop of frames. After each frame
 * the scene reads the music position, SongClock turns it into a scene time that survives a stalled
 * or missing song, and SongCueMap gives the lyric line due at that time to the band sprite. The
 * loop ends when the time runs out or on input after an initial stretch, and the scene's
 * destructor then fades the music out.
 */
#include "screens/song_scene.h"

#include <algorithm>
#include <iterator>

#include "device/input.h"
#include "device/sound.h"
#include "director/engine/published.h"
#include "game/title_waits.h"
#include "image/bg_helpers.h"
#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/frame_activity.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "kernel/time_counter.h"

namespace {

constexpr std::int32_t kHide = KashiSprite::kNoLine;
constexpr std::int32_t kSongPictureLoadFlags = 5;
constexpr std::int32_t kPictureKey = 0;
constexpr std::int32_t kBandKey = 10;

}  // namespace

const SongLyricCue kSongLyricCues[kSongCueCount] = {
    {12516, 0},      {26771, kHide},  {44975, 1},      {56246, 2},      {61060, 3},      {65492, kHide},
    {67124, 4},      {76042, 5},      {78712, 6},      {84683, kHide},  {86794, 7},      {98202, 8},
    {104620, 9},     {112481, 10},    {117840, kHide}, {130697, 11},    {142121, 12},    {151226, kHide},
    {152831, 13},    {158543, 14},    {161619, 15},    {164453, 16},    {170403, kHide}, {172493, 17},
    {183912, 18},    {192461, 19},    {198186, 20},    {203234, kHide}, {218268, 17},    {229614, 18},
    {238197, 19},    {243885, 20},    {249232, kHide},
};

// --- SongCueMap ---

SongCueMap::SongCueMap() {
    for (const SongLyricCue& cue : kSongLyricCues) m_cues.emplace(cue.startMs, cue.line);
}

// After a long frame several cues may have passed at once; showing them one
// per frame would step the lines backwards, so only the latest counts.
bool SongCueMap::TakeStarted(std::int32_t t, std::int32_t& line) {
    const auto end = m_cues.lower_bound(t);
    if (end == m_cues.begin()) return false;
    line = std::prev(end)->second;
    // Erasing the skipped cues along with the taken one means none can start again, and leaves
    // line untouched on later calls until another cue is due.
    m_cues.erase(m_cues.begin(), end);
    return true;
}

// --- SongClock ---

std::int32_t SongClock::Next(std::int32_t musicMs, std::int32_t sinceStartMs) {
    if (musicMs != m_lastMusicMs) {
        // Only a forward step counts as playing again; a position that falls back restarts the
        // stall wait but does not switch the timing source.
        const bool moved = m_lastMusicMs >= 0 && musicMs > m_lastMusicMs;
        m_lastMusicMs = musicMs;
        m_lastMoveMs = sinceStartMs;
        // Music that plays again takes the timing back.
        if (moved) m_followsFrames = false;
    } else if (sinceStartMs - m_lastMoveMs >= kStallMs) {
        // Also carries a scene without a music manager: AfterFrame then passes 0 every frame, and
        // after kStallMs the time since the start drives the lyrics.
        m_followsFrames = true;
    }
    // A position that falls back (the song ended and left no piece) keeps
    // the time reached until the stall rule takes over.
    m_lastTime = m_followsFrames ? sinceStartMs : std::max(musicMs, m_lastTime);
    // When the music takes over again behind the time reached, the maximum holds the time still
    // until it catches up: with 70000 reached and music at 69000, the result stays 70000.
    return m_lastTime;
}

// --- SongScene ---

SongScene::SongScene(IKMusicMng* music, IKInput* input, KLibJob* root) : m_music(music), m_input(input) {
    if (m_music) m_music->PlayFile(kSong, false, 0, 0, 0, 0);
    if (FAILED(CreateSpriteBg(m_picture)) || !m_picture) m_picture = ref_ptr<KLibSpriteBg>::New();
    if (const ref_ptr<IKBg> picture = LoadBg(kEventPicture, kSongPictureLoadFlags)) m_picture->SetBg(picture.Get());
    m_picture->SetPositionXYZ(0, 0, 0);
    m_band = ref_ptr<KashiSprite>::New();
    m_band->SetPositionXYZ(kBandX, kBandY, 0);
    // Without a root nothing is drawn, but the song and its timing still run.
    if (root) {
        root->AddChild(m_picture.Get(), kPictureKey);
        root->AddChild(m_band.Get(), kBandKey);
    }
}

SongScene::~SongScene() {
    if (m_music) m_music->Stop(kLastFadeMs);
}

bool SongScene::AfterFrame(std::int32_t sinceStartMs) {
    const std::int32_t musicMs = m_music ? m_music->GetPosition() : 0;
    // The time must be settled first, since the cues and both exit tests below use it.
    m_time = m_clock.Next(musicMs, sinceStartMs);
    std::int32_t line = kHide;
    if (m_cues.TakeStarted(m_time, line)) m_band->ShowLine(line);
    // The lines follow the song: frames keep their pacing while it plays.
    frame_activity::NoteBusy();
    if (m_time > kSkipAfterMs && m_input && m_input->IsAnyPressed()) return false;
    // The end time itself still allows one more frame; only a later time ends the scene.
    return m_time <= kEndAfterMs;
}

// --- the scene ---

void K19_Hizuri_Song() {
    IKApp* app = GetApp();
    if (!app) return;
    const ref_ptr<IKMusicMng> music = PublishedService<IKMusicMng>(IID_IKMusicMng);
    const ref_ptr<IKInput> input = PublishedService<IKInput>(IID_IKInput);
    const ref_ptr<KLibRootJob> root = PublishedService<KLibRootJob>(IID_KLibRootJob);
    if (music) music->Stop(SongScene::kFirstFadeMs);
    WaitMs(SongScene::kPauseMs);
    // Declared after the service references, so it is destroyed before them and its destructor can
    // still stop the music through the borrowed pointer.
    SongScene scene(music.Get(), input.Get(), root.Get());
    KLibTimeCounter sinceStart;
    // Started after the scene is built, so picture loading and the pause do not count as scene
    // time.
    sinceStart.Reset();
    do {
        app->DoFrame();
    } while (scene.AfterFrame(static_cast<std::int32_t>(sinceStart.GetTime())));
}
