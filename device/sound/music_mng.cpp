/*
 * Plays background music by turning play requests into entries of a list whose front is the
 * current piece. PlayStream and PlayFile build an entry, Play looks up a registered name first,
 * and Request retires the old front before StartFront opens a sound for the new one. An entry
 * lives as long as its sound plays: Update erases the rest, so it has to be called regularly for
 * ended pieces to go. Queries read the front entry, even one that was stopped and is still fading.
 */
#include "device/sound/music_mng.h"

#include <algorithm>
#include <utility>

namespace {

// Folds only A to Z, so bytes outside ASCII must match exactly; "BGM01" equals "bgm01".
bool SameNameIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both must end together: "abc" against "abcd" leaves the loop without a mismatch but is not
    // equal.
    return i == a.size() && !b[i];
}

}  // namespace

HRESULT KLibMusicMng::SetDevice(IKPcmDevice* device) {
    // Resetting first drops the sounds made by the old device, and with them the registered names,
    // the volumes and the disabled state.
    Reset();
    m_device.ResetCom(device);
    return S_OK;
}

HRESULT KLibMusicMng::Reset() {
    m_device.Reset();
    m_files.clear();
    m_playing.clear();
    m_volume = 0;
    m_trackVolume = 0;
    m_enabled = true;
    return S_OK;
}

HRESULT KLibMusicMng::GetDevice(IKPcmDevice** out) {
    if (!out || !m_device.IsValid()) return E_FAIL;
    return m_device.CopyTo(out);
}

HRESULT KLibMusicMng::Register(std::int32_t id, const char* name) {
    // A null name removes the id. A piece already playing is not affected, because its entry has
    // its own copy of the name.
    if (name)
        m_files[id] = name;
    else
        m_files.erase(id);
    return S_OK;
}

HRESULT KLibMusicMng::Play(std::int32_t id, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                           std::int32_t start, std::int32_t loopStart) {
    const auto file = m_files.find(id);
    // An id without a registered name acts as a request for silence.
    if (file == m_files.end()) return Stop(fadeOutMs);
    return PlayFile(file->second.c_str(), loop, fadeInMs, fadeOutMs, start, loopStart);
}

HRESULT KLibMusicMng::PlayStream(IKStream* source, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                                 std::int32_t start, std::int32_t loopStart) {
    Entry entry;
    entry.loop = loop;
    entry.start = start;
    entry.loopStart = loopStart;
    entry.source.ResetCom(source);
    return Request(std::move(entry), fadeInMs, fadeOutMs);
}

HRESULT KLibMusicMng::PlayFile(const char* name, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                               std::int32_t start, std::int32_t loopStart) {
    Entry entry;
    entry.loop = loop;
    entry.start = start;
    entry.loopStart = loopStart;
    entry.name = name ? name : "";
    return Request(std::move(entry), fadeInMs, fadeOutMs);
}

bool KLibMusicMng::IsCurrent(const Entry& entry) const {
    // A stopped front no longer counts as current, so asking for the same piece during its
    // fade-out starts it afresh.
    if (m_playing.empty() || !m_playing.front().active) return false;
    const Entry& front = m_playing.front();
    // Streams are compared by identity. A stream never matches a file name, because the other
    // side's pointer is then null.
    if (entry.source.IsValid() || front.source.IsValid()) return entry.source.Get() == front.source.Get();
    return SameNameIgnoringAsciiCase(front.name, entry.name.c_str());
}

HRESULT KLibMusicMng::Request(Entry entry, std::uint32_t fadeInMs, std::uint32_t fadeOutMs) {
    // The piece already current goes on; a new loop, start or fade is ignored.
    if (IsCurrent(entry)) {
        Update();
        return S_OK;
    }
    while (m_playing.size() >= kMostEntries) m_playing.pop_back();
    // The old front must be retired before the push, or Stop would act on the new entry. From
    // three entries the loop above leaves two, so the list holds three again after the push.
    Stop(fadeOutMs);
    m_playing.push_front(std::move(entry));
    const HRESULT result = StartFront(fadeInMs);
    // This also removes the new entry if it got no playing sound; the start's result is already
    // saved by then.
    Update();
    return result;
}

HRESULT KLibMusicMng::StartFront(std::uint32_t fadeInMs) {
    if (m_playing.empty()) return S_OK;
    // While disabled, a new entry gets no sound and the Update in Request takes it out of the
    // list, yet the request reports success.
    if (!m_enabled) {
        FadeOutFront(0);
        return S_OK;
    }
    Entry& front = m_playing.front();
    if (!front.active) return S_OK;
    front.sound.Reset();
    // Without a device the entry stays soundless and goes at the next Update.
    if (!m_device.IsValid()) return S_OK;
    IKPcmStream* created = nullptr;
    const HRESULT made = m_device->CreatePcmStream(&created);
    // A success code without a stream is turned into E_FAIL.
    if (FAILED(made) || !created) return FAILED(made) ? made : E_FAIL;
    front.sound.ResetCom(created);
    // front.sound holds its own reference by now, so the one from the creation is given back.
    created->Release();

    IKPcmStream& sound = *front.sound;
    HRESULT result = front.source.IsValid() ? sound.OpenStream(front.source.Get(), nullptr)
                                            : sound.Open(front.name.c_str(), nullptr);
    if (FAILED(result)) {
        front.sound.Reset();
        return result;
    }
    // Volume, fade and position are set before the play call so that playback begins with them in
    // place.
    sound.SetVolume(KLibCombineVolume(m_volume, m_trackVolume));
    sound.SetFadeIn(fadeInMs);
    sound.Seek(static_cast<std::uint32_t>(front.start));
    // A loop start of -1 means none was given; then, or without looping, plain Play is enough.
    result = front.loopStart != -1 && front.loop ? sound.PlayEx(true, front.loopStart) : sound.Play(front.loop);
    if (FAILED(result)) {
        front.sound.Reset();
        return result;
    }
    return S_OK;
}

