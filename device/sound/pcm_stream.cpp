/*
 * Plays a long sound through a looping ring buffer that is filled piece by piece. PlayEx hangs a
 * feeding job into the device's job tree; Begin then makes the ring and fills half of it, and each
 * Step sets the faded volume, clears what has been played and decodes more behind it. m_played and
 * m_written count bytes since the start and decide how much to decode and when a sound that does
 * not loop is over. Stop just asks for a fade-out, while StopEx ends at once and drops the
 * decoder, so the sound must be opened again.
 */
#include "device/sound/pcm_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/stream.h"
#include "device/sound/pcm_device.h"
#include "device/sound/pcm_levels.h"
#include "device/sound/pcm_stream_job.h"
#include "device/sound/sound_source.h"
#include "kernel/frame_activity.h"
#include "kernel/root_job.h"
#include "platform/system/clock.h"

namespace {

// The fade, in single precision (so -4000 at 0.6 of full volume): a
// straight line in hundredths of a decibel between the volume and 0.6 of its
// distance from -10000.
std::int32_t FadedVolume(std::int32_t volume, float factor) {
    // Factor 1 gives the volume back unchanged; -2000 at 0.6 becomes 8000 x 0.6 - 10000 = -5200.
    return static_cast<std::int32_t>(static_cast<float>(volume + 10000) * factor - 10000.0f);
}

}  // namespace

KLibPcmStream::KLibPcmStream(KLibPcmDevice* device) {
    m_device.ResetCom(device);
    if (m_device.IsValid()) m_device->AddSound(this);
}

KLibPcmStream::~KLibPcmStream() {
    // Ends the feeding first, since the job points back at this object and may still hang in the
    // tree.
    StopEx();
    if (m_device.IsValid()) m_device->RemoveSound(this);
}

HRESULT KLibPcmStream::Play(bool loop) { return PlayEx(loop, -1); }

HRESULT KLibPcmStream::Stop() {
    // The sound plays on until a Step sees the flag and the fade-out has run its time; PlayEx
    // clears the flag.
    m_stopRequested = true;
    return S_OK;
}

HRESULT KLibPcmStream::SetVolume(std::int32_t volume) {
    // Reaches the ring with the next Step, which combines it with the fade and the master volume.
    m_volume = volume;
    return S_OK;
}

HRESULT KLibPcmStream::SetFrequency(std::uint32_t frequency) {
    // Not remembered, unlike the pan: it acts on the present ring, and the next start makes a new
    // ring at the format's own rate.
    return m_ring.IsValid() ? m_ring->SetFrequency(frequency) : S_OK;
}

HRESULT KLibPcmStream::SetPan(std::int32_t pan) {
    m_pan = pan;
    if (m_ring.IsValid()) m_ring->SetPan(pan);
    return S_OK;
}

std::uint32_t KLibPcmStream::GetFrequency() {
    DWORD frequency = 0;
    if (!m_ring.IsValid() || FAILED(m_ring->GetFrequency(&frequency))) return 0;
    return frequency;
}

HRESULT KLibPcmStream::SetFadeTimes(std::uint32_t fadeInMs, std::uint32_t fadeOutMs) {
    m_fadeIn = fadeInMs;
    m_fadeOut = fadeOutMs;
    return S_OK;
}

HRESULT KLibPcmStream::SetFadeIn(std::uint32_t ms) {
    m_fadeIn = ms;
    return S_OK;
}

HRESULT KLibPcmStream::SetFadeOut(std::uint32_t ms) {
    m_fadeOut = ms;
    return S_OK;
}

std::uint32_t KLibPcmStream::GetLength() { return m_decoder.IsValid() ? m_decoder->GetLength() : 0; }

HRESULT KLibPcmStream::Seek(std::uint32_t position) {
    // Moves the decoder alone. What already lies in the ring is heard first, and the played count
    // behind the status position runs on.
    if (m_open && m_decoder.IsValid()) m_decoder->Seek(position);
    return S_OK;
}

// Opening and closing.

HRESULT KLibPcmStream::OpenStream(IKStream* source, IKPcmDecoder* decoder) {
    StopEx();
    // Cleared before anything can fail, so PlayEx refuses after an unsuccessful open.
    m_open = false;
    if (!source) return E_FAIL;
    if (decoder)
        m_decoder.ResetCom(decoder);
    else
        m_decoder = MakeDecoderFor(*source);
    if (!m_decoder.IsValid()) return E_FAIL;
    if (FAILED(m_decoder->OpenStream(source))) {
        m_decoder.Reset();
        return E_FAIL;
    }
    m_open = true;
    return S_OK;
}

