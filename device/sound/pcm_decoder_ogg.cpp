/*
 * Decodes Ogg Vorbis into 16-bit PCM, pulling the compressed bytes from an IKStream through
 * callbacks given to libvorbisfile. OpenStream has to succeed first: it fixes the decoded format,
 * makes an adapter when that format is not playable as it is, and works out the playable end. Read
 * then goes straight to ReadDecoded, or through ReadAdapted, which decodes into a scratch buffer
 * and converts from there. Seeking, looping and the end check share m_position and m_endFrame,
 * both counted in sample frames, so every successful seek in the library must be matched in
 * m_position.
 */
#include "device/sound/pcm_decoder_ogg.h"

// The library's own stdio callbacks are not wanted (nor their warnings).
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "data/stream.h"
#include "data/stream_mng.h"
#include "kernel/log_file.h"
#include "kernel/startup_tables.h"

namespace {

constexpr int kMaxChannels = 8;
constexpr long kMinRate = 100;
constexpr long kMaxRate = 200000;
constexpr int kLittleEndian = 0;
constexpr int kSixteenBits = 2;
constexpr int kSigned = 1;
// Decoded frames mixed down per pass.
constexpr std::int32_t kAdaptFrames = 4096;

// The four callbacks over an IKStream (the data source). Seeks outside the
// stream are refused; closing is the decoder's business.
std::size_t ReadCallback(void* destination, std::size_t size, std::size_t count, void* source) {
    // The size is a divisor below, so zero has to leave here.
    if (size == 0 || count == 0) return 0;
    // The product is formed in 64 bits and capped, so the narrowing to 32 bits cannot wrap.
    const std::uint64_t wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(size) * count, 0x7FFFFFFF);
    const std::uint32_t read = static_cast<IKStream*>(source)->Read(destination, static_cast<std::uint32_t>(wanted));
    // As with fread, the result counts whole items, not bytes.
    return read / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int origin) {
    auto* stream = static_cast<IKStream*>(source);
    const std::int64_t size = stream->GetSize();
    std::int64_t target = 0;
    switch (origin) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<std::int64_t>(stream->Tell()) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return -1;
    }
    // A target equal to the size is allowed, because the library seeks to the very end to learn
    // the stream's length.
    if (target < 0 || target > size) return -1;
    stream->Seek(static_cast<std::uint32_t>(target));
    return 0;
}

int CloseCallback(void*) { return 0; }

long TellCallback(void* source) { return static_cast<long>(static_cast<IKStream*>(source)->Tell()); }

const ov_callbacks kCallbacks{&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};

}  // namespace

KLibPcmDecorderOgg::KLibPcmDecorderOgg() = default;

KLibPcmDecorderOgg::~KLibPcmDecorderOgg() { Close(); }

HRESULT KLibPcmDecorderOgg::Open(const char* name) {
    ref_ptr<IKStream> stream = OpenStreamByPath(name ? name : "");
    if (!stream.IsValid()) return E_FAIL;
    return OpenStream(stream.Get());
}

