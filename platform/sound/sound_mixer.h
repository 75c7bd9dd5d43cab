// Inside the sound output: the voices (secondary buffers' samples and
// playing state) and the mixer that sums them into the output. Used by
// platform/sound/sound_output.cpp only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound/sound_types.h"

namespace platform {

// One secondary buffer as the mixer sees it. Fields marked "lock" are read
// and written only under the mixer's lock; the published ones are written
// under it and read anywhere.
struct SoundVoice {
    SoundVoice(DWORD flags, DWORD bytes, const WAVEFORMATEX& format);

    // Fixed at creation.
    const DWORD flags;
    const WAVEFORMATEX format;
    const std::uint32_t frames;
    const std::uint32_t bytes;

    // lock
    std::vector<std::uint8_t> data;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;  // 0: the format's rate
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    bool looping = false;
    std::uint64_t position = 0;  // source frames, 32.32 fixed point

    // published
    std::atomic<DWORD> status{0};
    std::atomic<std::uint32_t> playCursor{0};

    DWORD Rate() const { return frequency ? frequency : format.nSamplesPerSec; }
    // Sets the position (frames) and the published cursor.
    void MoveTo(std::uint32_t frame);
    // Recomputes the channel gains from volume and pan.
    void UpdateGains();
};

// Amplitude of an attenuation in hundredths of a decibel: 10^(v / 2000),
// exactly 0 at -10000 and below.
float AttenuationGain(LONG hundredthsOfDecibel);

class SoundMixer {
public:
    enum class Output { Sdl, Manual };

    explicit SoundMixer(Output output);
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;
    ~SoundMixer();

    // Opens SDL's device and starts it; false when there is none. The
    // manual output needs nothing.
    bool Start();
    // Closes the output (SDL's device: no callback runs after this
    // returns); the voices stay but are no longer mixed by anything.
    void Close();
    bool IsClosed() const { return m_closed.load(std::memory_order_acquire); }

    std::mutex& Lock() { return m_mutex; }
    void Add(SoundVoice* voice);
    void Remove(SoundVoice* voice);

    // Mixes frames output frames into out (interleaved stereo), or only
    // advances the voices when out is null.
    void Mix(std::int16_t* out, std::uint32_t frames);

    // An output that went away (unplugged, or told so by a test): the
    // voices move on with the clock, as if still heard. Any thread but the
    // audio thread.
    void CatchUpIfRemoved();
    void MarkRemovedForTesting();

private:
    static void Callback(void* mixer, std::uint8_t* stream, int length);
    void MixLocked(std::int16_t* out, std::uint32_t frames);
    bool IsRemoved();

    const Output m_output;
    std::uint32_t m_sdlDevice = 0;
    std::mutex m_mutex;
    std::vector<SoundVoice*> m_voices;
    std::vector<std::int32_t> m_sum;
    // The audio thread's own output staging.
    std::vector<std::int16_t> m_callbackOut;
    // Performance-counter time of the last mix, for catching up.
    std::int64_t m_lastMixNs = 0;
    std::atomic<bool> m_removedForTesting{false};
    std::atomic<bool> m_closed{false};
};

}  // namespace platform
