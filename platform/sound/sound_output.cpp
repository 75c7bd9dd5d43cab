/*
 * Implements the sound device and its buffers on top of SoundMixer: calls check their arguments,
 * then change a voice under the mixer's lock or read its published state. SoundDevice::Open starts
 * a mixer, and a secondary buffer registers its voice there when built and removes it when
 * destroyed. Device and buffers share the mixer, so a buffer may outlive its device and merely
 * falls silent. Samples enter through Lock, which hands out a copy, and reach the voice at Unlock.
 * The testing functions select the output for later Open calls and drive the newest manual mixer.
 */
#include "platform/sound/sound_output.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/sound/sound_mixer.h"

namespace platform {
namespace {

// Read once by each Open; devices already open keep their output.
std::atomic<SoundOutputForTesting> g_output{SoundOutputForTesting::Sdl};

// The newest device opened on the manual output, for the tests' mixing.
std::mutex g_manualMutex;
// Weak, so that this record does not keep a mixer alive after its device and buffers are gone.
std::weak_ptr<SoundMixer> g_newestManual;

bool IsPlayableFormat(const WAVEFORMATEX& format) {
    const DWORD channels = format.nChannels;
    const DWORD bits = format.wBitsPerSample;
    // Block align must match bits and channels (16-bit stereo: 2 * 16 / 8 = 4), because the mixer
    // steps through samples by bits and channels while sizes and cursors use nBlockAlign.
    return format.wFormatTag == WAVE_FORMAT_PCM && (channels == 1 || channels == 2) && (bits == 8 || bits == 16) &&
           format.nBlockAlign == channels * bits / 8 && format.nSamplesPerSec >= DSBFREQUENCY_MIN &&
           format.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Bytes one mixing period takes from a voice playing at rate.
std::uint32_t PeriodBytes(const SoundVoice& voice, DWORD rate) {
    // Rounded up to whole frames: at 8000 Hz a period takes 371.5 source frames, counted as 372.
    const std::uint64_t frames = (static_cast<std::uint64_t>(kMixPeriodFrames) * rate + kMixRate - 1) / kMixRate;
    // The lead is kept within the buffer: 16-bit mono at 44100 Hz needs 4096 bytes, which in a
    // 1000-byte buffer leaves 96. voice.bytes must not be zero.
    return static_cast<std::uint32_t>(frames * voice.format.nBlockAlign % voice.bytes);
}

// What the primary buffer reports until SetFormat replaces it: 4 bytes a frame, 176400 bytes a
// second.
WAVEFORMATEX DefaultPrimaryFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kMixChannels;
    format.nSamplesPerSec = kMixRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kMixChannels * 2;
    format.nAvgBytesPerSec = kMixRate * format.nBlockAlign;
    return format;
}

}  // namespace

// A locked range: the copy handed out and where it goes back.
struct SoundBuffer::Locked {
    DWORD offset;
    DWORD firstBytes;
    DWORD secondBytes;
    // Holds both regions back to back: firstBytes for the voice at offset, then secondBytes for
    // the voice's start.
    std::unique_ptr<std::uint8_t[]> copy;
};

// What a secondary buffer keeps beside its voice: how far the write cursor
// leads (read without the mixer's lock) and the ranges locked.
struct SoundBuffer::Extra {
    std::atomic<std::uint32_t> periodBytes{0};
    // Not shared with the mixer; Lock and Unlock use it outside the mixer's lock.
    std::vector<std::unique_ptr<Locked>> locks;
};

// A null voice makes the primary buffer, which is never added to the mixer.
SoundBuffer::SoundBuffer(std::shared_ptr<SoundMixer> mixer, std::unique_ptr<SoundVoice> voice)
    : m_mixer(std::move(mixer)), m_voice(std::move(voice)), m_extra(std::make_unique<Extra>()) {
    m_primaryFormat = DefaultPrimaryFormat();
    if (!m_voice) return;
    m_extra->periodBytes = PeriodBytes(*m_voice, m_voice->format.nSamplesPerSec);
    // Last, since the audio thread can see the voice from here on. Its status is 0, so it stays
    // silent until Play.
    m_mixer->Add(m_voice.get());
}

SoundBuffer::~SoundBuffer() {
    // The mixer holds a plain pointer to the voice, so it must let go before m_voice is destroyed.
    // This also works after the device has gone, as the buffer shares the mixer.
    if (m_voice) m_mixer->Remove(m_voice.get());
}

HRESULT SoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (m_voice) return DSERR_INVALIDCALL;
    if (!format) return DSERR_INVALIDPARAM;
    // Stored for GetFormat alone; the mix does not depend on it.
    m_primaryFormat = *format;
    return DS_OK;
}

