// Sound output: a software mixer over SDL's default playback device, offered
// with the calls and results of the buffer model the engine was written
// against (a device object, one primary buffer, secondary buffers with play
// and write cursors, attenuation in hundredths of a decibel, pan, frequency).
//
// The output is always 44100 Hz, signed 16-bit, stereo; SDL converts when the
// hardware wants something else. The mixer runs on SDL's audio thread, every
// other call on the main thread. Cursors and the playing state are read
// without waiting for a mix in progress; Lock hands out a copy of the range
// taken under the mixer's lock, and Unlock copies the written bytes back.
//
// Mixing, per secondary buffer that plays (hundredths of a decibel v, pan p):
//   gain = 10^(v / 2000), exactly 0 at -10000;
//   p > 0 multiplies the left channel by 10^(-p / 2000), p < 0 the right by
//   10^(p / 2000) (0 at +-10000);
//   8-bit samples become (s - 128) * 256; a mono buffer feeds both channels;
//   a buffer whose rate (format or frequency) is not 44100 Hz is resampled by
//   linear interpolation, stepping rate / 44100 source frames per output
//   frame (32.32 fixed point), across the wrap when it loops;
//   each channel's value * gain is rounded to nearest, voices are summed in
//   32 bits and the sum saturated to 16 bits.
// So one 44100 Hz 16-bit stereo voice at volume 0 and pan 0 passes bit for
// bit. A non-looping buffer stops at its end (playing cleared, cursor back
// to 0); a looping one wraps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/sound_types.h"
#include "platform/window/window_messages.h"

namespace platform {

inline constexpr std::uint32_t kMixRate = 44100;
inline constexpr std::uint32_t kMixChannels = 2;
// Output frames per mixing period (one audio callback): about 46 ms, which a
// click's sound effect does not show, while the audio thread wakes about 22
// times a second instead of 43 (its wakes were a quarter of the program's
// cost on a page waiting for a click).
inline constexpr std::uint32_t kMixPeriodFrames = 2048;

class SoundMixer;
struct SoundVoice;

// A buffer of the device. The primary buffer only takes and reports its
// format; a secondary buffer holds samples and plays into the mix.
class SoundBuffer {
public:
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;
    ~SoundBuffer();

    bool IsPrimary() const { return !m_voice; }

    // Primary: stores the format (the output stays 44100 Hz 16-bit stereo).
    HRESULT SetFormat(const WAVEFORMATEX* format);
    // With format null, *written gets the size the format needs; otherwise
    // up to allocated bytes of the format are copied and *written gets their
    // count.
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD allocated, DWORD* written);
    HRESULT GetCaps(DSBCAPS* caps);

    // Plays from the current position; DSBPLAY_LOOPING wraps at the end.
    HRESULT Play(DWORD flags);
    // Stops and keeps the position.
    HRESULT Stop();
    HRESULT GetStatus(DWORD* status);
    // Byte offsets, frame-aligned. The play cursor is where the mixer reads
    // next (it moves by whole mixing periods); the write cursor is one
    // mixing period ahead of it, wrapping.
    HRESULT SetCurrentPosition(DWORD offset);
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG* volume);
    HRESULT SetPan(LONG pan);
    HRESULT GetPan(LONG* pan);
    // 0 is the format's own rate.
    HRESULT SetFrequency(DWORD frequency);
    HRESULT GetFrequency(DWORD* frequency);
    // One region, or two when the range wraps past the end. Every pointer
    // handed out stays valid until its Unlock.
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags);
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes);

private:
    friend class SoundDevice;
    struct Locked;
    struct Extra;

    SoundBuffer(std::shared_ptr<SoundMixer> mixer, std::unique_ptr<SoundVoice> voice);

    std::shared_ptr<SoundMixer> m_mixer;
    // Null for the primary buffer.
    std::unique_ptr<SoundVoice> m_voice;
    WAVEFORMATEX m_primaryFormat{};
    std::unique_ptr<Extra> m_extra;
};

// The device object; the primary buffer exists with it.
class SoundDevice {
public:
    // Opens SDL's default playback device (its audio part starts with the
    // first device); null when there is no output.
    static std::shared_ptr<SoundDevice> Open();

    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;
    // Closes the output; buffers still held go silent.
    ~SoundDevice();

    // Always succeeds: there is nothing to share the output with.
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    // The primary buffer for DSBCAPS_PRIMARYBUFFER (size 0, no format),
    // else a new secondary buffer; DSERR_INVALIDPARAM or DSERR_BADFORMAT
    // for a description it refuses.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, std::shared_ptr<SoundBuffer>* out);

    // The manual output only: mixes exactly frames frames into out
    // (interleaved stereo), advancing every cursor.
    void MixForTesting(std::int16_t* out, std::uint32_t frames);

private:
    explicit SoundDevice(std::shared_ptr<SoundMixer> mixer);

    std::shared_ptr<SoundMixer> m_mixer;
    std::shared_ptr<SoundBuffer> m_primary;
};

// Where devices opened from now on send their output: SDL's device, a manual
// output that mixes only when a test asks, or none (Open then fails).
enum class SoundOutputForTesting { Sdl, Manual, Unavailable };
void SetSoundOutputForTesting(SoundOutputForTesting output);

// Mixes exactly frames frames on the newest device still open on the manual
// output; interleaved stereo samples, empty when there is none.
std::vector<std::int16_t> MixManualSoundOutputForTesting(std::uint32_t frames);

// Makes the newest manual device behave as an SDL device that was unplugged:
// no more output, but every cursor keeps moving with the performance
// counter (platform/system/clock.h) whenever the buffers are looked at.
void RemoveManualSoundOutputForTesting();

}  // namespace platform