HRESULT KLibPcmDecorderOgg::OpenStream(IKStream* stream) {
    Close();
    if (!stream) return E_FAIL;
    m_stream.ResetCom(stream);
    m_file = std::make_unique<OggVorbis_File>();
    // Zeroed so that the structure holds no stray pointers before the library fills it in.
    std::memset(m_file.get(), 0, sizeof(OggVorbis_File));
    if (ov_open_callbacks(m_stream.Get(), m_file.get(), nullptr, 0, kCallbacks) != 0) {
        // A failed open leaves nothing to clear.
        m_file.reset();
        Close();
        return E_FAIL;
    }
    // From here on Close must call ov_clear; the flag keeps it from doing so on a structure that
    // never opened.
    m_open = true;
    // The first link describes the sound.
    const vorbis_info* info = ov_info(m_file.get(), 0);
    // At least one channel also keeps the frame size above zero, which ReadDecoded and ReadAdapted
    // divide by.
    if (!info || info->channels < 1 || info->channels > kMaxChannels || info->rate < kMinRate ||
        info->rate > kMaxRate) {
        Close();
        return E_FAIL;
    }
    platform::WAVEFORMATEX decoded{};
    decoded.wFormatTag = platform::WAVE_FORMAT_PCM;
    decoded.nChannels = static_cast<WORD>(info->channels);
    decoded.nSamplesPerSec = static_cast<DWORD>(info->rate);
    decoded.wBitsPerSample = 16;
    // Two bytes per sample: six channels give a 12-byte frame, and at 48000 Hz 576000 bytes per
    // second.
    decoded.nBlockAlign = static_cast<WORD>(info->channels * 2);
    decoded.nAvgBytesPerSec = decoded.nBlockAlign * decoded.nSamplesPerSec;
    m_decodedFrameBytes = decoded.nBlockAlign;
    m_outputFormat = decoded;
    if (!PcmFormatAdapter::IsPlayable(decoded)) {
        PcmFormatAdapter::Source source;
        source.format = decoded;
        // Vorbis orders its channels differently from WAVE (the centre is second in a 5.1 stream),
        // so the adapter must be told.
        source.order = PcmFormatAdapter::ChannelOrder::Vorbis;
        m_adapter = PcmFormatAdapter::Make(source);
        if (!m_adapter) {
            Close();
            return E_FAIL;
        }
        m_outputFormat = m_adapter->Output();
        // Sized for one full pass of ReadAdapted: with six channels, 4096 x 12 = 49152 bytes.
        m_decodedScratch.resize(static_cast<std::size_t>(kAdaptFrames) * static_cast<std::size_t>(m_decodedFrameBytes));
    }
    m_endFrame = PlayableFrames();
    // The library leaves a chained file at its last link once opened: the
    // sound starts at its first frame.
    if (ov_streams(m_file.get()) > 1 && ov_pcm_seek(m_file.get(), 0) != 0) {
        Close();
        return E_FAIL;
    }
    return S_OK;
}

// Adds up the links from the first until one differs in format. Links of 1000, 500 and 800 frames
// whose third has another rate give 1500.
std::uint64_t KLibPcmDecorderOgg::PlayableFrames() {
    const vorbis_info* first = ov_info(m_file.get(), 0);
    const long links = ov_streams(m_file.get());
    std::uint64_t frames = 0;
    for (long link = 0; link < links; ++link) {
        const vorbis_info* info = ov_info(m_file.get(), link);
        if (link > 0 && (!info || info->channels != first->channels || info->rate != first->rate)) {
            // Decoded as the first link's format, it would play at the
            // wrong speed or with its channels mixed up.
            DeviceLog().Printf("×連結されたOggの%ld番目の形式(%dch %ldHz)が最初と異なるため、そこで終わります",
                               link + 1, info ? info->channels : 0, info ? info->rate : 0L);
            break;
        }
        const ogg_int64_t total = ov_pcm_total(m_file.get(), link);
        if (total > 0) frames += static_cast<std::uint64_t>(total);
    }
    return frames;
}

// The library's state is cleared before the stream is let go, as its callbacks point into that
// stream. The loop settings are left alone, so a loop set before OpenStream survives the Close
// made there.
HRESULT KLibPcmDecorderOgg::Close() {
    if (m_open) ov_clear(m_file.get());
    m_open = false;
    m_file.reset();
    m_stream.Reset();
    m_outputFormat = {};
    m_decodedFrameBytes = 0;
    m_adapter.reset();
    m_decodedScratch.clear();
    m_endFrame = 0;
    m_position = 0;
    return S_OK;
}

HRESULT KLibPcmDecorderOgg::SetLoop(bool loop) { return SetLoopEx(loop, 0); }

HRESULT KLibPcmDecorderOgg::SetLoopEx(bool loop, std::uint32_t loopStart) {
    m_loop = loop;
    m_loopStart = loopStart;
    return S_OK;
}

std::uint32_t KLibPcmDecorderOgg::GetLength() {
    if (!m_open) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(m_endFrame, 0xFFFFFFFF));
}

HRESULT KLibPcmDecorderOgg::Seek(std::uint32_t position) {
    if (!m_open) return S_OK;
    const std::uint64_t total = GetLength();
    std::uint64_t target = position;
    if (target > total) {
        // With a total of 1000 frames and a loop start of 200, position 2100 becomes 200 + 1900 %
        // 800 = 500. The branch before it keeps the divisor above zero.
        if (!m_loop)
            target = total;
        else if (total <= m_loopStart)
            target = m_loopStart;  // an empty loop section: its start
        else
            target = m_loopStart + (target - m_loopStart) % (total - m_loopStart);
    }
    // A failed seek leaves m_position as it was.
    if (ov_pcm_seek(m_file.get(), static_cast<ogg_int64_t>(target)) == 0) m_position = target;
    return S_OK;
}

