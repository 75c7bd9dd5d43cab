/*
 * Sums the playing voices into a 32-bit interleaved stereo buffer and saturates the total to 16
 * bits. Sound leaves either through the SDL callback, which runs on SDL's audio thread, or through
 * a direct call to Mix. One mutex guards the voice list, the voices' plain fields and the sum,
 * while status and play cursor are published through atomics. Start must come before any mixing,
 * because it sets the clock base that CatchUpIfRemoved uses to move voices on once the device is
 * gone.
 */
#include "platform/sound/sound_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/system/clock.h"
#include "platform/window/sdl_setup.h"
#include "platform/sound/sound_output.h"

namespace platform {
namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
// 1 / 2^32: turns the low half of a 32.32 position into a weight, so 0x80000000 becomes 0.5.
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// Starts SDL's audio part once per process; it is never shut down (as the
// rest of SDL, it may still be used while static objects go).
bool StartSdlAudio() {
    // A failed start is remembered as well: later calls return false without trying again.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        StartSdl();
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return started;
}

// Rounds to nearest, halves away from zero.
std::int32_t RoundToInt(float value) {
    // The cast truncates towards zero, so the half is added with the value's sign: 2.5 gives 3 and
    // -2.5 gives -3.
    return static_cast<std::int32_t>(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

std::int16_t Saturate(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, -32768, 32767));
}

// One frame of a voice as left and right values on the 16-bit scale.
template <int Bits, int Channels>
struct FrameReader {
    // The caller keeps frame below the voice's frame count; no bound is checked here.
    static void Read(const std::uint8_t* data, std::uint32_t frame, float& left, float& right) {
        constexpr std::uint32_t bytesPerFrame = Bits / 8 * Channels;
        const std::uint8_t* at = data + static_cast<std::size_t>(frame) * bytesPerFrame;
        left = Sample(at);
        right = Channels == 2 ? Sample(at + Bits / 8) : left;
    }
    static float Sample(const std::uint8_t* at) {
        if constexpr (Bits == 8) {
            // Unsigned 8-bit samples rest at 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
            // 32512.
            return static_cast<float>((static_cast<std::int32_t>(at[0]) - 128) * 256);
        } else {
            std::int16_t value;
            std::memcpy(&value, at, sizeof value);
            return static_cast<float>(value);
        }
    }
};

// Adds frames output frames of the voice to sum (interleaved stereo) and
// moves it on; stops a non-looping voice at its end.
template <int Bits, int Channels>
void MixVoice(SoundVoice& voice, std::int32_t* sum, std::uint32_t frames) {
    using Reader = FrameReader<Bits, Channels>;
    const std::uint8_t* data = voice.data.data();
    // Source frames per output frame in 32.32: 22050 Hz gives 0x80000000 (half a frame), 44100 Hz
    // exactly 1 << 32. The rate is widened first, since the shift would overflow 32 bits.
    const std::uint64_t step = (static_cast<std::uint64_t>(voice.Rate()) << 32) / kMixRate;
    const std::uint64_t end = static_cast<std::uint64_t>(voice.frames) << 32;
    const float gainLeft = voice.gainLeft;
    const float gainRight = voice.gainRight;
    // Worked on locally and published once after the loop, so the cursor moves by whole mix calls.
    std::uint64_t position = voice.position;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const auto frame = static_cast<std::uint32_t>(position >> 32);
        const auto fraction = static_cast<std::uint32_t>(position);
        float left;
        float right;
        Reader::Read(data, frame, left, right);
        // At 44100 Hz from a whole frame the fraction stays 0, so samples skip interpolation and
        // keep their exact value.
        if (fraction != 0) {
            // The next frame: the first again when looping, else this one held.
            std::uint32_t next = frame + 1;
            if (next >= voice.frames) next = voice.looping ? 0 : frame;
            float nextLeft;
            float nextRight;
            Reader::Read(data, next, nextLeft, nextRight);
            const float t = static_cast<float>(fraction) * kFractionScale;
            left += (nextLeft - left) * t;
            right += (nextRight - right) * t;
        }
        sum[2 * i] += RoundToInt(left * gainLeft);
        sum[2 * i + 1] += RoundToInt(right * gainRight);
        position += step;
        if (position >= end) {
            // Clearing status drops the looping bit too. The rest of this call adds nothing for
            // the voice, and position 0 makes the next Play start from the beginning.
            if (!voice.looping) {
                voice.status.store(0, std::memory_order_release);
                position = 0;
                break;
            }
            // The remainder keeps the overshoot, so a loop does not drift: with 100 frames and a
            // step of 2, position 99 goes to 101 and wraps to 1. It also copes with a step longer
            // than the buffer.
            position %= end;
        }
    }
    voice.position = position;
    voice.playCursor.store(static_cast<std::uint32_t>(position >> 32) * voice.format.nBlockAlign,
                           std::memory_order_release);
}

