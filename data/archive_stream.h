// The streams of the resource archive family: the archive's stream shared by
// its reader and members, the member stream over a stored member, and a
// data-less stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "data/stream.h"
#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

// The stream an archive is read from, shared by its reader and every member
// stream the reader handed out (they may outlive the reader), with the one
// lock of the archive: every positioning of the stream and the access that
// follows it happen under that lock, so the main thread and a worker can read
// members of one archive at the same time.
class KLibArchiveSharedStream : public KLibCounted<IUnknown> {
public:
    explicit KLibArchiveSharedStream(IKStream* stream);

    // Holds the archive's lock for a run of accesses through Stream().
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }
    // Only while the lock is held.
    IKStream* Stream() const { return m_stream.Get(); }

    // Under the lock: seeks to the position and reads up to n bytes. The
    // bytes delivered.
    std::uint32_t ReadAt(std::uint32_t position, void* destination, std::uint32_t n);

private:
    std::mutex m_mutex;
    ref_ptr<IKStream> m_stream;
};

class KLibSecureBf;

// A stored member: its head from memory, deciphered as far as it has been
// read (a voice whose first buffer is read at its start leaves the rest to
// whoever reads on), the rest read from the archive's stream on demand.
class KLibArchiveStream : public KLibCounted<IKStream> {
public:
    // The member of `size` bytes at `start` in the archive's stream, whose
    // first min(headLength, size) bytes have their whole 8-byte blocks
    // enciphered with the key of `nameHash`. Null when the head cannot be
    // read whole.
    static ref_ptr<KLibArchiveStream> Open(const ref_ptr<KLibArchiveSharedStream>& archive, std::uint32_t start,
                                           std::uint32_t size, std::uint32_t headLength,
                                           std::uint64_t nameHash);

    // Head bytes, then bytes from the archive, in one call; the position
    // advances by the bytes delivered.
    std::uint32_t Read(void* destination, std::uint32_t n) override;
    // A member is read-only: 0.
    std::uint32_t Write(const void* source, std::uint32_t n) override;
    // Clamped to the size; the new position.
    std::uint32_t Seek(std::uint32_t position) override;
    std::uint32_t GetSize() override { return m_size; }
    std::uint32_t Tell() override { return m_position; }

    std::uint32_t HeadLength() const { return m_headLength; }

    ~KLibArchiveStream() override;

private:
    KLibArchiveStream(const ref_ptr<KLibArchiveSharedStream>& archive, std::uint32_t start, std::uint32_t size,
                      std::unique_ptr<std::uint8_t[]> head, std::uint32_t headLength,
                      std::unique_ptr<KLibSecureBf> cipher, std::size_t enciphered);
    std::uint32_t ReadFromArchive(std::uint8_t* destination, std::uint32_t n);
    // Deciphers the head's blocks up to the one holding byte end - 1.
    void DecipherThrough(std::uint32_t end);

    ref_ptr<KLibArchiveSharedStream> m_archive;
    // Read whole at the open (a voice's is most of it): never cleared
    // before the read fills it.
    std::unique_ptr<std::uint8_t[]> m_head;
    std::uint32_t m_headLength = 0;
    // The head's blocks from m_deciphered to m_enciphered are still as
    // stored; the cipher goes once none is.
    std::unique_ptr<KLibSecureBf> m_cipher;
    std::size_t m_deciphered = 0;
    std::size_t m_enciphered = 0;
    std::uint32_t m_start;
    std::uint32_t m_size;
    std::uint32_t m_position = 0;
};

// A stream without data that only counts: reads deliver nothing but move the
// position up to the size, writes move it and raise the size.
class KLibArchiveNullStream : public KLibCounted<IKStream> {
public:
    // min(size - position, n), the destination untouched.
    std::uint32_t Read(void* destination, std::uint32_t n) override;
    // n; 0 when the position would pass the largest 32-bit position.
    std::uint32_t Write(const void* source, std::uint32_t n) override;
    // Any position, unclamped; returns it.
    std::uint32_t Seek(std::uint32_t position) override;
    std::uint32_t GetSize() override { return m_size; }
    std::uint32_t Tell() override { return m_position; }

private:
    std::uint32_t m_position = 0;
    std::uint32_t m_size = 0;
};
