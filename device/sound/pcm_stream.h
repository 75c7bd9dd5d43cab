// The streamed sound: a decoder fills a ring buffer of four seconds a piece
// at a time while the ring plays in a loop. The feeding is done by a
// KLibPcmStreamJob under the sound device's private job tree, stepped by the
// main window's timer messages (every 50 ms). On top of plain playback: a
// fade-in when it starts, a fade-out when it is asked to stop, looping to a
// loop start, seeking by sample frame, and a status with the playing time
// and the sample levels at the play position.
//
// Each step applies the fade to the volume and, once at least 10240 bytes
// have been played since the last service, silences what was played, tops
// the ring up (at most a quarter of it per service, at most nine tenths of it
// ahead of the play cursor, nothing below 1024 bytes) and ends a sound that
// does not loop once the play cursor has passed its last decoded byte.
//
// The played and written counts are 64-bit, so the playing time and the fill
// stay right however long a piece loops. A ring that cannot be written ends
// the stream. Times come from the platform's millisecond tick.
#pragma once

#include <cstdint>

#include "device/direct_sound.h"
#include "device/pcm_decoder.h"
#include "device/sound.h"
#include "kernel/ref_ptr.h"
#include "platform/sound/sound_types.h"

class KLibPcmDevice;
class KLibPcmStreamJob;

class KLibPcmStream final : public KLibCounted<IKPcmStream> {
public:
    static constexpr std::uint32_t kRingSeconds = 4;
    // A larger ring is refused as one that cannot be made.
    static constexpr std::uint32_t kMaxRingBytes = 16u << 20;
    // Bytes the play cursor must pass before a service does anything.
    static constexpr std::uint32_t kServiceBytes = 10240;
    // A top-up smaller than this waits.
    static constexpr std::uint32_t kMinFillBytes = 1024;
    // Sample frames the status levels look at.
    static constexpr std::uint32_t kLevelFrames = 100;

    enum FadeState : std::int32_t { kFadingIn = 0, kSteady = 1, kFadingOut = 2 };

    // Lists itself on the device.
    explicit KLibPcmStream(KLibPcmDevice* device);
    ~KLibPcmStream() override;

    // PlayEx(loop, -1).
    HRESULT Play(bool loop) override;
    // Asks for the fade-out: the sound fades over the fade-out time and
    // ends; IsPlaying stays true until it has. 0.
    HRESULT Stop() override;
    // Applied by the next step. 0.
    HRESULT SetVolume(std::int32_t volume) override;
    HRESULT SetFrequency(std::uint32_t frequency) override;
    HRESULT SetPan(std::int32_t pan) override;
    std::int32_t GetVolume() override { return m_volume; }
    bool IsPlaying() override { return m_playing; }
    std::uint32_t GetFrequency() override;
    std::int32_t GetPan() override { return m_pan; }
    // 1 for a null record or without a decoder; else 0 with the parts the
    // flags ask for (levels only while the ring exists).
    HRESULT GetStatus(KLibPcmStatus* status) override;
    // Ends and closes what played before, then opens the source.
    HRESULT OpenStream(IKStream* source, IKPcmDecoder* decoder) override;
    HRESULT Open(const char* name, IKPcmDecoder* decoder) override;
    // While open, moves the decoder; decoding goes on from there. 0.
    HRESULT Seek(std::uint32_t position) override;
    // Starts feeding from where the decoder stands (a stream still being fed
    // is ended first). E_FAIL when not open or without the device's tree.
    HRESULT PlayEx(bool loop, std::int32_t loopStart) override;
    // Ends at once, without fade, and closes: the stream must be opened
    // again before it plays. 0.
    HRESULT StopEx() override;
    HRESULT SetFadeTimes(std::uint32_t fadeInMs, std::uint32_t fadeOutMs) override;
    HRESULT SetFadeIn(std::uint32_t ms) override;
    HRESULT SetFadeOut(std::uint32_t ms) override;
    // The decoder's length in sample frames; 0 without one.
    std::uint32_t GetLength() override;

    // The feeding job's three steps: makes the ring and starts it; one
    // service (false once the stream has ended); stops and lets go of the
    // ring (true).
    void Begin();
    bool Step();
    bool End();

    std::uint32_t GetWritePosition() const { return m_writeOffset; }
    FadeState GetFadeState() const { return m_fadeState; }
    // Moves both counts on by the same amount, as a long run would have.
    void AdvanceCountsForTesting(std::uint64_t bytes);

private:
    bool CreateRing();
    // Fills the first half of the ring from offset 0.
    bool Prime(std::uint32_t now);
    // Applies this step's fade; false once the fade-out has run its time.
    bool ApplyFade(std::uint32_t now);
    void ApplyVolume(std::int32_t volume);
    // false when the sound has ended or the ring cannot be written.
    bool Refill(std::uint32_t now);
    bool Fill(std::uint32_t bytes);
    bool Silence(std::uint32_t offset, std::uint32_t length);
    std::uint64_t Ahead() const { return m_written > m_played ? m_written - m_played : 0; }
    // Ends the stream the current job feeds and lets the job go.
    void EndFedJob();

    ref_ptr<IKPcmDecoder> m_decoder;
    bool m_stopRequested = false;
    FadeState m_fadeState = kFadingIn;
    std::uint32_t m_fadeStart = 0;
    bool m_open = false;
    bool m_loop = true;
    std::int32_t m_volume = 0;
    std::uint32_t m_fadeIn = 0;
    std::uint32_t m_fadeOut = 0;
    bool m_playing = false;
    std::int32_t m_pan = 0;
    platform::WAVEFORMATEX m_format{};
    std::uint64_t m_written = 0;
    std::uint64_t m_played = 0;
    std::uint32_t m_lastCursor = 0;
    std::uint32_t m_ringSeconds = kRingSeconds;
    std::uint32_t m_carry = 0;
    std::uint32_t m_writeOffset = 0;
    std::uint32_t m_ringSize = 0;
    ref_ptr<KLibPcmStreamJob> m_job;
    ref_ptr<KLibPcmDevice> m_device;
    ref_ptr<IDirectSoundBuffer> m_ring;
    bool m_serviced = false;
    std::uint32_t m_lastServiceTime = 0;
};