void KLibMusicMng::FadeOutFront(std::uint32_t fadeOutMs) {
    IKPcmStream* sound = FrontSound();
    if (!sound || !sound->IsPlaying()) return;
    // The fade time is set before Stop so that it is known when the fade begins.
    sound->SetFadeOut(fadeOutMs);
    // The sound fades and ends by itself.
    sound->Stop();
}

IKPcmStream* KLibMusicMng::FrontSound() const {
    return m_playing.empty() ? nullptr : m_playing.front().sound.Get();
}

HRESULT KLibMusicMng::Stop(std::uint32_t fadeOutMs) {
    if (m_playing.empty()) return S_OK;
    // The entry stays listed while it fades, but IsCurrent, IsPlaying and the volume setters no
    // longer treat it as current.
    m_playing.front().active = false;
    FadeOutFront(fadeOutMs);
    return S_OK;
}

bool KLibMusicMng::IsPlaying() {
    IKPcmStream* sound = FrontSound();
    return sound && m_playing.front().active && sound->IsPlaying();
}

HRESULT KLibMusicMng::Enable(bool enable) {
    if (enable == m_enabled) return S_OK;
    m_enabled = enable;
    // Disabling leaves the front active, so enabling can start it again from its start position
    // with a new sound, provided Update has not removed it meanwhile.
    if (enable)
        StartFront(kEnableFadeMs);
    else
        FadeOutFront(kEnableFadeMs);
    return S_OK;
}

HRESULT KLibMusicMng::SetVolume(std::int32_t attenuation) {
    if (attenuation == m_volume) return S_OK;
    m_volume = attenuation;
    ApplyVolumes();
    return S_OK;
}

HRESULT KLibMusicMng::SetTrackVolume(std::int32_t attenuation) {
    if (attenuation == m_trackVolume) return S_OK;
    m_trackVolume = attenuation;
    ApplyVolumes();
    return S_OK;
}

void KLibMusicMng::ApplyVolumes() {
    // Older pieces still fading keep their volume.
    if (IsPlaying()) FrontSound()->SetVolume(KLibCombineVolume(m_volume, m_trackVolume));
}

void KLibMusicMng::Update() {
    // The front is not spared: a piece that ended by itself goes too, and an empty list means
    // nothing is current.
    std::erase_if(m_playing, [](const Entry& entry) { return !entry.sound.IsValid() || !entry.sound->IsPlaying(); });
}

std::int32_t KLibMusicMng::GetPosition() {
    KLibPcmStatus status{};
    status.flags = KLibPcmStatus::kPosition;
    GetStatus(&status);
    return status.position;
}

HRESULT KLibMusicMng::GetStatus(KLibPcmStatus* status) {
    if (!status) return S_FALSE;
    IKPcmStream* sound = FrontSound();
    if (!sound) return S_OK;
    // The sound fills a local copy, and only groups whose flag is set afterwards are copied out,
    // so the other fields of the caller's struct keep their values. The flags are not written
    // back.
    KLibPcmStatus fresh{};
    fresh.flags = status->flags;
    sound->GetStatus(&fresh);
    const std::uint32_t flags = fresh.flags;
    if (flags & KLibPcmStatus::kPosition) status->position = fresh.position;
    if (flags & KLibPcmStatus::kChannels) status->channels = fresh.channels;
    if (flags & KLibPcmStatus::kCurrent) std::copy(fresh.current, fresh.current + 8, status->current);
    if (flags & KLibPcmStatus::kAverage) {
        std::copy(fresh.average10, fresh.average10 + 8, status->average10);
        std::copy(fresh.average50, fresh.average50 + 8, status->average50);
        std::copy(fresh.average100, fresh.average100 + 8, status->average100);
    }
    if (flags & KLibPcmStatus::kPeak) {
        std::copy(fresh.peak10, fresh.peak10 + 8, status->peak10);
        std::copy(fresh.peak50, fresh.peak50 + 8, status->peak50);
        std::copy(fresh.peak100, fresh.peak100 + 8, status->peak100);
    }
    return S_OK;
}

std::uint32_t KLibMusicMng::GetLength() {
    IKPcmStream* sound = FrontSound();
    return sound ? sound->GetLength() : 0;
}
