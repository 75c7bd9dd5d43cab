/*
 * Turns a wave stream into sample data the output can play, with optional looping. OpenStream
 * picks one of two sources: sample bytes passed straight through, or compressed blocks run through
 * an ACM converter into a ring buffer. Where the result is still not playable, an adapter converts
 * it once more, so m_decodedFormat describes the bytes before the adapter and m_outputFormat those
 * after it. Read follows the same path, pulling from m_wav and wrapping to the loop start at the
 * end of the data. An OpenStream must have succeeded before Read delivers anything.
 */
#include "device/sound/pcm_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "data/stream_mng.h"
#include "kernel/log_file.h"
#include "kernel/startup_tables.h"
#include "platform/sound/sound_codecs.h"

namespace {

constexpr std::uint32_t kMaxChannels = 8;
constexpr std::uint32_t kMinRate = 100;
constexpr std::uint32_t kMaxRate = 200000;
// Upper limit for ClampToU32, since sizes are computed in 64 bits but stored and returned in 32.
constexpr std::uint32_t kMaxU32 = 0xFFFFFFFF;
// The extensible format: PCM or float samples described by a sub-format
// and the channels' speaker mask.
constexpr WORD kWaveFormatExtensible = 0xFFFE;
// Two bytes of valid bits, four of speaker mask and sixteen of sub-format: 2 + 4 + 16 = 22.
constexpr std::size_t kExtensibleExtraBytes = 22;
// The sub-format's bytes after its leading tag word (the media-subtype base).
constexpr std::uint8_t kSubFormatBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Decoded frames converted for the output per pass.
constexpr std::uint32_t kAdaptFrames = 4096;

struct Extensible {
    WORD subFormat = 0;
    std::uint32_t channelMask = 0;
};

// The extensible format's sub-format tag and speaker mask; nullopt when the
// block is too short or the sub-format is not a plain tag.
std::optional<Extensible> ReadExtensible(std::span<const std::uint8_t> extra) {
    if (extra.size() < kExtensibleExtraBytes) return std::nullopt;
    // The sub-format starts at byte 6 with its tag word, so the fixed part begins at byte 8. Only
    // when that part matches can the word at 6 be read as an ordinary format tag.
    if (std::memcmp(extra.data() + 8, kSubFormatBase, sizeof kSubFormatBase) != 0) return std::nullopt;
    return Extensible{platform::ReadLe16(extra.data() + 6), platform::ReadLe32(extra.data() + 2)};
}

// Fields every later division relies on.
bool HasUsableFields(const platform::WAVEFORMATEX& format) {
    // The limits are inclusive. A zero block size must be kept out because block counts and
    // lengths are found by dividing by it.
    return format.nChannels >= 1 && format.nChannels <= kMaxChannels && format.nBlockAlign != 0 &&
           format.nSamplesPerSec >= kMinRate && format.nSamplesPerSec <= kMaxRate && format.nAvgBytesPerSec != 0;
}

bool IsUsablePcm(const platform::WAVEFORMATEX& format) {
    const std::uint32_t bits = format.wBitsPerSample;
    // The block must be exactly one frame without padding: 2 channels of 16 bits need 2 * 16 / 8 =
    // 4 bytes.
    return (bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           format.nBlockAlign == format.nChannels * bits / 8;
}

std::uint32_t ClampToU32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, kMaxU32));
}