std::int32_t KLibPcmDecorderOgg::Read(void* buffer, std::int32_t size) {
    if (!m_open || !buffer || size <= 0) return 0;
    if (m_adapter) return ReadAdapted(static_cast<std::uint8_t*>(buffer), size);
    return static_cast<std::int32_t>(ReadDecoded(static_cast<char*>(buffer), size));
}

// Loops because ov_read may return fewer bytes than asked for. A result below the wanted size
// means that the sound ended or decoding failed.
long KLibPcmDecorderOgg::ReadDecoded(char* bytes, std::int32_t size) {
    const std::int32_t frameBytes = m_decodedFrameBytes;
    // Whole frames only: the library hands out nothing smaller.
    const std::int32_t wanted = size / frameBytes * frameBytes;
    std::int32_t delivered = 0;
    bool rewound = false;
    int holes = 0;
    while (delivered < wanted) {
        // Nothing past the playable links.
        const std::uint64_t left = m_position < m_endFrame ? m_endFrame - m_position : 0;
        long read = 0;
        if (left > 0) {
            // Capped by the frames left: with 4-byte frames and 100 left, at most 400 bytes are
            // asked for, so decoding never runs into a link of another format.
            const std::int32_t asked = static_cast<std::int32_t>(std::min<std::uint64_t>(
                static_cast<std::uint64_t>(wanted - delivered), left * static_cast<std::uint64_t>(frameBytes)));
            int section = 0;
            read = ov_read(m_file.get(), bytes + delivered, asked, kLittleEndian, kSixteenBits, kSigned, &section);
        }
        // The 33rd hole in a row falls through to the error check below, which ends the read with
        // what was delivered so far.
        if (read == OV_HOLE && ++holes <= kMaxHolesInARow) continue;
        if (read < 0) break;
        holes = 0;
        if (read == 0) {
            // The end: stop, or go on from the loop start, unless the loop
            // section itself gave nothing.
            if (!m_loop || rewound || ov_pcm_seek(m_file.get(), m_loopStart) != 0) break;
            m_position = m_loopStart;
            rewound = true;
            continue;
        }
        rewound = false;
        delivered += static_cast<std::int32_t>(read);
        m_position += static_cast<std::uint64_t>(read) / static_cast<std::uint64_t>(frameBytes);
    }
    return delivered;
}

// Counts in output frames, since decoded and output frames differ in size. A request for 40000
// bytes at 4 bytes per frame is 10000 frames, done in passes of 4096, 4096 and 1808.
std::int32_t KLibPcmDecorderOgg::ReadAdapted(std::uint8_t* buffer, std::int32_t size) {
    const std::int32_t outputFrame = m_adapter->OutputFrameBytes();
    const std::int32_t wanted = size / outputFrame;
    std::int32_t done = 0;
    while (done < wanted) {
        const std::int32_t frames = std::min(wanted - done, kAdaptFrames);
        const long read = ReadDecoded(reinterpret_cast<char*>(m_decodedScratch.data()), frames * m_decodedFrameBytes);
        const auto got = static_cast<std::int32_t>(read / m_decodedFrameBytes);
        m_adapter->Convert(m_decodedScratch.data(), static_cast<std::uint32_t>(got),
                           buffer + static_cast<std::ptrdiff_t>(done) * outputFrame);
        done += got;
        // ReadDecoded has already retried and looped, so a short pass means there is nothing more
        // to fetch.
        if (got < frames) break;
    }
    return done * outputFrame;
}

std::uint32_t KLibPcmDecorderOgg::GetBufferSize(std::uint32_t seconds) {
    // Measured in the output format, after any mixing down: 10 seconds of 16-bit stereo at 44100
    // Hz take 1764000 bytes. Before an open the format is zeroed and the result is 0.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(
        static_cast<std::uint64_t>(m_outputFormat.nBlockAlign) * m_outputFormat.nSamplesPerSec * seconds,
        0xFFFFFFFF));
}
