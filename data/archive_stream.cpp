/*
 * Gives each archive member a stream of its own, made of a head kept in memory and a tail fetched
 * on demand from the one shared archive stream. Opening loads the head and sets up the cipher;
 * reads decipher only the head blocks they reach and then go on into the archive. The lock covers
 * the shared stream alone, so a member's position and deciphering progress are unguarded. The null
 * stream keeps the same kind of position and size without any bytes.
 */
#include "data/archive_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "data/cipher_keys.h"
#include "data/secure_bf.h"

KLibArchiveSharedStream::KLibArchiveSharedStream(IKStream* stream) { m_stream.ResetCom(stream); }

std::uint32_t KLibArchiveSharedStream::ReadAt(std::uint32_t position, void* destination, std::uint32_t n) {
    if (n == 0 || !m_stream) return 0;
    std::lock_guard lock(m_mutex);
    // Other members move the shared position between calls, so each read seeks anew within the
    // same hold of the lock.
    m_stream->Seek(position);
    return std::min(m_stream->Read(destination, n), n);
}

ref_ptr<KLibArchiveStream> KLibArchiveStream::Open(const ref_ptr<KLibArchiveSharedStream>& archive,
                                                   std::uint32_t start, std::uint32_t size,
                                                   std::uint32_t headLength, std::uint64_t nameHash) {
    const std::uint32_t length = std::min(headLength, size);
    std::unique_ptr<std::uint8_t[]> head;
    std::unique_ptr<KLibSecureBf> cipher;
    std::size_t whole = 0;
    if (length > 0) {
        head = std::make_unique_for_overwrite<std::uint8_t[]>(length);
        if (archive->ReadAt(start, head.get(), length) != length) return {};
        // Only whole blocks are enciphered: with 8-byte blocks, a 20-byte head has 16 such bytes,
        // and the last 4 are used as stored.
        whole = length / KLibSecureBf::kBlockSize * KLibSecureBf::kBlockSize;
        if (whole > 0) {
            // The key is made (and checked) here; the blocks are deciphered
            // as they are read.
            cipher = std::make_unique<KLibSecureBf>(ArchiveMemberKey(nameHash));
            if (!cipher->HasKey()) return {};
        }
    }
    ref_ptr<KLibArchiveStream> stream;
    stream.ResetCom(new KLibArchiveStream(archive, start, size, std::move(head), length, std::move(cipher), whole));
    return stream;
}

// m_enciphered tests the member m_cipher, which is declared, and so initialised, before it.
// Without a cipher it is 0, which keeps DecipherThrough from using a null pointer.
KLibArchiveStream::KLibArchiveStream(const ref_ptr<KLibArchiveSharedStream>& archive, std::uint32_t start,
                                     std::uint32_t size, std::unique_ptr<std::uint8_t[]> head,
                                     std::uint32_t headLength, std::unique_ptr<KLibSecureBf> cipher,
                                     std::size_t enciphered)
    : m_head(std::move(head)), m_headLength(headLength), m_cipher(std::move(cipher)),
      m_enciphered(m_cipher ? enciphered : 0), m_start(start), m_size(size) {
    // A holder of its own: copies of one ref_ptr share a holder whose counts
    // are not atomic, and member streams of one archive are opened and let go
    // on several threads at once. The object's own count is atomic.
    m_archive.ResetCom(archive.Get());
}

// Defined here because destroying the unique_ptr needs the complete KLibSecureBf, which the header
// only declares.
KLibArchiveStream::~KLibArchiveStream() = default;

void KLibArchiveStream::DecipherThrough(std::uint32_t end) {
    constexpr std::size_t kBlock = KLibSecureBf::kBlockSize;
    // Rounds up to a block end: with 8-byte blocks, end 10 gives 16, capped at the enciphered
    // part.
    const std::size_t through = std::min(m_enciphered, (std::size_t{end} + kBlock - 1) / kBlock * kBlock);
    if (through <= m_deciphered) return;
    // Works in place and starts where the last call stopped, so no block is deciphered twice and
    // reads after a seek back find plain bytes.
    m_cipher->DecipherBlocks(m_head.get() + m_deciphered, m_head.get() + m_deciphered, through - m_deciphered);
    m_deciphered = through;
    if (m_deciphered == m_enciphered) m_cipher.reset();
}

std::uint32_t KLibArchiveStream::ReadFromArchive(std::uint8_t* destination, std::uint32_t n) {
    const std::uint32_t got = m_archive->ReadAt(m_start + m_position, destination, n);
    m_position += got;  // only what arrived: a short archive must not skip bytes
    return got;
}

std::uint32_t KLibArchiveStream::Read(void* destination, std::uint32_t n) {
    if (n == 0 || m_position >= m_size) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    // The sum is taken in 64 bits because position plus n can exceed 32; clipping to the size
    // makes the later narrowing exact.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{m_position} + n, m_size);
    std::uint32_t delivered = 0;
    // A read may span both parts: with a 16-byte head and a larger member, 20 bytes from position
    // 10 take 6 from memory and 14 from the archive.
    if (m_position < HeadLength()) {
        const auto headEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, HeadLength()));
        delivered = headEnd - m_position;
        DecipherThrough(headEnd);
        std::memcpy(out, m_head.get() + m_position, delivered);
        m_position = headEnd;
    }
    const auto rest = static_cast<std::uint32_t>(end - m_position);
    if (rest == 0) return delivered;
    return delivered + ReadFromArchive(out + delivered, rest);
}

std::uint32_t KLibArchiveStream::Write(const void*, std::uint32_t) { return 0; }

std::uint32_t KLibArchiveStream::Seek(std::uint32_t position) {
    m_position = std::min(position, m_size);
    return m_position;
}

std::uint32_t KLibArchiveNullStream::Read(void*, std::uint32_t n) {
    // Seek can leave the position beyond the size, so the comparison must precede the unsigned
    // subtraction.
    const std::uint32_t k = m_position < m_size ? std::min(m_size - m_position, n) : 0;
    m_position += k;
    return k;
}

std::uint32_t KLibArchiveNullStream::Write(const void*, std::uint32_t n) {
    // Phrased as a subtraction so the test itself cannot overflow; a refused write changes
    // nothing.
    if (n > std::numeric_limits<std::uint32_t>::max() - m_position) return 0;
    m_position += n;
    // Writing inside the current size does not shrink it; after a seek to 100 on an empty stream,
    // writing 10 makes it 110.
    m_size = std::max(m_size, m_position);
    return n;
}

std::uint32_t KLibArchiveNullStream::Seek(std::uint32_t position) {
    m_position = position;
    return position;
}