HRESULT KLibPcmStream::Open(const char* name, IKPcmDecoder* decoder) {
    ref_ptr<IKStream> stream = OpenSoundFile(name);
    if (!stream.IsValid()) return E_FAIL;
    // The decoder keeps the stream.
    return OpenStream(stream.Get(), decoder);
}

HRESULT KLibPcmStream::StopEx() {
    // The job goes first because its steps use the decoder and the ring. m_open is left alone; the
    // missing decoder is what makes PlayEx refuse afterwards.
    EndFedJob();
    if (m_decoder.IsValid()) m_decoder->Close();
    m_decoder.Reset();
    m_ring.Reset();
    return S_OK;
}

void KLibPcmStream::EndFedJob() {
    if (!m_job.IsValid()) return;
    // Moved to a local so that m_job is empty at once while the job itself lives until it has been
    // detached.
    ref_ptr<KLibPcmStreamJob> job = std::move(m_job);
    // A job that still knows its stream is still feeding it, so the ring is stopped; the job must
    // then forget the stream so that it cannot call into it later.
    if (job->GetStream()) {
        End();
        job->ForgetStream();
    }
    if (job->HasParent()) job->Detach();
}

HRESULT KLibPcmStream::PlayEx(bool loop, std::int32_t loopStart) {
    if (!m_open || !m_decoder.IsValid()) return E_FAIL;
    // A stream still fed by an earlier start ends there first; the decoder
    // stays where it stands.
    EndFedJob();
    KLibRootJob* root = m_device.IsValid() ? m_device->GetJobRoot() : nullptr;
    // Without the device's tree nothing would ever feed (or end) the stream.
    if (!root) return E_FAIL;

    m_loop = loop;
    m_stopRequested = false;
    m_playing = true;
    // -1 stands for no loop start of its own; any other value goes to the decoder as the position
    // to loop from.
    if (loopStart == -1)
        m_decoder->SetLoop(loop);
    else
        m_decoder->SetLoopEx(loop, static_cast<std::uint32_t>(loopStart));
    m_fadeState = kFadingIn;
    m_job = ref_ptr<KLibPcmStreamJob>::New(this);
    m_job->KeepAlive();
    // The tree takes the job at its next frame, which begins the stream.
    root->AddChild(m_job.Get(), 0);
    return S_OK;
}

// The feeding job's steps.

void KLibPcmStream::Begin() {
    m_played = 0;
    m_lastCursor = 0;
    m_ringSize = 0;
    m_fadeState = kFadingIn;
    if (!CreateRing()) {
        // The first step ends the stream.
        m_open = false;
        return;
    }
    // Taken before the first decoding, so the time that takes already counts towards the fade-in.
    const std::uint32_t now = platform::TickMilliseconds();
    // The ring is filled before it plays, so the play cursor meets decoded data from the first
    // byte.
    if (!Prime(now)) {
        End();
        return;
    }
    m_fadeStart = now;
    // Silent until the first step sets the volume.
    m_ring->SetVolume(platform::DSBVOLUME_MIN);
    m_ring->SetPan(m_pan);
    m_ring->Play(platform::DSBPLAY_LOOPING);
    m_playing = true;
    // Run at once, so the silence set above does not last until the job's next turn.
    Step();
}

