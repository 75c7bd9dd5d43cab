// The sound device, the sounds it hands out and the two sound managers bound
// to it.
//
// Units: volumes are attenuations in hundredths of a decibel (0 full, -10000
// silent); pans run from -10000 (left) over 0 to 10000 (right); frequencies
// in Hz; sample positions in sample frames.
#pragma once

#include <cstdint>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

struct IKWindow;
struct IKStream;
struct IKPcmDecoder;
struct IDirectSoundBuffer;
class KLibRootJob;
namespace platform {
struct DSBUFFERDESC;
}

// Two attenuations combined (own and master, music and track, effect and
// manager): ((a + 10000) * (b + 10000)) / 10000 - 10000, truncated toward
// zero, as 32-bit integers (values far outside -10000...0 wrap as they would
// there, without overflowing here).
constexpr std::int32_t KLibCombineVolume(std::int32_t a, std::int32_t b) {
    const std::int64_t combined =
        (static_cast<std::int64_t>(a) + 10000) * (static_cast<std::int64_t>(b) + 10000) / 10000 - 10000;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(combined));
}

// What IKPcmBase::GetStatus reports; the caller sets the flags (and zeroes
// the rest first).
struct KLibPcmStatus {
    static constexpr std::uint32_t kPosition = 0x01;
    static constexpr std::uint32_t kChannels = 0x02;
    static constexpr std::uint32_t kCurrent = 0x04;
    static constexpr std::uint32_t kAverage = 0x08;
    static constexpr std::uint32_t kPeak = 0x10;
    static constexpr int kMaxChannels = 8;

    std::uint32_t flags;
    std::int32_t position;  // playing time in ms
    std::uint16_t channels;
    std::int32_t current[kMaxChannels];
    std::int32_t average10[kMaxChannels];
    std::int32_t average50[kMaxChannels];
    std::int32_t average100[kMaxChannels];
    std::int32_t peak10[kMaxChannels];
    std::int32_t peak50[kMaxChannels];
    std::int32_t peak100[kMaxChannels];
};

// What both kinds of sound offer. Status results: 0 success, E_FAIL, or the
// sound output's own result passed through.
struct IKPcmBase : IUnknown {
    virtual HRESULT Play(bool loop) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetVolume(std::int32_t volume) = 0;
    virtual HRESULT SetFrequency(std::uint32_t frequency) = 0;
    virtual HRESULT SetPan(std::int32_t pan) = 0;
    // The volume last set.
    virtual std::int32_t GetVolume() = 0;
    virtual bool IsPlaying() = 0;
    // 0 when it cannot be read.
    virtual std::uint32_t GetFrequency() = 0;
    // The pan last set.
    virtual std::int32_t GetPan() = 0;
    // 0 when filled, 1 when there is nothing to report.
    virtual HRESULT GetStatus(KLibPcmStatus* status) = 0;
    // Decoder null: chosen by the source's first bytes.
    virtual HRESULT OpenStream(IKStream* source, IKPcmDecoder* decoder) = 0;
    // Opens the file (or its .wav / .ogg twin), then OpenStream.
    virtual HRESULT Open(const char* name, IKPcmDecoder* decoder) = 0;
};

// A sound decoded whole into one buffer.
struct IKPcmMem : IKPcmBase {
    virtual HRESULT Close() = 0;
    virtual std::uint32_t GetSize() = 0;
    // A second sound with its own copy of the samples.
    virtual HRESULT Duplicate(IKPcmMem** out) = 0;
};

// A sound decoded piece by piece while it plays.
struct IKPcmStream : IKPcmBase {
    virtual HRESULT Seek(std::uint32_t position) = 0;
    // Loop start -1: the decoder's own.
    virtual HRESULT PlayEx(bool loop, std::int32_t loopStart) = 0;
    virtual HRESULT StopEx() = 0;
    virtual HRESULT SetFadeTimes(std::uint32_t fadeInMs, std::uint32_t fadeOutMs) = 0;
    virtual HRESULT SetFadeIn(std::uint32_t ms) = 0;
    virtual HRESULT SetFadeOut(std::uint32_t ms) = 0;
    virtual std::uint32_t GetLength() = 0;
};