// Picks the sample layout once per call, leaving the inner loop free of format tests. Anything but
// 8 bits is read as 16, which relies on IsPlayableFormat having vetted the format.
void MixAnyVoice(SoundVoice& voice, std::int32_t* sum, std::uint32_t frames) {
    const bool stereo = voice.format.nChannels == 2;
    if (voice.format.wBitsPerSample == 8)
        stereo ? MixVoice<8, 2>(voice, sum, frames) : MixVoice<8, 1>(voice, sum, frames);
    else
        stereo ? MixVoice<16, 2>(voice, sum, frames) : MixVoice<16, 1>(voice, sum, frames);
}

}  // namespace

float AttenuationGain(LONG hundredthsOfDecibel) {
    // The formula alone would still give 0.00001 at -10000, so the floor is made true silence.
    if (hundredthsOfDecibel <= DSBVOLUME_MIN) return 0.0f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(hundredthsOfDecibel) / 2000.0));
}

// A trailing partial frame is dropped: 1003 bytes of 4-byte frames give 250 frames and 1000 bytes.
// nBlockAlign must not be zero. data is sized from the member, not the parameter of the same name.
SoundVoice::SoundVoice(DWORD flags, DWORD bytes, const WAVEFORMATEX& format)
    : flags(flags),
      format(format),
      frames(bytes / format.nBlockAlign),
      bytes(bytes / format.nBlockAlign * format.nBlockAlign),
      data(this->bytes, 0) {}

// Call with the mixer's lock held, as position is not atomic. Any fraction of a frame is
// discarded.
void SoundVoice::MoveTo(std::uint32_t frame) {
    position = static_cast<std::uint64_t>(frame) << 32;
    playCursor.store(frame * format.nBlockAlign, std::memory_order_release);
}

// Pan only attenuates the far side: volume 0 and pan 1000 give left 0.316 and right 1. Call with
// the mixer's lock held.
void SoundVoice::UpdateGains() {
    const float gain = AttenuationGain(volume);
    gainLeft = pan > 0 ? gain * AttenuationGain(-pan) : gain;
    gainRight = pan < 0 ? gain * AttenuationGain(pan) : gain;
}

SoundMixer::SoundMixer(Output output) : m_output(output) {}

SoundMixer::~SoundMixer() { Close(); }

bool SoundMixer::Start() {
    // Set before the device opens, because from then on the audio thread writes it.
    m_lastMixNs = PerformanceCounter();
    if (m_output == Output::Manual) return true;
    if (!StartSdlAudio()) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kMixRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(kMixChannels);
    wanted.samples = static_cast<Uint16>(kMixPeriodFrames);
    wanted.callback = &SoundMixer::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    m_sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_sdlDevice == 0) return false;
    // SDL opens devices paused, so m_sdlDevice is already assigned when the first callback reads
    // it.
    SDL_PauseAudioDevice(m_sdlDevice, 0);
    return true;
}