bool KLibPcmStream::CreateRing() {
    m_carry = 0;
    m_writeOffset = 0;
    m_ring.Reset();
    const platform::WAVEFORMATEX* format = m_decoder.IsValid() ? m_decoder->GetFormat() : nullptr;
    if (!format) return false;
    m_format = *format;
    // At least 1, since a decoder's block align of 0 would divide by zero below. With 4 bytes a
    // frame, a wish for 10003 bytes makes a ring of 10000.
    const std::uint32_t blockAlign = std::max<std::uint32_t>(m_format.nBlockAlign, 1);
    // Whole sample frames only, so fills never split one at the wrap.
    const std::uint32_t bytes = m_decoder->GetBufferSize(m_ringSeconds) / blockAlign * blockAlign;
    if (bytes == 0 || bytes > kMaxRingBytes) return false;
    m_ringSize = bytes;
    platform::DSBUFFERDESC description{20,
                                       platform::DSBCAPS_STATIC | platform::DSBCAPS_CTRLFREQUENCY |
                                           platform::DSBCAPS_CTRLVOLUME | platform::DSBCAPS_CTRLPAN |
                                           platform::DSBCAPS_LOCSOFTWARE | platform::DSBCAPS_GLOBALFOCUS,
                                       bytes, 0, &m_format};
    IDirectSoundBuffer* created = nullptr;
    // The device is not tested here: PlayEx starts no job without one.
    if (FAILED(m_device->CreateSoundBuffer(&description, &created)) || !created) return false;
    m_ring.ResetCom(created);
    created->Release();
    // Prime fills just half, so the other half must not hold leftover bytes when the cursor gets
    // there.
    if (!Silence(0, m_ringSize)) {
        m_ring.Reset();
        return false;
    }
    return true;
}

bool KLibPcmStream::Prime(std::uint32_t now) {
    m_ring->SetCurrentPosition(0);
    m_carry = 0;
    // Offsets and counts go back to 0 together and before Fill, which sizes its work by how far
    // the data is ahead of the cursor.
    m_writeOffset = 0;
    m_lastCursor = 0;
    m_written = 0;
    m_played = 0;
    const bool filled = Fill(m_ringSize / 2);
    // From now on GetStatus may add the time since the last service to the position.
    m_serviced = true;
    m_lastServiceTime = now;
    return filled;
}

// Returns false once the stream has ended. A failure in the ring ends it the same way as the end
// of the sound or of the fade-out.
bool KLibPcmStream::Step() {
    if (!m_playing) return false;
    if (!m_open) {
        End();
        return false;
    }
    const std::uint32_t now = platform::TickMilliseconds();
    if (!ApplyFade(now) || !Refill(now)) {
        End();
        return false;
    }
    // Seen after this step's volume is set, so the first lowered volume comes with the next step.
    // The flag stays set; testing the state keeps later steps from starting the fade time again.
    // Refilling goes on meanwhile.
    if (m_stopRequested && m_fadeState != kFadingOut) {
        m_fadeStart = now;
        m_fadeState = kFadingOut;
    }
    // A fade moves the volume at each service, which rides the frames: they
    // keep the service's pace while it lasts, not the longer quiet wait's.
    if (m_fadeState != kSteady) frame_activity::NoteDueIn(KLibPcmDevice::kTimerIntervalMs);
    // No yield after the step: the mixer runs on the audio thread, which the
    // system schedules by itself; a yield here only hands the main thread's
    // turn to other programs and costs a system call every service.
    return true;
}

bool KLibPcmStream::End() {
    // A second call finds no ring and changes nothing.
    if (m_ring.IsValid()) {
        m_ring->Stop();
        m_ring.Reset();
    }
    // The decoder stays, standing where reading stopped.
    m_playing = false;
    return true;
}

bool KLibPcmStream::ApplyFade(std::uint32_t now) {
    // Unsigned, so the difference stays right when the tick count wraps around.
    const std::uint32_t since = now - m_fadeStart;
    switch (m_fadeState) {
        case kFadingIn: {
            // Halfway through a 1000 ms fade-in the factor is 0.8, which turns volume 0 into
            // -2000. A time of 0 takes the first branch and never divides.
            const float factor =
                since >= m_fadeIn ? 1.0f : 0.6f + 0.4f * (static_cast<float>(since) / static_cast<float>(m_fadeIn));
            ApplyVolume(FadedVolume(m_volume, factor));
            if (since > m_fadeIn) m_fadeState = kSteady;
            return true;
        }
        case kSteady:
            ApplyVolume(m_volume);
            return true;
        case kFadingOut: {
            const float factor =
                since >= m_fadeOut ? 0.6f : 1.0f - 0.4f * (static_cast<float>(since) / static_cast<float>(m_fadeOut));
            ApplyVolume(FadedVolume(m_volume, factor));
            // False ends the stream in Step. With 1000 ms the step at 1000 still plays at 0.6 and
            // one at 1001 ends it, so the sound stops from that level and not from silence.
            return since <= m_fadeOut;
        }
    }
    return true;
}