struct IKPcmDevice : IUnknown {
    // Starts sound output for the window and the device's window timer;
    // without an audio output E_FAIL, and every sound is a silent one.
    virtual HRESULT Init(IKWindow* window) = 0;
    // Stops the listed sounds and lets go of the output, the timer, the
    // window hook and the private job tree. 0.
    virtual HRESULT Shutdown() = 0;
    // The primary buffer's format. 0.
    virtual HRESULT SetPrimaryFormat(std::int32_t bits, std::uint32_t rate, std::uint16_t channels) = 0;
    // The master attenuation, combined with every sound's own volume; a value
    // equal to the one held changes nothing. 0.
    virtual HRESULT SetMasterVolume(std::int32_t volume) = 0;
    virtual std::int32_t GetMasterVolume() = 0;
    // A new sound for the caller (one reference), a silent one without an
    // output.
    virtual HRESULT CreatePcmMem(IKPcmMem** out) = 0;
    virtual HRESULT CreatePcmStream(IKPcmStream** out) = 0;
    // A buffer of the output, always mixed in software: clears
    // DSBCAPS_STATIC and sets DSBCAPS_LOCSOFTWARE in the description.
    virtual HRESULT CreateSoundBuffer(platform::DSBUFFERDESC* description, IDirectSoundBuffer** out) = 0;
    // The private job tree the streamed sounds are fed in (borrowed), null
    // when there is none.
    virtual KLibRootJob* GetJobRoot() = 0;
    // The frame step is awake anyway: when the private tree's service is
    // near it runs now, and the device's timer is put off past the next
    // frame, which comes within `nextFrameWithinMs`, so the timer wakes the
    // program only when no frames come.
    virtual void ServeWithFrame(std::uint32_t nextFrameWithinMs) = 0;
};

// Background music: one current piece at a time, each a streamed sound, a
// new piece fading in while the pieces it replaced fade out (at most three
// entries: the current one and two fading). Fade times in ms, positions in
// sample frames; a loop start of -1 is the file's own loop point.
struct IKMusicMng : IUnknown {
    // Resets the manager, then keeps the device (null: nothing plays).
    virtual HRESULT SetDevice(IKPcmDevice* device) = 0;
    // Drops the device, the file table and every piece; volumes 0, enabled.
    virtual HRESULT Reset() = 0;
    // The bound device with a new reference; E_FAIL when none is bound.
    virtual HRESULT GetDevice(IKPcmDevice** out) = 0;
    // Names the file of a music id; a null name removes the id.
    virtual HRESULT Register(std::int32_t id, const char* name) = 0;
    // PlayFile with the id's file; an id not registered fades the music out.
    virtual HRESULT Play(std::int32_t id, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                         std::int32_t start, std::int32_t loopStart) = 0;
    // As PlayFile, from an open stream (the same object is the same piece).
    virtual HRESULT PlayStream(IKStream* source, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                               std::int32_t start, std::int32_t loopStart) = 0;
    // Fades the current piece out over fadeOutMs and starts the file; the
    // piece already playing (the name in any letter case) goes on untouched.
    // The start's result: negative when the file does not open.
    virtual HRESULT PlayFile(const char* name, bool loop, std::uint32_t fadeInMs, std::uint32_t fadeOutMs,
                             std::int32_t start, std::int32_t loopStart) = 0;
    // Fades the current piece out (at once for 0).
    virtual HRESULT Stop(std::uint32_t fadeOutMs) = 0;
    virtual bool IsPlaying() = 0;
    // Off fades the current piece out over 500 ms; on starts it again from
    // its start with a 500 ms fade-in, while it still exists.
    virtual HRESULT Enable(bool enable) = 0;
    // The music's attenuation in hundredths of a decibel, mixed with the
    // track's; a value equal to the one held changes nothing. 0.
    virtual HRESULT SetVolume(std::int32_t attenuation) = 0;
    virtual HRESULT SetTrackVolume(std::int32_t attenuation) = 0;
    virtual bool IsEnabled() = 0;
    virtual std::int32_t GetVolume() = 0;
    virtual std::int32_t GetTrackVolume() = 0;
    // Once per frame: drops every piece that has ended.
    virtual void Update() = 0;
    // The current piece's playing time in ms; 0 without one.
    virtual std::int32_t GetPosition() = 0;
    // The current piece's status; 1 for a null record, 0 otherwise (the
    // record untouched without a piece).
    virtual HRESULT GetStatus(KLibPcmStatus* status) = 0;
    // The current piece's length in sample frames; 0 without one.
    virtual std::uint32_t GetLength() = 0;
};

