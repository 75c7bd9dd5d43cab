/*
 * Plays sounds under numbered handles. Start lists a sound in m_handles and StopSound takes it out
 * again, whichever call asked for it; a streamed file is owned by that list alone, while a
 * registered voice is also held by its entry and used again. Update belongs in each frame: it
 * frees voices that have ended and lets an id start again. A sound's own attenuation is combined
 * with m_volume when it starts and again when either of the two is set.
 */
#include "device/sound/se_mng.h"

#include <algorithm>
#include <utility>

// Binding a device also resets the volumes and the enabled state, so those must be set afterwards.
HRESULT KLibSeMng::SetDevice(IKPcmDevice* device) {
    Reset();
    m_device.ResetCom(device);
    return S_OK;
}

HRESULT KLibSeMng::Reset() {
    // Numbering starts over, so a handle kept from before the reset can later name a different
    // sound.
    m_nextHandle = 0;
    m_frame = 1;
    m_volume = 0;
    m_defaultVolume = 0;
    m_enabled = true;
    // The sounds are forgotten, not stopped; the registered ones stay.
    m_handles.clear();
    m_device.Reset();
    return S_OK;
}

HRESULT KLibSeMng::GetDevice(IKPcmDevice** out) {
    if (!out || !m_device.IsValid()) return E_FAIL;
    return m_device.CopyTo(out);
}

HRESULT KLibSeMng::Register(std::int32_t id, const char* name, std::int32_t voices) {
    // An id registered again reuses its entry, so a start already made this frame still holds back
    // the next one.
    SoundEntry& entry = m_sounds[id];
    // Voices still sounding live on under their handles until they end.
    entry.voices.clear();
    entry.name = name ? name : "";
    // At least one voice is made because Play dereferences the voice it picks without checking for
    // an empty list.
    MakeVoices(entry, std::max(1, voices));
    return S_OK;
}

void KLibSeMng::MakeVoices(SoundEntry& entry, std::int32_t count) {
    ref_ptr<IKPcmMem> first;
    IKPcmMem* created = nullptr;
    if (m_device.IsValid() && SUCCEEDED(m_device->CreatePcmMem(&created)) && created) {
        first.ResetCom(created);
        created->Release();
        // A file that does not open leaves a sound that plays nothing.
        first->Open(entry.name.c_str(), nullptr);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        ref_ptr<PlayingInfo> voice(ptr_holder<PlayingInfo>(new PlayingInfo));
        if (i == 0) {
            voice->sound = first;
        } else if (first.IsValid()) {
            IKPcmMem* copy = nullptr;
            if (SUCCEEDED(first->Duplicate(&copy)) && copy) {
                voice->sound.ResetCom(copy);
                copy->Release();
            }
        }
        // Added even when its sound is null, so the entry has the full number of voices whatever
        // failed.
        entry.voices.push_back(std::move(voice));
    }
}

void KLibSeMng::Start(const ref_ptr<PlayingInfo>& info, std::uint32_t* handle) {
    info->startFrame = m_frame;
    info->inUse = true;
    info->handle = m_nextHandle++;
    // While disabled the sound takes its handle but does not play.
    if (m_enabled && info->sound.IsValid()) {
        // Set before Play, since a reused voice still has the level of its last use.
        info->sound->SetVolume(KLibCombineVolume(info->volume, m_volume));
        info->sound->Play(info->loop);
    }
    // A one-shot that did not start is listed too; the next Update finds it silent and drops it. A
    // loop stays listed until it is stopped.
    m_handles[info->handle] = info;
    if (handle) *handle = info->handle;
}

void KLibSeMng::StopSound(PlayingInfo& info) {
    info.inUse = false;
    if (info.sound.IsValid() && info.sound->IsPlaying()) info.sound->Stop();
    // Last: this may release the info.
    const auto held = m_handles.find(info.handle);
    // StopId also passes idle voices, whose old number may belong to another sound after a Reset;
    // comparing the pointers keeps that sound listed.
    if (held != m_handles.end() && held->second.Get() == &info) m_handles.erase(held);
}

KLibSeMng::PlayingInfo* KLibSeMng::Find(std::uint32_t handle) const {
    const auto held = m_handles.find(handle);
    return held == m_handles.end() ? nullptr : held->second.Get();
}

void KLibSeMng::Update() {
    ++m_frame;
    // Ended handles are collected first because StopSound erases from the map being walked.
    std::vector<std::uint32_t> ended;
    for (const auto& [handle, info] : m_handles) {
        if (!info->loop && !(info->sound.IsValid() && info->sound->IsPlaying())) ended.push_back(handle);
    }
    for (std::uint32_t handle : ended) {
        if (PlayingInfo* info = Find(handle)) StopSound(*info);
    }
    for (auto& [id, entry] : m_sounds) entry.startedThisFrame = false;
}

HRESULT KLibSeMng::PlayFile(const char* name, bool loop, std::uint32_t* handle) {
    if (handle) *handle = kNoHandle;
    IKPcmStream* created = nullptr;
    if (!m_device.IsValid() || FAILED(m_device->CreatePcmStream(&created)) || !created) return E_FAIL;
    ref_ptr<IKPcmStream> sound;
    sound.ResetCom(created);
    created->Release();
    // A file that fails to open uses up no handle, and the caller's handle stays kNoHandle.
    const HRESULT opened = sound->Open(name, nullptr);
    if (FAILED(opened)) return opened;
    ref_ptr<PlayingInfo> info(ptr_holder<PlayingInfo>(new PlayingInfo));
    info->sound = sound;
    info->loop = loop;
    info->volume = m_defaultVolume;
    Start(info, handle);
    return S_OK;
}