// Rounds up: 600 bytes in blocks of 256 give (600 + 255) / 256 = 3, and 0 gives 0. The divisor
// must not be zero.
std::uint64_t CeilDiv(std::uint64_t value, std::uint64_t divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

KLibPcmDecorder::KLibPcmDecorder() = default;

KLibPcmDecorder::~KLibPcmDecorder() { Close(); }

HRESULT KLibPcmDecorder::Open(const char* name) {
    // The local reference keeps the stream alive during OpenStream. If the path does not open,
    // Close is never reached and a file opened earlier stays open.
    ref_ptr<IKStream> stream = OpenStreamByPath(name ? name : "");
    if (!stream.IsValid()) return E_FAIL;
    return OpenStream(stream.Get());
}

// Returns S_OK for samples read directly, 1 (also a success code) for a source that goes through
// the converter, and E_FAIL otherwise. The earlier file is closed in every case, even for a null
// stream.
HRESULT KLibPcmDecorder::OpenStream(IKStream* stream) {
    Close();
    if (!stream) return E_FAIL;
    m_wav.ResetCom(new KLibWavStream);
    // Only the format decides whether the file plays (a broken-off chunk
    // list still plays the data found).
    m_wav->Load(stream);
    if (!m_wav->HasFormat()) {
        Close();
        return E_FAIL;
    }
    m_sourceFormat = m_wav->GetFormatBlock();
    const platform::WAVEFORMATEX format = m_sourceFormat.Header();
    if (!HasUsableFields(format)) return RefuseFormat();
    std::optional<Extensible> extensible;
    // If the extra block cannot be read as a plain tag, the extensible tag itself stays in use and
    // the format goes to the converter below.
    if (format.wFormatTag == kWaveFormatExtensible) extensible = ReadExtensible(m_sourceFormat.Extra());
    const WORD tag = extensible ? extensible->subFormat : format.wFormatTag;
    const std::uint32_t mask = extensible ? extensible->channelMask : 0;
    // Float samples are taken directly only when the extensible format names them; a bare float
    // tag goes to the converter.
    if (tag == platform::WAVE_FORMAT_PCM || (extensible && tag == platform::WAVE_FORMAT_IEEE_FLOAT)) {
        // Float skips this check; whether it can be used is decided when the adapter is made in
        // SetUpOutput.
        if (tag == platform::WAVE_FORMAT_PCM && !IsUsablePcm(format)) return RefuseFormat();
        m_passThrough = true;
        m_decodedFormat = format;
        const auto kind = tag == platform::WAVE_FORMAT_PCM ? PcmFormatAdapter::SampleKind::Integer
                                                           : PcmFormatAdapter::SampleKind::Float;
        return SetUpOutput(kind, mask) ? S_OK : RefuseFormat();
    }
    m_passThrough = false;
    if (!OpenConverter()) return RefuseFormat();
    // SetUpOutput starts from m_decodedFormat, so the converter's chosen format has to be copied
    // there first.
    m_decodedFormat = m_outputFormat;
    return SetUpOutput(PcmFormatAdapter::SampleKind::Integer, 0) ? 1 : RefuseFormat();
}

// Needs m_decodedFormat to be set. Playable integer samples need no adapter and leave m_adapter
// null, which is how Read and GetBufferSize know there is no second conversion.
bool KLibPcmDecorder::SetUpOutput(PcmFormatAdapter::SampleKind kind, std::uint32_t channelMask) {
    m_adapter.reset();
    m_outputFormat = m_decodedFormat;
    if (kind == PcmFormatAdapter::SampleKind::Integer && PcmFormatAdapter::IsPlayable(m_decodedFormat)) return true;
    PcmFormatAdapter::Source source;
    source.format = m_decodedFormat;
    source.kind = kind;
    source.channelMask = channelMask;
    m_adapter = PcmFormatAdapter::Make(source);
    if (!m_adapter) return false;
    m_outputFormat = m_adapter->Output();
    // Room for one full pass of ReadAdapted: with a source frame of 6 bytes, 4096 * 6 = 24576
    // bytes.
    m_decodedScratch.resize(static_cast<std::size_t>(kAdaptFrames) * m_adapter->SourceFrameBytes());
    return true;
}

HRESULT KLibPcmDecorder::RefuseFormat() {
    // The header is copied and logged before Close, which clears m_sourceFormat.
    const platform::WAVEFORMATEX format = m_sourceFormat.Header();
    DeviceLog().Printf("×再生できない音声形式です(形式%04X %uch %ubit %uHz)",
                       static_cast<unsigned>(format.wFormatTag), static_cast<unsigned>(format.nChannels),
                       static_cast<unsigned>(format.wBitsPerSample), static_cast<unsigned>(format.nSamplesPerSec));
    Close();
    return E_FAIL;
}

bool KLibPcmDecorder::OpenConverter() {
    auto suggestAndOpen = [this](platform::HACMDRIVER driver) {
        // Cleared on each attempt, because a failed first driver may have filled in part of it.
        // Only the PCM tag is fixed; the converter suggests rate, channels and bits.
        m_outputFormat = {};
        m_outputFormat.wFormatTag = platform::WAVE_FORMAT_PCM;
        return platform::AcmFormatSuggest(driver, m_sourceFormat, &m_outputFormat, sizeof m_outputFormat,
                                          platform::ACM_FORMATSUGGESTF_WFORMATTAG) == platform::MMSYSERR_NOERROR &&
               platform::AcmStreamOpen(&m_acm, driver, m_sourceFormat, &m_outputFormat,
                                       platform::ACM_STREAMOPENF_NONREALTIME) == platform::MMSYSERR_NOERROR;
    };
    // The local driver first, when one was added at start-up (this engine
    // adds none), then the converter's own table.
    const KLibLocalACMHolder& local = GetStartupTables().localAcm;
    if (!(local.HasDriver() && suggestAndOpen(local.GetDriver())) && !suggestAndOpen(nullptr)) return false;

    // The first query finds how much source yields about one output chunk, the second how much
    // output that source can produce, so both blocks fit each other. If a step fails from here on,
    // m_acm is already open, and RefuseFormat closes it through Close.
    DWORD sourceBytes = 0;
    DWORD outputBytes = 0;
    if (platform::AcmStreamSize(m_acm, kOutputChunkBytes, &sourceBytes, platform::ACM_STREAMSIZEF_DESTINATION) !=
            platform::MMSYSERR_NOERROR ||
        platform::AcmStreamSize(m_acm, sourceBytes, &outputBytes, platform::ACM_STREAMSIZEF_SOURCE) !=
            platform::MMSYSERR_NOERROR)
        return false;
    m_sourceBlockSize = sourceBytes;
    m_outputBlockSize = outputBytes;
    // The non-throwing new lets a lack of memory end as a refused format.
    m_sourceBlock.reset(new (std::nothrow) std::uint8_t[sourceBytes]);
    m_outputBlock.reset(new (std::nothrow) std::uint8_t[outputBytes]);
    if (!m_sourceBlock || !m_outputBlock) return false;
    // A refill comes only when the ring is empty and adds at most one
    // chunk's output: the ring never holds more.
    m_ring.Attach(new KLibRingBuffer(static_cast<std::int32_t>(outputBytes)), true);
    m_header = {};
    m_header.cbStruct = sizeof(platform::ACMSTREAMHEADER);
    m_header.pbSrc = m_sourceBlock.get();
    m_header.cbSrcLength = m_sourceBlockSize;
    m_header.pbDst = m_outputBlock.get();
    m_header.cbDstLength = m_outputBlockSize;
    return true;
}

HRESULT KLibPcmDecorder::Close() {
    // The converter is closed before the blocks its header points to are freed. The null test and
    // reset allow repeated calls, which happen because OpenStream, RefuseFormat and the destructor
    // all come here.
    if (m_acm) {
        platform::AcmStreamClose(m_acm, 0);
        m_acm = nullptr;
    }
    if (m_wav.IsValid()) m_wav->Close();
    m_sourceFormat = {};
    m_sourceBlock.reset();
    m_sourceBlockSize = 0;
    m_outputBlock.reset();
    m_outputBlockSize = 0;
    m_ring.Reset();
    m_adapter.reset();
    m_decodedScratch.clear();
    m_decodedFormat = {};
    // The kept pass belongs to the closed file. m_loop and m_loopStart are left alone, so a loop
    // setting carries over to the next file.
    m_loopPass = {};
    return S_OK;
}

HRESULT KLibPcmDecorder::SetLoop(bool loop) {
    // The label is looked up now and not at the wrap, so SetLoop has to follow OpenStream to find
    // the new file's cue. Without a label the loop starts at frame 0.
    const std::uint32_t cue = m_wav.IsValid() ? m_wav->FindLabel("loop") : KLibWavStream::kNoLabel;
    return SetLoopEx(loop, cue == KLibWavStream::kNoLabel ? 0 : cue);
}

HRESULT KLibPcmDecorder::SetLoopEx(bool loop, std::uint32_t loopStart) {
    // The kept output begins at the old loop start and would replay the wrong section.
    if (loopStart != m_loopStart) m_loopPass = {};
    m_loop = loop;
    m_loopStart = loopStart;
    return S_OK;
}

bool KLibPcmDecorder::IsImaAdpcm() const {
    return m_sourceFormat.Header().wFormatTag == platform::WAVE_FORMAT_IMA_ADPCM;
}

std::uint32_t KLibPcmDecorder::SourceBlockAlign() const { return m_sourceFormat.Header().nBlockAlign; }

std::uint32_t KLibPcmDecorder::ImaSamplesPerBlock() const {
    // The converter refused the format unless this word is there and right.
    return platform::ReadLe16(m_sourceFormat.Extra().data());
}

std::uint64_t KLibPcmDecorder::PcmFrameOffset(std::uint32_t frame) const {
    const platform::WAVEFORMATEX format = m_sourceFormat.Header();
    // Computed in 64 bits so that large frame numbers do not overflow. In 16-bit stereo, frame 100
    // is at 16 * 2 * 100 / 8 = 400.
    const std::uint64_t bytes = static_cast<std::uint64_t>(format.wBitsPerSample) * format.nChannels * frame / 8;
    if (format.nBlockAlign == 0) return frame;
    // Rounds down to a whole block, so a read never starts inside a frame.
    return bytes / format.nBlockAlign * format.nBlockAlign;
}

void KLibPcmDecorder::SeekData(std::uint64_t offset) {
    // A position past the end becomes the end, where the next read finds no data.
    m_wav->Seek(ClampToU32(std::min<std::uint64_t>(offset, m_wav->GetSize())));
}

HRESULT KLibPcmDecorder::Seek(std::uint32_t position) {
    if (!m_wav.IsValid() || !m_wav->HasFormat()) return S_OK;
    if (m_passThrough) {
        SeekData(PcmFrameOffset(position));
        return S_OK;
    }
    // Decoded bytes still waiting belong to the old position and would be heard first.
    if (m_ring.IsValid()) m_ring->Reset();
    if (IsImaAdpcm()) {
        // The block that holds the position; its earlier frames play too.
        SeekData(static_cast<std::uint64_t>(position / ImaSamplesPerBlock()) * SourceBlockAlign());
    } else {
        // Other converted formats start again from the beginning of the data, whatever the
        // position.
        m_wav->Seek(0);
    }
    return S_OK;
}

// Returns the bytes delivered; fewer than size means the data ended or the conversion stopped, and
// unusable arguments give 0.
std::int32_t KLibPcmDecorder::Read(void* buffer, std::int32_t size) {
    if (!buffer || size <= 0 || !m_wav.IsValid() || !m_wav->HasFormat()) return 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if (m_adapter) return ReadAdapted(bytes, size);
    return ReadDecoded(bytes, size);
}

std::int32_t KLibPcmDecorder::ReadDecoded(std::uint8_t* buffer, std::int32_t size) {
    if (m_passThrough) return ReadPassThrough(buffer, size);
    if (!m_acm || !m_ring.IsValid()) return 0;
    return ReadConverted(buffer, size);
}

std::int32_t KLibPcmDecorder::ReadAdapted(std::uint8_t* buffer, std::int32_t size) {
    const std::uint32_t sourceFrame = m_adapter->SourceFrameBytes();
    const std::uint32_t outputFrame = m_adapter->OutputFrameBytes();
    // Whole output frames only.
    const std::uint32_t wanted = static_cast<std::uint32_t>(size) / outputFrame;
    std::uint32_t done = 0;
    while (done < wanted) {
        // The scratch buffer holds kAdaptFrames frames, so 10000 wanted frames take passes of
        // 4096, 4096 and 1808.
        const std::uint32_t frames = std::min(wanted - done, kAdaptFrames);
        const std::int32_t read =
            ReadDecoded(m_decodedScratch.data(), static_cast<std::int32_t>(frames * sourceFrame));
        // A frame cut short at the data's end is dropped.
        const std::uint32_t got = static_cast<std::uint32_t>(std::max(read, 0)) / sourceFrame;
        m_adapter->Convert(m_decodedScratch.data(), got, buffer + static_cast<std::size_t>(done) * outputFrame);
        done += got;
        // A short pass means the source has ended. Looping is handled below this level, so there
        // is nothing to retry here.
        if (got < frames) break;
    }
    return static_cast<std::int32_t>(done * outputFrame);
}

// Fills the buffer across loop wraps: with 100 bytes left and 400 asked for, it takes 100, seeks
// to the loop start and reads the other 300.
std::int32_t KLibPcmDecorder::ReadPassThrough(std::uint8_t* buffer, std::int32_t size) {
    std::int32_t delivered = 0;
    bool rewound = false;
    for (;;) {
        const std::uint32_t read = m_wav->Read(buffer + delivered, static_cast<std::uint32_t>(size - delivered));
        delivered += static_cast<std::int32_t>(read);
        // A full buffer ends the read before any seek, so a wrap exactly at the buffer's end is
        // left to the next call.
        if (delivered >= size || !m_loop) break;
        // A loop section without data ends the read instead of spinning.
        if (rewound && read == 0) break;
        SeekData(PcmFrameOffset(m_loopStart));
        rewound = true;
    }
    return delivered;
}

std::int32_t KLibPcmDecorder::ReadConverted(std::uint8_t* buffer, std::int32_t size) {
    // The state lasts for one call only. If the data ended in an earlier call, the first refill
    // here reads nothing, sets endReached again, and the loop then wraps.
    ReadState state;
    std::int32_t delivered = 0;
    while (delivered < size) {
        if (m_ring->GetCount() == 0) {
            // The end is acted on only once the ring is empty, so that the last decoded samples
            // are delivered before the wrap.
            const bool wrapping = state.endReached;
            if (wrapping && !m_loop) break;
            // A kept loop pass refills the ring without touching the converter; otherwise the data
            // is rewound and converted again.
            if (!(wrapping && ReplayLoopPass(state))) {
                if (wrapping) Rewind(state);
                if (!Refill(state)) return 0;
                if (m_ring->GetCount() == 0) {
                    // Nothing came: the end without a loop, or an empty loop
                    // section right after a rewind; either way the read ends.
                    if (!state.endReached || state.rewound || !m_loop) break;
                    continue;
                }
            }
            // The flag must cover only the refill directly after a rewind, since Refill uses it to
            // recognise a complete loop pass.
            state.rewound = false;
        }
        delivered += m_ring->GetData(buffer + delivered, size - delivered);
    }
    return delivered;
}

void KLibPcmDecorder::Rewind(ReadState& state) {
    state.endReached = false;
    state.rewound = true;
    if (IsImaAdpcm()) {
        const std::uint32_t samplesPerBlock = ImaSamplesPerBlock();
        // Only whole blocks can be decoded, so decoding starts at the block holding the loop start
        // and Refill drops the frames before it. With 505 samples in a block of 256 bytes, loop
        // start 600 seeks to byte 256 and skips 600 % 505 = 95 frames.
        SeekData(static_cast<std::uint64_t>(m_loopStart / samplesPerBlock) * SourceBlockAlign());
        state.skipFrames = m_loopStart % samplesPerBlock;
    } else {
        m_wav->Seek(0);
        state.skipFrames = 0;
    }
}

// Adds at most one chunk to the ring and returns false only when the conversion fails. Running out
// of data is a success that leaves the ring empty and sets endReached, and ReadConverted decides
// what follows.
bool KLibPcmDecorder::Refill(ReadState& state) {
    const std::uint32_t blockAlign = SourceBlockAlign();
    // Taken before the read, because the sample count below needs to know how many blocks came
    // before this chunk.
    const std::uint32_t start = m_wav->Tell();
    const std::uint32_t read = std::min(m_wav->Read(m_sourceBlock.get(), m_sourceBlockSize), m_sourceBlockSize);
    const bool shortRead = read < m_sourceBlockSize;
    // A short read ends the data; its last block is padded with zeros.
    std::uint64_t blocks = CeilDiv(read, blockAlign);
    // Reading 600 bytes in blocks of 256 gives 3 blocks, so bytes 600 to 767 are zeroed. The limit
    // keeps the padding inside the source block.
    const std::uint64_t padded = std::min<std::uint64_t>(blocks * blockAlign, m_sourceBlockSize);
    std::memset(m_sourceBlock.get() + read, 0, static_cast<std::size_t>(padded - read));
    std::optional<std::uint64_t> cutFrames;
    if (IsImaAdpcm()) {
        const std::uint32_t samplesPerBlock = ImaSamplesPerBlock();
        const std::uint32_t count = m_wav->GetFactSampleCount();
        const std::uint64_t neededBlocks = CeilDiv(count, samplesPerBlock);
        // The end comes when the blocks read so far cover the fact count, or earlier when the data
        // itself runs out.
        if (m_wav->Tell() / blockAlign >= neededBlocks || shortRead) {
            state.endReached = true;
            // Without a count the chunk goes whole; with one, the output
            // stops after exactly count sample frames.
            if (count != 0) {
                const std::uint64_t before = start / blockAlign;
                const std::uint64_t remaining = neededBlocks > before ? neededBlocks - before : 0;
                const bool holdsLast = blocks >= remaining;
                // Blocks after the counted samples are not converted, even if the data chunk goes
                // on.
                blocks = std::min(blocks, remaining);
                // Unused frames of the last block: for 1200 samples in blocks of 505, 505 - 190 =
                // 315. The outer remainder turns a full last block, such as with 1010 samples,
                // into 0 instead of 505.
                const std::uint64_t spare = (samplesPerBlock - count % samplesPerBlock) % samplesPerBlock;
                cutFrames = blocks * samplesPerBlock - (holdsLast && blocks > 0 ? spare : 0);
            }
        } else {
            blocks = read / blockAlign;
        }
    } else if (shortRead) {
        state.endReached = true;
    } else {
        blocks = read / blockAlign;
    }
    const std::uint64_t bytes = std::min<std::uint64_t>(blocks * blockAlign, m_sourceBlockSize);
    // Nothing to convert is not an error.
    if (bytes == 0) return true;
    if (!Convert(static_cast<std::uint32_t>(bytes))) return false;

    // Source the conversion did not take is read again next time.
    const std::uint32_t used = m_header.cbSrcLengthUsed;
    if (used < bytes) {
        const std::int64_t position =
            static_cast<std::int64_t>(m_wav->Tell()) + used - static_cast<std::int64_t>(bytes);
        m_wav->Seek(static_cast<std::uint32_t>(std::max<std::int64_t>(position, 0)));
    }
    const std::uint64_t frameBytes = m_decodedFormat.nBlockAlign;
    // The skip applies to the first refill after a rewind and is then cleared, so later chunks
    // play from their first frame.
    const std::uint64_t skip = static_cast<std::uint64_t>(state.skipFrames) * frameBytes;
    state.skipFrames = 0;
    std::uint64_t end = m_header.cbDstLengthUsed;
    // Both limits count from the start of the converted output, so the skip is not taken off the
    // cut. With 1200 samples and loop start 600, blocks 1 and 2 give a cut at 1010 - 315 = 695;
    // less the 95 skipped, exactly 600 frames remain.
    if (cutFrames) end = std::min(end, *cutFrames * frameBytes);
    if (skip < end) {
        const std::uint8_t* output = m_outputBlock.get() + skip;
        m_ring->AddData(output, static_cast<std::int32_t>(end - skip));
        // Rewound and ended in the same refill means the loop section fits in one chunk, so its
        // output is kept and later wraps need no conversion.
        if (state.rewound && state.endReached) {
            m_loopPass.output.assign(output, output + (end - skip));
            m_loopPass.dataPosition = m_wav->Tell();
            m_loopPass.kept = true;
        }
    }
    return true;
}

bool KLibPcmDecorder::ReplayLoopPass(ReadState& state) {
    if (!m_loopPass.kept) return false;
    // Puts the data position where the kept pass ended, so that a later Read call, starting with a
    // new state, finds the end again.
    m_wav->Seek(m_loopPass.dataPosition);
    m_ring->AddData(m_loopPass.output.data(), static_cast<std::int32_t>(m_loopPass.output.size()));
    // The replayed bytes run up to the end of the data, so the next empty ring has to wrap once
    // more.
    state.endReached = true;
    state.skipFrames = 0;
    return true;
}

bool KLibPcmDecorder::Convert(std::uint32_t bytes) {
    // Pointers and lengths are set anew for each chunk, since the last chunk may be shorter; the
    // used counts are what Refill reads afterwards.
    m_header.pbSrc = m_sourceBlock.get();
    m_header.cbSrcLength = bytes;
    m_header.pbDst = m_outputBlock.get();
    m_header.cbDstLength = m_outputBlockSize;
    m_header.cbSrcLengthUsed = 0;
    m_header.cbDstLengthUsed = 0;
    if (platform::AcmStreamPrepareHeader(m_acm, &m_header, 0) != platform::MMSYSERR_NOERROR) return false;
    const bool converted = platform::AcmStreamConvert(m_acm, &m_header, platform::ACM_STREAMCONVERTF_BLOCKALIGN) ==
                           platform::MMSYSERR_NOERROR;
    // Runs even after a failed conversion, so that a prepared header is not left behind for the
    // next chunk.
    const bool unprepared = platform::AcmStreamUnprepareHeader(m_acm, &m_header, 0) == platform::MMSYSERR_NOERROR;
    return converted && unprepared;
}

// The length is in sample frames. Direct samples are counted from the data size: 176400 bytes with
// blocks of 4 are 44100 frames.
std::uint32_t KLibPcmDecorder::GetLength() {
    if (!m_wav.IsValid() || !m_wav->HasFormat()) return 0;
    const std::uint32_t blockAlign = SourceBlockAlign();
    if (blockAlign == 0) return 0;
    if (m_passThrough) return m_wav->GetSize() / blockAlign;
    // The fact count comes before the estimate below, which counts whole blocks and cannot know
    // how much of the last one is used.
    if (m_wav->HasFact()) return m_wav->GetFactSampleCount();
    DWORD blockOutput = 0;
    if (!m_acm ||
        platform::AcmStreamSize(m_acm, blockAlign, &blockOutput, platform::ACM_STREAMSIZEF_SOURCE) !=
            platform::MMSYSERR_NOERROR ||
        m_decodedFormat.nBlockAlign == 0)
        return 0;
    // Frames in one source block: 1010 output bytes with 2-byte frames are 505.
    const std::uint64_t framesPerBlock = blockOutput / m_decodedFormat.nBlockAlign;
    return ClampToU32(static_cast<std::uint64_t>(m_wav->GetSize() / blockAlign) * framesPerBlock);
}

std::uint32_t KLibPcmDecorder::GetBufferSize(std::uint32_t seconds) {
    const std::uint32_t decoded = DecodedBufferSize(seconds);
    if (!m_adapter || m_decodedFormat.nBlockAlign == 0) return decoded;
    // The same frames in the output's frame size.
    const std::uint64_t frames = decoded / m_decodedFormat.nBlockAlign;
    // With 6-byte decoded and 4-byte output frames, 264600 bytes are 44100 frames and become
    // 176400 bytes.
    return ClampToU32(frames * m_outputFormat.nBlockAlign);
}

std::uint32_t KLibPcmDecorder::DecodedBufferSize(std::uint32_t seconds) {
    // Multiplied in 64 bits and then limited: 4 * 48000 * 30000 is 5760000000, which becomes the
    // 32-bit maximum.
    const std::uint32_t bytes = ClampToU32(static_cast<std::uint64_t>(m_decodedFormat.nBlockAlign) *
                                           m_decodedFormat.nSamplesPerSec * seconds);
    if (m_passThrough) return bytes;
    if (!m_acm) return 0;
    DWORD source = 0;
    DWORD output = 0;
    // Asking in both directions, as in OpenConverter, gives the output of a source amount the
    // converter can take rather than the plain product.
    if (platform::AcmStreamSize(m_acm, bytes, &source, platform::ACM_STREAMSIZEF_DESTINATION) !=
            platform::MMSYSERR_NOERROR ||
        platform::AcmStreamSize(m_acm, source, &output, platform::ACM_STREAMSIZEF_SOURCE) !=
            platform::MMSYSERR_NOERROR)
        return 0;
    return output;
}