void SoundMixer::Close() {
    // Set first so that IsRemoved does not take the closing device for an unplugged one. Do not
    // call Close with the mixer's lock held: SDL waits for a running callback, which may itself be
    // waiting for that lock.
    m_closed.store(true, std::memory_order_release);
    if (m_sdlDevice == 0) return;
    SDL_CloseAudioDevice(m_sdlDevice);
    m_sdlDevice = 0;
}

// The pointer is not owned; the voice must be removed before it is destroyed.
void SoundMixer::Add(SoundVoice* voice) {
    std::lock_guard lock(m_mutex);
    m_voices.push_back(voice);
}

// Waits for a mix in progress, so the voice may be freed once this returns.
void SoundMixer::Remove(SoundVoice* voice) {
    std::lock_guard lock(m_mutex);
    std::erase(m_voices, voice);
}

void SoundMixer::Mix(std::int16_t* out, std::uint32_t frames) {
    std::lock_guard lock(m_mutex);
    MixLocked(out, frames);
    m_lastMixNs = PerformanceCounter();
}

void SoundMixer::MixLocked(std::int16_t* out, std::uint32_t frames) {
    // Saturating after all voices are added lets peaks cancel: 30000 + 30000 - 30000 ends at
    // 30000, not 2767. A relaxed status load is enough below, since status is written under the
    // lock held here.
    m_sum.assign(static_cast<std::size_t>(frames) * kMixChannels, 0);
    for (SoundVoice* voice : m_voices)
        if (voice->status.load(std::memory_order_relaxed) & DSBSTATUS_PLAYING)
            MixAnyVoice(*voice, m_sum.data(), frames);
    if (!out) return;
    for (std::size_t i = 0; i < m_sum.size(); ++i) out[i] = Saturate(m_sum[i]);
}

bool SoundMixer::IsRemoved() {
    if (IsClosed()) return false;
    if (m_removedForTesting.load(std::memory_order_acquire)) return true;
    // An opened device reports paused or playing, so stopped means it was lost.
    return m_sdlDevice != 0 && SDL_GetAudioDeviceStatus(m_sdlDevice) == SDL_AUDIO_STOPPED;
}

void SoundMixer::MarkRemovedForTesting() { m_removedForTesting.store(true, std::memory_order_release); }

void SoundMixer::CatchUpIfRemoved() {
    if (!IsRemoved()) return;
    std::lock_guard lock(m_mutex);
    const std::int64_t elapsed = PerformanceCounter() - m_lastMixNs;
    // 100 ms of elapsed time is 4410 frames, mixed below as 2048, 2048 and 314 to keep m_sum at
    // one period's size.
    const std::int64_t frames = elapsed * kMixRate / kNanosecondsPerSecond;
    for (std::int64_t left = frames; left > 0; left -= kMixPeriodFrames)
        MixLocked(nullptr, static_cast<std::uint32_t>(std::min<std::int64_t>(left, kMixPeriodFrames)));
    // Whole frames only: the remainder counts towards the next catch-up.
    m_lastMixNs += frames * kNanosecondsPerSecond / kMixRate;
}

void SoundMixer::Callback(void* userdata, std::uint8_t* stream, int length) {
    auto* mixer = static_cast<SoundMixer*>(userdata);
    const auto bytes = static_cast<std::size_t>(length);
    // An unplugged device is silent; CatchUpIfRemoved moves the voices.
    if (mixer->IsRemoved()) {
        std::memset(stream, 0, bytes);
        return;
    }
    const auto frames = static_cast<std::uint32_t>(bytes / (kMixChannels * sizeof(std::int16_t)));
    std::vector<std::int16_t>& out = mixer->m_callbackOut;
    // Kept between callbacks, so it allocates only when a larger request arrives.
    out.resize(static_cast<std::size_t>(frames) * kMixChannels);
    mixer->Mix(out.data(), frames);
    std::memcpy(stream, out.data(), out.size() * sizeof(std::int16_t));
}

}  // namespace platform