void KLibPcmStream::ApplyVolume(std::int32_t volume) {
    if (!m_ring.IsValid()) return;
    // Read at each service, so a changed master volume is followed without a call to this sound.
    const std::int32_t master = m_device.IsValid() ? m_device->GetMasterVolume() : 0;
    m_ring->SetVolume(KLibCombineVolume(volume, master));
}

bool KLibPcmStream::Refill(std::uint32_t now) {
    DWORD cursor = 0;
    // Without a readable position this service is skipped and the stream goes on.
    if (!m_ring.IsValid() || FAILED(m_ring->GetCurrentPosition(&cursor, nullptr))) return true;
    if (cursor == m_lastCursor) return true;
    // The second form covers a wrap: in a ring of 1000 bytes, from 900 to 100 is 1000 - 900 + 100
    // = 200. A full lap between two services would not be seen, so they must come less than one
    // ring's playing time apart.
    const std::uint32_t moved = cursor > m_lastCursor ? cursor - m_lastCursor : m_ringSize - m_lastCursor + cursor;
    // Smaller moves wait for a later step.
    if (moved < kServiceBytes) return true;

    // What the play cursor meets again after the decoded data has run out
    // is silence.
    const bool silenced = cursor > m_lastCursor
                              ? Silence(m_lastCursor, cursor - m_lastCursor)
                              : Silence(m_lastCursor, m_ringSize - m_lastCursor) && Silence(0, cursor);
    if (!silenced) return false;
    // Counted before Ahead is asked, so the budget below includes the room just played free.
    // m_lastCursor moves only here, which lets skipped small moves add up.
    m_played += moved;
    m_serviced = true;
    m_lastServiceTime = now;
    m_lastCursor = cursor;

    const std::uint64_t ahead = Ahead();
    const std::uint64_t ring = m_ringSize;
    const std::uint64_t mostAhead = ring * 9 / 10;
    // Aims at nine tenths of the ring but decodes at most a quarter in one service. In a ring of
    // 100000 bytes, 80000 ahead asks for 10000, and 50000 ahead asks for 25000 rather than 40000.
    std::uint64_t bytes = mostAhead > ahead ? mostAhead - ahead : 0;
    bytes = std::min(bytes, ring / 4);
    const std::uint64_t room = ring - ring / 10;
    bytes = std::min(bytes, room > ahead ? room - ahead : 0);
    if (bytes > kMinFillBytes && !Fill(static_cast<std::uint32_t>(bytes))) return false;
    // The play cursor has passed the last decoded byte.
    return m_loop || m_written >= m_played;
}

bool KLibPcmStream::Fill(std::uint32_t bytes) {
    const std::uint64_t ahead = Ahead();
    const std::uint64_t mostAhead = static_cast<std::uint64_t>(m_ringSize) * 9 / 10;
    // What an earlier fill owes counts within the limit: never more than
    // nine tenths of the ring ahead of the play cursor.
    const std::uint64_t allowed = mostAhead > ahead ? mostAhead - ahead : 0;
    std::uint64_t n = std::min<std::uint64_t>(std::uint64_t{bytes} + m_carry, allowed);
    const std::uint32_t blockAlign = std::max<std::uint32_t>(m_format.nBlockAlign, 1);
    // Whole sample frames are written and the odd bytes are owed to the next fill: 1003 bytes at 4
    // a frame write 1000 and carry 3.
    m_carry = static_cast<std::uint32_t>(n % blockAlign);
    n -= m_carry;
    if (n == 0) return true;
    if (!m_ring.IsValid() || !m_decoder.IsValid()) return false;
    // In a ring of 10000, 1500 bytes at offset 9000 become 1000 now and a carry of 500. That is
    // why the lock below asks for one region only.
    if (m_writeOffset + n > m_ringSize) {
        // A fill never wraps; the next one goes on at offset 0.
        m_carry = static_cast<std::uint32_t>(m_writeOffset + n - m_ringSize);
        n = m_ringSize - m_writeOffset;
    }

    void* region = nullptr;
    DWORD regionBytes = 0;
    if (FAILED(m_ring->Lock(m_writeOffset, static_cast<DWORD>(n), &region, &regionBytes, nullptr, nullptr, 0)) ||
        !region)
        return false;
    const std::int32_t asked = static_cast<std::int32_t>(std::min<DWORD>(regionBytes, 0x7FFFFFFF));
    // Keeps a negative or too large answer from the decoder within the locked region.
    const std::uint32_t delivered =
        static_cast<std::uint32_t>(std::clamp(m_decoder->Read(region, asked), std::int32_t{0}, asked));
    // With nothing delivered the region is left alone: Refill or CreateRing has already cleared
    // it.
    if (delivered > 0 && delivered < regionBytes)
        std::memset(static_cast<std::uint8_t*>(region) + delivered, 0, regionBytes - delivered);
    if (FAILED(m_ring->Unlock(region, regionBytes, nullptr, 0))) return false;
    // Moves by the delivered bytes, not the cleared ones, so later data joins directly onto the
    // last decoded byte.
    m_writeOffset = (m_writeOffset + delivered) % m_ringSize;
    if (delivered < n) m_carry = static_cast<std::uint32_t>(n - delivered);
    // The cleared rest is not counted; that is how Refill notices that the cursor has passed the
    // end of the sound.
    m_written += delivered;
    return true;
}