HRESULT SoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD allocated, DWORD* written) {
    // No lock is needed: a voice's format is fixed at creation.
    const WAVEFORMATEX held = m_voice ? m_voice->format : m_primaryFormat;
    if (!format) {
        if (!written) return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    // A short destination gets a cut-off structure rather than an error: with 16 bytes allocated,
    // 16 are copied and reported.
    const DWORD copied = std::min<DWORD>(allocated, sizeof(WAVEFORMATEX));
    std::memcpy(format, &held, copied);
    if (written) *written = copied;
    return DS_OK;
}

HRESULT SoundBuffer::GetCaps(DSBCAPS* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    caps->dwFlags = m_voice ? m_voice->flags : DSBCAPS_PRIMARYBUFFER;
    // A secondary buffer reports its size after rounding down to whole frames, which may be less
    // than was asked for. The primary reports one mixing period, 2048 * 2 * 2 = 8192 bytes.
    caps->dwBufferBytes = m_voice ? m_voice->bytes : kMixPeriodFrames * kMixChannels * 2;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

// The position is left alone, so calling this on a playing buffer does not restart it. It only
// changes looping: without the flag, a looping buffer then ends at its next end.
HRESULT SoundBuffer::Play(DWORD flags) {
    if (!m_voice) return DSERR_INVALIDCALL;
    std::lock_guard lock(m_mixer->Lock());
    m_voice->looping = (flags & DSBPLAY_LOOPING) != 0;
    m_voice->status.store(DSBSTATUS_PLAYING | (m_voice->looping ? DSBSTATUS_LOOPING : 0), std::memory_order_release);
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    if (!m_voice) return DSERR_INVALIDCALL;
    // Waits for a mix in progress; once this returns, the voice is no longer mixed until the next
    // Play.
    std::lock_guard lock(m_mixer->Lock());
    m_voice->status.store(0, std::memory_order_release);
    return DS_OK;
}

HRESULT SoundBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    if (!m_voice) return DSERR_INVALIDCALL;
    // Comes first because on a removed output a voice may have reached its end by the clock. It
    // takes the mixer's lock itself, so it must not be called with that lock held.
    m_mixer->CatchUpIfRemoved();
    *status = m_voice->status.load(std::memory_order_acquire);
    return DS_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD offset) {
    if (!m_voice) return DSERR_INVALIDCALL;
    if (offset >= m_voice->bytes) return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_mixer->Lock());
    // Rounds down to a frame: offset 10 with 4-byte frames is frame 2, cursor 8. Playing state is
    // unchanged.
    m_voice->MoveTo(offset / m_voice->format.nBlockAlign);
    return DS_OK;
}

HRESULT SoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    if (!m_voice) return DSERR_INVALIDCALL;
    m_mixer->CatchUpIfRemoved();
    // Loaded once, so both results come from the same moment even if a mix finishes in between.
    const std::uint32_t cursor = m_voice->playCursor.load(std::memory_order_acquire);
    if (play) *play = cursor;
    if (write) {
        // Added in 64 bits, then wrapped: cursor 8000 plus 4096 in a 10000-byte buffer gives a
        // write cursor of 2096.
        const std::uint64_t ahead = static_cast<std::uint64_t>(cursor) + m_extra->periodBytes;
        *write = static_cast<DWORD>(ahead % m_voice->bytes);
    }
    return DS_OK;
}

