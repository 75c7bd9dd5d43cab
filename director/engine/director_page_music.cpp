// The page's background music and the mute flags the sound users read.
//
// The director keeps no note of the current piece: the music manager knows
// it, and the pages' "music/no" values tell what changed. While the music is
// muted the music of the pages shown is remembered under "sound/pending", so
// that unmuting starts what the player would be hearing.
#include <algorithm>
#include <cstring>
#include <string>

#include "device/sound.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "director/engine/sc_music_mng.h"
#include "kernel/service_ids.h"

namespace {

constexpr const char* kMuteBgm = "sound/mute/bgm";
constexpr const char* kMuteVoice = "sound/mute/voice";
constexpr const char* kPending = "sound/pending";
constexpr std::int32_t kVolumeOff = -10;
constexpr std::uint32_t kUnknownPendingFadeMs = 1000;

ref_ptr<IKMusicMng> MusicManager() { return PublishedService<IKMusicMng>(IID_IKMusicMng); }

// Fade times come from page data; a negative one means no fade rather than
// a fade of some 49 days.
std::uint32_t FadeTime(std::int32_t ms) { return static_cast<std::uint32_t>(std::max(ms, 0)); }

void StopMusic(std::int32_t fadeOutMs) {
    if (ref_ptr<IKMusicMng> music = MusicManager()) music->Stop(FadeTime(fadeOutMs));
}

// "none" makes every music fade of a page four times shorter, "high" twice.
std::int32_t FadeDivisor(IKCDBNode* config) {
    const char* effect = config ? config->GetString("view/screen_effect") : nullptr;
    if (!effect) return 1;
    if (std::strcmp(effect, "none") == 0) return 4;
    if (std::strcmp(effect, "high") == 0) return 2;
    return 1;
}

struct MusicFades {
    std::int32_t fadeOut = 0;
    std::int32_t fadeIn = 0;
    std::int32_t volumeChange = 0;
};

MusicFades ReadFades(IKCDBNode* page, std::int32_t divisor) {
    IKCDBNode* fade = page->GetOrCreateNode("page_setting/music_fade");
    MusicFades fades;
    if (!fade) return fades;
    fades.fadeOut = fade->GetLong("fadeout_time") / divisor;
    fades.fadeIn = fade->GetLong("fadein_time") / divisor;
    fades.volumeChange = fade->GetLong("volchange_time") / divisor;
    return fades;
}

}  // namespace

HRESULT KLibScDirector::UpdateMuteState() {
    IKScPlayer* player = GetPlayer();
    if (!player) return 1;
    IKCDBNode* system = player->GetSystemRoot();
    IKCDBNode* config = player->GetConfigNode();
    if (!system || !config) return 1;

    const bool wasMuted = system->GetLong(kMuteBgm) != 0;
    const bool all = config->GetLong("sound/mute") == 1;
    const bool off = config->GetLong("sound/master") == kVolumeOff;
    const bool bgm = all || off || config->GetLong("sound/bgm") == kVolumeOff;
    const bool voice = all || off || config->GetLong("sound/voice") == kVolumeOff;
    system->SetLong(kMuteBgm, bgm ? 1 : 0);
    system->SetLong(kMuteVoice, voice ? 1 : 0);
    if (bgm) return S_OK;

    ref_ptr<IKMusicMng> music = MusicManager();
    if (wasMuted && music && !music->IsPlaying()) {
        const std::int32_t no = system->GetLong("sound/pending/no");
        const std::int32_t volume = system->GetLong("sound/pending/volume");
        const std::int32_t from = system->GetLong("sound/pending/from");
        if (FAILED(PlayMusic(no, volume, from, 0, 0))) music->Stop(kUnknownPendingFadeMs);
    }
    system->RemoveNode(kPending);
    return S_OK;
}

HRESULT KLibScDirector::UpdatePageMusic(IKCDBNode* page, IKCDBNode* prev) {
    IKScPlayer* player = GetPlayer();
    if (!player || !page) return S_OK;
    IKCDBNode* system = player->GetSystemRoot();
    if (!system) return S_OK;

    const std::int32_t no = page->GetLong("music/no");
    const std::int32_t prevNo = prev ? prev->GetLong("music/no") : -1;
    if (system->GetLong(kMuteBgm) == 1) {
        if (IKCDBNode* pending = system->GetOrCreateNode(kPending)) pending->Copy(page->GetOrCreateNode("music"));
        ref_ptr<IKMusicMng> music = MusicManager();
        if (music && music->IsPlaying()) music->Stop(0);
        return S_OK;
    }

    const MusicFades fades = ReadFades(page, FadeDivisor(player->GetConfigNode()));
    if (no != 0) {
        // On the first page every number is new, -1 (the mark of "no previous
        // page") included.
        if (!prev || no != prevNo) {
            if (FAILED(PlayMusic(no, page->GetLong("music/volume"), page->GetLong("music/from"), fades.fadeOut,
                                 fades.fadeIn)))
                StopMusic(fades.fadeOut);
            return S_OK;
        }
        const std::int32_t volume = page->GetLong("music/volume");
        const std::int32_t prevVolume = prev->GetLong("music/volume");
        if (volume != prevVolume && GetMusicJob()) GetMusicJob()->StartFade(prevVolume, volume, fades.volumeChange);
        return S_OK;
    }
    if (prevNo != 0) StopMusic(fades.fadeOut);
    return S_OK;
}

HRESULT KLibScDirector::PlayMusic(std::int32_t no, std::int32_t volume, std::int32_t from, std::int32_t fadeOutMs,
                                  std::int32_t fadeInMs) {
    IKScPlayer* player = GetPlayer();
    IKCDBNode* project = player ? player->GetScenarioNode() : nullptr;
    IKCDBNode* entry = project ? project->FindNode(("music/" + std::to_string(no)).c_str()) : nullptr;
    if (!entry) return E_FAIL;

    const bool loop = entry->GetLong("loop") != 0;
    const bool automatic = entry->GetLong("loopposauto") != 0;
    const std::int32_t loopPos = entry->GetLong("looppos");
    const std::int32_t start = from != 0 ? from : entry->GetLong("start_pos");
    const char* filename = entry->GetString("filename");
    const std::string path = std::string("music/") + (filename ? filename : "");
    if (ref_ptr<IKMusicMng> music = MusicManager())
        music->PlayFile(path.c_str(), loop, FadeTime(fadeInMs), FadeTime(fadeOutMs), start,
                        loop && !automatic ? loopPos : -1);
    if (KLibScMusicMng* job = GetMusicJob()) job->StartFade(volume, volume, 0);
    return S_OK;
}