// Sound effects under handles: files streamed one by one, and registered
// sounds decoded once into memory with a fixed number of voices (the
// oldest taken over when all are busy). A handle of all bits set is none.
struct IKSeMng : IUnknown {
    static constexpr std::uint32_t kNoHandle = 0xFFFFFFFFu;

    // Resets the manager, then keeps the device.
    virtual HRESULT SetDevice(IKPcmDevice* device) = 0;
    // Handles from 0 again, volumes 0, enabled; forgets the playing sounds
    // without stopping them and drops the device; keeps the registered ones.
    virtual HRESULT Reset() = 0;
    // The bound device with a new reference; E_FAIL when none is bound.
    virtual HRESULT GetDevice(IKPcmDevice** out) = 0;
    // Loads the file into memory under the id with max(1, voices) voices.
    virtual HRESULT Register(std::int32_t id, const char* name, std::int32_t voices) = 0;
    // Once per frame, before the music manager's: drops the one-shot sounds
    // that have ended.
    virtual void Update() = 0;
    // Streams the file under a new handle (written to handle, which may be
    // null; kNoHandle first); the open's negative result when it does not open.
    virtual HRESULT PlayFile(const char* name, bool loop, std::uint32_t* handle) = 0;
    // Starts a voice of a registered id (at most once per frame; a looping
    // one streams the file instead); E_FAIL for an id not registered.
    virtual HRESULT Play(std::int32_t id, bool loop, std::uint32_t* handle) = 0;
    virtual HRESULT Stop(std::uint32_t handle) = 0;
    virtual bool IsPlaying(std::uint32_t handle) = 0;
    // E_FAIL for an id not registered.
    virtual HRESULT StopId(std::int32_t id) = 0;
    virtual bool IsPlayingId(std::int32_t id) = 0;
    virtual HRESULT StopAll() = 0;
    // Off: new sounds take handles but never sound; those playing go on.
    virtual HRESULT Enable(bool enable) = 0;
    // The effects' attenuation in hundredths of a decibel, applied to every
    // sound playing; a value equal to the one held changes nothing. 0.
    virtual HRESULT SetVolume(std::int32_t attenuation) = 0;
    // The own volume every newly started sound gets.
    virtual HRESULT SetDefaultVolume(std::int32_t attenuation) = 0;
    virtual bool IsEnabled() = 0;
    virtual std::int32_t GetVolume() = 0;
    virtual std::int32_t GetDefaultVolume() = 0;
    // A handle's own volume, mixed with the manager's.
    virtual HRESULT SetHandleVolume(std::uint32_t handle, std::int32_t attenuation) = 0;
    // The sound's volume; 0 for an unknown handle.
    virtual std::int32_t GetHandleVolume(std::uint32_t handle) = 0;
    virtual HRESULT SetHandlePan(std::uint32_t handle, std::int32_t pan) = 0;
    // The sound's pan; 0 for an unknown handle.
    virtual std::int32_t GetHandlePan(std::uint32_t handle) = 0;
};