HRESULT SoundBuffer::SetVolume(LONG volume) {
    if (!m_voice) return DSERR_INVALIDCALL;
    // Control rights come from the creation flags and are tested before the range, so a buffer
    // without them gets DSERR_CONTROLUNAVAIL even for a bad value.
    if (!(m_voice->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_mixer->Lock());
    m_voice->volume = volume;
    // Done under the same lock, so a mix never pairs an old left gain with a new right one.
    m_voice->UpdateGains();
    return DS_OK;
}

HRESULT SoundBuffer::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!m_voice) return DSERR_INVALIDCALL;
    if (!(m_voice->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    // volume is not atomic, so this may wait for a mix in progress. It returns the value as set,
    // not a gain.
    std::lock_guard lock(m_mixer->Lock());
    *volume = m_voice->volume;
    return DS_OK;
}

HRESULT SoundBuffer::SetPan(LONG pan) {
    if (!m_voice) return DSERR_INVALIDCALL;
    if (!(m_voice->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_mixer->Lock());
    m_voice->pan = pan;
    // Recomputes from volume and pan together, so a volume set earlier still applies.
    m_voice->UpdateGains();
    return DS_OK;
}

HRESULT SoundBuffer::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!m_voice) return DSERR_INVALIDCALL;
    if (!(m_voice->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_mixer->Lock());
    *pan = m_voice->pan;
    return DS_OK;
}

HRESULT SoundBuffer::SetFrequency(DWORD frequency) {
    if (!m_voice) return DSERR_INVALIDCALL;
    if (!(m_voice->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL lies outside the range test because it selects the format's own rate.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(m_mixer->Lock());
    m_voice->frequency = frequency;
    // Must follow the assignment above, since Rate() reads it. In a large 16-bit stereo buffer,
    // going from 44100 to 22050 Hz shrinks the lead from 8192 to 4096 bytes. The position does not
    // move.
    m_extra->periodBytes = PeriodBytes(*m_voice, m_voice->Rate());
    return DS_OK;
}

HRESULT SoundBuffer::GetFrequency(DWORD* frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!m_voice) return DSERR_INVALIDCALL;
    if (!(m_voice->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(m_mixer->Lock());
    *frequency = m_voice->Rate();
    return DS_OK;
}

// Copies the range out and lends the copy, so the voice goes on playing its old samples until
// Unlock. In a 1000-byte buffer, offset 900 with 300 bytes gives a first region of 100 and a
// second of 200 from the buffer's start.
HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                          DWORD* secondBytes, DWORD flags) {
    if (!m_voice) return DSERR_INVALIDCALL;
    if (!first || !firstBytes) return DSERR_INVALIDPARAM;
    const DWORD size = m_voice->bytes;
    // Replaces the length but not the offset: offset 900 of 1000 yields 100 bytes, then 900 from
    // the start.
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;

    auto locked = std::make_unique<Locked>();
    locked->offset = offset;
    locked->firstBytes = std::min(bytes, size - offset);
    // Without a second pointer the range stops at the buffer's end.
    locked->secondBytes = second ? bytes - locked->firstBytes : 0;
    locked->copy = std::make_unique<std::uint8_t[]>(locked->firstBytes + locked->secondBytes);
    {
        // The lock covers just the copying; the allocation above is done before it so the audio
        // thread is not held up.
        std::lock_guard lock(m_mixer->Lock());
        const std::uint8_t* data = m_voice->data.data();
        std::memcpy(locked->copy.get(), data + offset, locked->firstBytes);
        std::memcpy(locked->copy.get() + locked->firstBytes, data, locked->secondBytes);
    }
    *first = locked->copy.get();
    *firstBytes = locked->firstBytes;
    // Null tells the caller that the range did not wrap.
    if (second) *second = locked->secondBytes ? locked->copy.get() + locked->firstBytes : nullptr;
    if (secondBytes) *secondBytes = locked->secondBytes;
    // Moving the unique_ptr leaves the copy where it is, so the pointers handed out stay valid as
    // the list grows.
    m_extra->locks.push_back(std::move(locked));
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) {
    if (!m_voice) return DSERR_INVALIDCALL;
    auto& locks = m_extra->locks;
    // The first pointer identifies the lock, so the caller must pass back exactly what Lock
    // returned.
    const auto found = std::find_if(locks.begin(), locks.end(),
                                    [first](const std::unique_ptr<Locked>& held) { return held->copy.get() == first; });
    if (found == locks.end()) return DSERR_INVALIDPARAM;
    const Locked& locked = **found;
    // Fewer bytes than were locked are accepted, and only those are written back. A refusal leaves
    // the range locked, so Unlock can be called again.
    if (firstBytes > locked.firstBytes || secondBytes > locked.secondBytes ||
        (secondBytes && second != locked.copy.get() + locked.firstBytes))
        return DSERR_INVALIDPARAM;
    {
        // Under the lock a mix sees the range either before or after the update. Where two locked
        // ranges overlap, the later Unlock wins.
        std::lock_guard lock(m_mixer->Lock());
        std::uint8_t* data = m_voice->data.data();
        std::memcpy(data + locked.offset, locked.copy.get(), firstBytes);
        std::memcpy(data, locked.copy.get() + locked.firstBytes, secondBytes);
    }
    // Frees the copy and ends the caller's pointers. It has to come last, as locked refers to the
    // erased entry.
    locks.erase(found);
    return DS_OK;
}

SoundDevice::SoundDevice(std::shared_ptr<SoundMixer> mixer) : m_mixer(std::move(mixer)) {
    // The constructor is private, so make_shared cannot reach it; SoundDevice can, as a friend.
    m_primary.reset(new SoundBuffer(m_mixer, nullptr));
}

// Closed explicitly because buffers still held keep the mixer alive, and its own destructor might
// run much later. Cursors then stand still, since a closed mixer does not catch up.
SoundDevice::~SoundDevice() { m_mixer->Close(); }

std::shared_ptr<SoundDevice> SoundDevice::Open() {
    const SoundOutputForTesting output = g_output.load();
    if (output == SoundOutputForTesting::Unavailable) return nullptr;
    const bool manual = output == SoundOutputForTesting::Manual;
    auto mixer = std::make_shared<SoundMixer>(manual ? SoundMixer::Output::Manual : SoundMixer::Output::Sdl);
    if (!mixer->Start()) return nullptr;
    if (manual) {
        std::lock_guard lock(g_manualMutex);
        // Recorded after Start succeeded; a newer manual device replaces the older one.
        g_newestManual = mixer;
    }
    return std::shared_ptr<SoundDevice>(new SoundDevice(std::move(mixer)));
}

HRESULT SoundDevice::SetCooperativeLevel(HWND, DWORD) { return DS_OK; }

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* description, std::shared_ptr<SoundBuffer>* out) {
    if (!description || !out) return DSERR_INVALIDPARAM;
    if (description->dwSize != 20 && description->dwSize != 36) return DSERR_INVALIDPARAM;
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (description->dwBufferBytes != 0 || description->lpwfxFormat) return DSERR_INVALIDPARAM;
        *out = m_primary;
        return DS_OK;
    }
    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!format) return DSERR_INVALIDPARAM;
    if (description->dwBufferBytes < DSBSIZE_MIN || description->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    // Must pass before the voice is built: its constructor divides by nBlockAlign, and the mixer
    // handles just these layouts.
    if (!IsPlayableFormat(*format)) return DSERR_BADFORMAT;
    auto voice = std::make_unique<SoundVoice>(description->dwFlags, description->dwBufferBytes, *format);
    // Building the buffer also registers the voice with the mixer. On the error paths above, *out
    // is left untouched.
    out->reset(new SoundBuffer(m_mixer, std::move(voice)));
    return DS_OK;
}

void SoundDevice::MixForTesting(std::int16_t* out, std::uint32_t frames) { m_mixer->Mix(out, frames); }

void SetSoundOutputForTesting(SoundOutputForTesting output) { g_output.store(output); }

std::vector<std::int16_t> MixManualSoundOutputForTesting(std::uint32_t frames) {
    std::shared_ptr<SoundMixer> mixer;
    {
        std::lock_guard lock(g_manualMutex);
        // The shared pointer keeps the mixer alive during the mix, so g_manualMutex can be
        // released first.
        mixer = g_newestManual.lock();
    }
    // A buffer can keep a mixer alive after its device closed it, hence the second test.
    if (!mixer || mixer->IsClosed()) return {};
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * kMixChannels);
    mixer->Mix(out.data(), frames);
    return out;
}

void RemoveManualSoundOutputForTesting() {
    std::lock_guard lock(g_manualMutex);
    // Only sets a flag; voices move on at the next GetStatus or GetCurrentPosition. Without a
    // manual mixer this does nothing.
    if (auto mixer = g_newestManual.lock()) mixer->MarkRemovedForTesting();
}

}  // namespace platform
