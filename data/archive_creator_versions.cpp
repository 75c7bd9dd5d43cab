// The version-1.10 and 1.20 writers.
#include <algorithm>
#include <cstring>

#include "data/archive_creator.h"
#include "data/copy_stream.h"
#include "platform/system/random15.h"

namespace {

// The 1.20 gap: 120 to 179 bytes, made of 4- to 23-byte fragments.
constexpr int kShortestGap = 120;
constexpr int kGapSpread = 60;
constexpr int kShortestFragment = 4;
constexpr int kFragmentSpread = 20;
// Fragments are taken from the data area less its last bytes; an area this
// small gives zero bytes instead.
constexpr std::uint32_t kGapSourceMargin = 100;

}  // namespace

// The base call must come first: it resets the whole header and sets version 1.00, which is then
// overwritten. m_version later decides the header's size and fields.
HRESULT KLibArchiveCreator110::WriteHeader(std::uint32_t hashAddend) {
    KLibArchiveCreator::WriteHeader(hashAddend);
    m_version = kArchiveVersion110;
    std::memcpy(m_header.signature, ArchiveSignature(m_version), kArchiveSignatureSize);
    m_header.headerLength = kArchiveHeaderSize110;
    m_header.crc = 0;
    return S_OK;
}

// The checksum is part of the header, so the work stream is read once for it before anything is
// written, and again for the copy.
HRESULT KLibArchiveCreator110::WriteArchive(const std::vector<std::uint8_t>& index) {
    if (m_version < 0 || !m_output) return E_FAIL;
    // An archive whose CRC was not computed would fail every check.
    if (!DataAreaCrc(m_header.crc)) return E_FAIL;
    return WriteHeaderBytes() && WriteBytes(index) && WriteDataArea() ? S_OK : E_FAIL;
}

HRESULT KLibArchiveCreator120::WriteHeader(std::uint32_t hashAddend) {
    KLibArchiveCreator110::WriteHeader(hashAddend);
    m_version = kArchiveVersion120;
    std::memcpy(m_header.signature, ArchiveSignature(m_version), kArchiveSignatureSize);
    m_header.headerLength = kArchiveHeaderSize120;
    // Drawn at Begin and kept in the header, which is written before the gap. A draw of 125 gives
    // 125 % 60 + 120 = 125 bytes.
    m_header.gapLength = static_cast<std::uint32_t>(platform::Random15() % kGapSpread + kShortestGap);
    return S_OK;
}

// The gap lies between header and index. Member offsets count from the start of the data area, so
// its length does not affect them.
HRESULT KLibArchiveCreator120::WriteArchive(const std::vector<std::uint8_t>& index) {
    if (m_version < 0 || !m_output) return E_FAIL;
    // An archive whose CRC was not computed would fail every check.
    if (!DataAreaCrc(m_header.crc)) return E_FAIL;
    return WriteHeaderBytes() && WriteGap() && WriteBytes(index) && WriteDataArea() ? S_OK : E_FAIL;
}

bool KLibArchiveCreator120::WriteGap() {
    const std::uint32_t dataSize = m_work->GetSize();
    // Also keeps sourceRange above zero for the modulo below.
    if (dataSize <= kGapSourceMargin) return WriteBytes(std::vector<std::uint8_t>(m_header.gapLength, 0));
    // With 300 bytes of data, fragments start at 0 to 199 and, being at most 23 bytes long, end by
    // 222, so they stay inside the data.
    const std::uint32_t sourceRange = dataSize - kGapSourceMargin;
    std::uint32_t remaining = m_header.gapLength;
    while (remaining > 0) {
        // Capping at the remainder makes the fragments add up to exactly gapLength; the last one
        // may be shorter than 4 bytes.
        const auto piece = std::min<std::uint32_t>(
            static_cast<std::uint32_t>(platform::Random15() % kFragmentSpread + kShortestFragment), remaining);
        m_work->Seek(static_cast<std::uint32_t>(platform::Random15()) % sourceRange);
        if (CopyStream(m_output.Get(), m_work.Get(), piece) != piece) return false;
        remaining -= piece;
    }
    return true;
}

ref_ptr<IKArchiveCreator> NewArchiveCreator(std::int32_t version) {
    ref_ptr<IKArchiveCreator> creator;
    if (version == kArchiveVersion100) {
        creator.ResetCom(new KLibArchiveCreator());
    } else if (version == kArchiveVersion110) {
        creator.ResetCom(new KLibArchiveCreator110());
    } else {
        creator.ResetCom(new KLibArchiveCreator120());
    }
    return creator;
}
