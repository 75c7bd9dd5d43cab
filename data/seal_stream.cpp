/*
 * Turns a memory stream's content into a checksummed, enciphered image and back. Loading checks
 * the header and the length, deciphers, writes the result into the stream and compares the
 * checksum last; saving builds the image from a copy of the content. Load and Save put files
 * around these two steps, and m_path links them: Load sets it, and Close, which the destructor and
 * the next Load also call, uses it up by saving there.
 */
#include "data/seal_stream.h"

#include <cstring>

#include "data/atomic_file_stream.h"
#include "data/buffer.h"
#include "data/cipher_keys.h"
#include "data/file_stream.h"
#include "data/secure_bf.h"

namespace {

constexpr char kSignature[4] = {'Q', 'M', 'V', '\0'};

std::uint32_t LoadLittle(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

void StoreLittle(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Bytes the stream still holds after its position.
std::uint32_t BytesLeft(IKStream* stream) {
    const std::uint32_t size = stream->GetSize();
    const std::uint32_t position = stream->Tell();
    // A position past the end gives 0: size 10 minus position 12 would wrap to 4294967294, and the
    // length check in LoadStream would let nearly everything through.
    return position < size ? size - position : 0;
}

}  // namespace

KLibSealStream::KLibSealStream(const char* key)
    : m_key(key && *key ? std::string(key) : GetCipherKeys().sealDefaultKey) {}

KLibSealStream::~KLibSealStream() { Close(); }

// The added term runs from 0 to 252 and starts again, so bytes 1, 2, 3 give (1+0) + (2+1) + (3+2)
// = 9, and the byte at index 253 adds 0 once more.
std::uint32_t KLibSealStream::Checksum(const std::uint8_t* data, std::uint32_t n) {
    std::uint32_t sum = 0;
    std::uint32_t term = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        sum += data[i] + term;
        term = term == 252 ? 0 : term + 1;
    }
    return sum;
}

bool KLibSealStream::LoadStream(IKStream* source) {
    if (!source) return false;
    std::uint8_t header[kHeaderSize];
    if (source->Read(header, kHeaderSize) < kHeaderSize) return false;
    if (std::memcmp(header, kSignature, sizeof(kSignature)) != 0) return false;
    const std::uint32_t checksum = LoadLittle(header + 4);
    const std::uint32_t n = LoadLittle(header + 8);
    // A damaged length must not make us allocate what the source cannot hold.
    if (n > BytesLeft(source)) return false;

    ref_ptr<IKBuffer> body = CreateBuffer(n);
    if (!body || source->Read(body->GetPointer(), n) < n) return false;
    ref_ptr<IKBuffer> plain = ref_ptr<KLibSecureBf>::New(m_key)->Decode(body, n);
    if (!plain || plain->GetSize() != n) return false;

    const auto* data = static_cast<const std::uint8_t*>(plain->GetPointer());
    if (Write(data, n) != n) return false;
    Seek(0);
    // Deciphering with a wrong key still succeeds and merely yields other bytes; this comparison
    // is where that can show.
    return Checksum(data, n) == checksum;
}

bool KLibSealStream::Load(const char* path, bool readOnly) {
    // Comes first because the content still belongs to the previously remembered file and must be
    // written there before new data goes over it.
    Close();
    ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
    if (!file->Open(path, "rb")) return !readOnly;
    if (!readOnly) m_path = path;
    const bool loaded = LoadStream(file.Get());
    file->Close();
    return loaded;
}

std::uint32_t KLibSealStream::SaveStream(IKStream* destination) {
    const std::uint32_t n = GetSize();
    if (n == 0 || !destination) return 0;
    m_path.clear();

    ref_ptr<IKBuffer> plain = CreateBuffer(n);
    if (!plain) return 0;
    const std::uint32_t kept = Tell();
    Seek(0);
    const std::uint32_t read = Read(plain->GetPointer(), n);
    // The caller's position is put back before the result is judged, so a short read does not move
    // it either.
    Seek(kept);
    if (read != n) return 0;

    std::uint8_t header[kHeaderSize];
    std::memcpy(header, kSignature, sizeof(kSignature));
    StoreLittle(header + 4, Checksum(static_cast<const std::uint8_t*>(plain->GetPointer()), n));
    StoreLittle(header + 8, n);

    ref_ptr<IKBuffer> sealed = ref_ptr<KLibSecureBf>::New(m_key)->Encode(plain, n);
    // Enciphering comes before the first write, so a cipher failure leaves the destination
    // untouched.
    if (!sealed || sealed->GetSize() != n) return 0;
    if (destination->Write(header, kHeaderSize) != kHeaderSize) return 0;
    if (destination->Write(sealed->GetPointer(), n) != n) return 0;
    return kHeaderSize + n;
}

std::uint32_t KLibSealStream::Save(const char* path) {
    if (!path || !*path) return 0;
    ref_ptr<KLibAtomicFileStream> file = ref_ptr<KLibAtomicFileStream>::New();
    if (!file->Open(path)) return 0;
    // SaveStream returns 0 both for an empty stream and for a failure; asking beforehand tells
    // them apart, so that only the empty case is committed with nothing written.
    const bool empty = GetSize() == 0;
    const std::uint32_t written = SaveStream(file.Get());
    if (!empty && written != kHeaderSize + GetSize()) return 0;  // the temporary goes with the stream
    return file->Commit() ? written : 0;
}

bool KLibSealStream::Close() {
    if (m_path.empty()) return true;
    // Save leads to SaveStream, which clears m_path, so the path passed on must be a copy.
    const std::string path = m_path;
    m_path.clear();
    Save(path.c_str());
    return true;
}
