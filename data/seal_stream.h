// A memory stream whose file image is checksummed and enciphered ("QMV").
//
// Image, numbers unsigned 32-bit little-endian: "QMV" and a zero byte; the
// checksum of the plain data; its length n; then the n bytes with their whole
// 8-byte blocks enciphered (Blowfish, each block on its own) and the last
// n mod 8 bytes plain. No padding.
#pragma once

#include <cstdint>
#include <string>

#include "data/mem_stream.h"

class KLibSealStream : public KLibMemStream {
public:
    static constexpr std::uint32_t kHeaderSize = 12;

    // Null or empty: the default key of the engine's key settings.
    explicit KLibSealStream(const char* key = nullptr);
    // Writes a remembered file back (Close).
    ~KLibSealStream() override;

    // Reads one image from the source's position and writes its plain data at
    // this stream's position, then moves to 0. A short or damaged header, a
    // length beyond what the source holds or a short body give false with
    // this stream unchanged. A checksum mismatch gives false with the data
    // already in the stream.
    bool LoadStream(IKStream* source);
    // Loads a file. With readOnly clear the path is remembered and the stream
    // is written back to it when closed, destroyed or loaded again. A file
    // that does not open gives !readOnly.
    bool Load(const char* path, bool readOnly);

    // Writes the whole content as one image to the destination's position and
    // returns the bytes written: 0 when empty, when a write falls short or the
    // cipher fails. Forgets a remembered path.
    std::uint32_t SaveStream(IKStream* destination);
    // Writes the image to a file through a temporary file beside it that
    // replaces the file only once it is completely written; on failure the
    // old file stays and the result is 0. An empty stream leaves an empty
    // file and gives 0.
    std::uint32_t Save(const char* path);

    // Writes the stream back to a remembered path and forgets it.
    bool Close();

    const std::string& RememberedPathForTesting() const { return m_path; }

    // Sum of every byte plus its position modulo 253, modulo 2^32.
    static std::uint32_t Checksum(const std::uint8_t* data, std::uint32_t n);

private:
    std::string m_path;
    std::string m_key;
};