bool KLibPcmStream::Silence(std::uint32_t offset, std::uint32_t length) {
    // A cursor that wrapped exactly to offset 0 asks for no bytes, which must not count as a
    // failure. A stretch across the ring's end has to be split by the caller, as Refill does.
    if (length == 0) return true;
    void* region = nullptr;
    DWORD regionBytes = 0;
    if (FAILED(m_ring->Lock(offset, length, &region, &regionBytes, nullptr, nullptr, 0)) || !region) return false;
    std::memset(region, 0, regionBytes);
    return SUCCEEDED(m_ring->Unlock(region, regionBytes, nullptr, 0));
}

// The status.

HRESULT KLibPcmStream::GetStatus(KLibPcmStatus* status) {
    if (!status || !m_decoder.IsValid()) return S_FALSE;
    const platform::WAVEFORMATEX* format = m_decoder->GetFormat();
    if (!format) return S_FALSE;
    const std::uint32_t channels = format->nChannels;
    if (status->flags & KLibPcmStatus::kChannels)
        status->channels = static_cast<std::uint16_t>(std::min<std::uint32_t>(channels, KLibPcmStatus::kMaxChannels));

    const std::uint32_t width = format->wBitsPerSample / 8;
    const std::uint32_t levelFlags = KLibPcmStatus::kCurrent | KLibPcmStatus::kAverage | KLibPcmStatus::kPeak;
    DWORD cursor = 0;
    if ((status->flags & levelFlags) && m_ring.IsValid() && width >= 1 && width <= 4 && channels > 0 &&
        SUCCEEDED(m_ring->GetCurrentPosition(&cursor, nullptr))) {
        const std::uint64_t wanted = static_cast<std::uint64_t>(width) * channels * kLevelFrames;
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        // Near the end of the ring the lock returns a second region from its start. Both are
        // joined in a copy, so the levels see one run of frames and the ring is unlocked before
        // the measuring.
        if (wanted <= m_ringSize && SUCCEEDED(m_ring->Lock(cursor, static_cast<DWORD>(wanted), &first, &firstBytes,
                                                            &second, &secondBytes, 0))) {
            std::vector<std::uint8_t> copied(static_cast<const std::uint8_t*>(first),
                                             static_cast<const std::uint8_t*>(first) + firstBytes);
            if (second)
                copied.insert(copied.end(), static_cast<const std::uint8_t*>(second),
                              static_cast<const std::uint8_t*>(second) + secondBytes);
            m_ring->Unlock(first, firstBytes, second, secondBytes);
            FillPcmLevels(*status, copied.data(), copied.size(), width, channels);
        }
    }

    if (status->flags & KLibPcmStatus::kPosition) {
        const std::uint32_t perSecond = format->nAvgBytesPerSec;
        // At 176400 bytes a second, 88200 played bytes are 500 ms. The count starts at 0 with each
        // start, so this is playing time and not the place in the source.
        std::int64_t position =
            perSecond ? static_cast<std::int64_t>(static_cast<double>(m_played) * 1000.0 / perSecond) : 0;
        // The playing time goes on smoothly between services.
        if (m_serviced) position += platform::TickMilliseconds() - m_lastServiceTime;
        status->position = static_cast<std::int32_t>(static_cast<std::uint32_t>(position));
    }
    return S_OK;
}

void KLibPcmStream::AdvanceCountsForTesting(std::uint64_t bytes) {
    // Both counts move by the same amount, so the end test in Refill comes out as before.
    m_played += bytes;
    m_written += bytes;
}