HRESULT KLibSeMng::Play(std::int32_t id, bool loop, std::uint32_t* handle) {
    if (handle) *handle = kNoHandle;
    const auto found = m_sounds.find(id);
    if (found == m_sounds.end()) return E_FAIL;
    SoundEntry& entry = found->second;
    // A looping effect streams its file under a handle of its own.
    if (loop) return PlayFile(entry.name.c_str(), true, handle);
    // The same effect starts at most once per frame.
    if (entry.startedThisFrame) return S_OK;
    // Set after the loop branch, so loops are not limited to one per frame. A second one-shot in
    // the frame returns S_OK with kNoHandle.
    entry.startedThisFrame = true;

    auto voice = std::find_if(entry.voices.begin(), entry.voices.end(),
                              [](const ref_ptr<PlayingInfo>& candidate) { return !candidate->inUse; });
    if (voice == entry.voices.end()) {
        // Every voice busy: the one started first is taken over.
        voice = std::min_element(entry.voices.begin(), entry.voices.end(),
                                 [](const ref_ptr<PlayingInfo>& a, const ref_ptr<PlayingInfo>& b) {
                                     // With start frames 12, 9 and 15 the second voice is taken.
                                     return a->startFrame < b->startFrame;
                                 });
        // Must come before Start, which overwrites the voice's handle; otherwise the old handle
        // would stay listed and control the new sound.
        StopSound(**voice);
    }
    (*voice)->volume = m_defaultVolume;
    Start(*voice, handle);
    return S_OK;
}

HRESULT KLibSeMng::Stop(std::uint32_t handle) {
    if (PlayingInfo* info = Find(handle)) StopSound(*info);
    return S_OK;
}

bool KLibSeMng::IsPlaying(std::uint32_t handle) {
    PlayingInfo* info = Find(handle);
    return info && info->sound.IsValid() && info->sound->IsPlaying();
}

// Reaches the registered voices only: a loop started by this id is a streamed file and has to be
// stopped by its handle.
HRESULT KLibSeMng::StopId(std::int32_t id) {
    const auto found = m_sounds.find(id);
    if (found == m_sounds.end()) return E_FAIL;
    const std::vector<ref_ptr<PlayingInfo>> voices = found->second.voices;
    for (const ref_ptr<PlayingInfo>& voice : voices) StopSound(*voice);
    return S_OK;
}

bool KLibSeMng::IsPlayingId(std::int32_t id) {
    const auto found = m_sounds.find(id);
    if (found == m_sounds.end()) return false;
    return std::any_of(found->second.voices.begin(), found->second.voices.end(),
                       [](const ref_ptr<PlayingInfo>& voice) {
                           return voice->sound.IsValid() && voice->sound->IsPlaying();
                       });
}

HRESULT KLibSeMng::StopAll() {
    // Smallest handle first, until none is left.
    while (!m_handles.empty()) {
        // This reference keeps the info alive while StopSound erases the map's own. The loop ends
        // because each key equals its info's handle, so every pass removes one entry.
        const ref_ptr<PlayingInfo> info = m_handles.begin()->second;
        StopSound(*info);
    }
    return S_OK;
}

HRESULT KLibSeMng::Enable(bool enable) {
    // Affects later starts only; sounds already playing go on.
    m_enabled = enable;
    return S_OK;
}

HRESULT KLibSeMng::SetVolume(std::int32_t attenuation) {
    if (attenuation == m_volume) return S_OK;
    m_volume = attenuation;
    // Idle voices are not listed here; they pick up the new value in Start.
    for (const auto& [handle, info] : m_handles) {
        if (info->sound.IsValid()) info->sound->SetVolume(KLibCombineVolume(info->volume, m_volume));
    }
    return S_OK;
}

HRESULT KLibSeMng::SetDefaultVolume(std::int32_t attenuation) {
    m_defaultVolume = attenuation;
    return S_OK;
}

HRESULT KLibSeMng::SetHandleVolume(std::uint32_t handle, std::int32_t attenuation) {
    PlayingInfo* info = Find(handle);
    if (!info) return S_OK;
    // Kept in the info so that a later SetVolume can combine it again; Play puts a registered
    // voice back to the default.
    info->volume = attenuation;
    if (info->sound.IsValid()) info->sound->SetVolume(KLibCombineVolume(m_volume, attenuation));
    return S_OK;
}

std::int32_t KLibSeMng::GetHandleVolume(std::uint32_t handle) {
    PlayingInfo* info = Find(handle);
    // Asks the sound itself, which was given the combined level, so the result can differ from the
    // attenuation passed to SetHandleVolume.
    return info && info->sound.IsValid() ? info->sound->GetVolume() : 0;
}

HRESULT KLibSeMng::SetHandlePan(std::uint32_t handle, std::int32_t pan) {
    PlayingInfo* info = Find(handle);
    // Unlike the volume, the pan is not stored in the info, so a silent voice forgets it and
    // reports 0.
    if (info && info->sound.IsValid()) info->sound->SetPan(pan);
    return S_OK;
}

std::int32_t KLibSeMng::GetHandlePan(std::uint32_t handle) {
    PlayingInfo* info = Find(handle);
    return info && info->sound.IsValid() ? info->sound->GetPan() : 0;
}
