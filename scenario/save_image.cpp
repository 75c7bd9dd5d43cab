/*
 * Builds and checks save headers, seals and opens the packed bodies, and moves integers and blocks
 * through streams. Sealing packs first and enciphers second; opening goes the other way and tests
 * the stated length before any of that work. The checksum covers the signature and both names but
 * not the lengths behind it, so those need bounds of their own. No state is kept between calls,
 * and failure comes back as false or an empty reference.
 */
#include "scenario/save_image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/copy_stream.h"
#include "data/secure_bf.h"

namespace klib_scenario {

std::uint32_t LoadLittle32(const std::uint8_t* bytes) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

void StoreLittle32(std::uint8_t* bytes, std::uint32_t value) {
    // The lowest byte goes first: 612 is 0x264 and is stored as 64 02 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t SaveHeaderChecksum(const std::uint8_t* header) {
    std::uint32_t sum = 0;
    // The weight makes the sum depend on position, so two swapped unequal bytes change it. Byte 0
    // has weight 0 and is guarded by the signature test alone.
    for (std::uint32_t i = 0; i < kSaveChecksumAt; ++i) sum += i * header[i];
    return sum;
}

namespace {

void StoreName(std::uint8_t* field, const std::string& name) {
    // A name of 256 bytes or more fills the field without a terminator; a shorter one relies on
    // the zeros already there.
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), kSaveNameSize));
}

}  // namespace

void BuildSaveHeader(std::uint8_t* header, const std::string& appName, const char* dataName,
                     std::uint32_t unpackedLength, std::uint32_t packedLength, std::uint32_t infoLength) {
    // Must come first: it pads the names, and the checksum runs over that padding.
    std::memset(header, 0, kScSaveHeaderSize);
    std::memcpy(header, kSaveSignature, kSaveSignatureSize);
    StoreName(header + kSaveAppNameAt, appName);
    StoreName(header + kSaveDataNameAt, dataName ? dataName : kDefaultSaveDataName);
    // Both names must be in place by now. The lengths start at byte 536, past the summed range, so
    // they can follow.
    StoreLittle32(header + kSaveChecksumAt, SaveHeaderChecksum(header));
    StoreLittle32(header + kSaveUnpackedAt, unpackedLength);
    StoreLittle32(header + kSavePackedAt, packedLength);
    StoreLittle32(header + kSaveInfoLengthAt, infoLength);
}

bool IsSaveHeaderValid(const std::uint8_t* header, const std::string& appName) {
    const char* text = reinterpret_cast<const char*>(header);
    if (std::strncmp(text, kSaveSignature, kSaveSignatureSize) != 0) return false;
    // Stops at a shared terminator or after 256 bytes, so a longer application name matches the
    // cut one that was stored.
    if (std::strncmp(text + kSaveAppNameAt, appName.c_str(), kSaveNameSize) != 0) return false;
    return SaveHeaderChecksum(header) == LoadLittle32(header + kSaveChecksumAt);
}

std::string SaveHeaderDataName(const std::uint8_t* header) {
    const char* field = reinterpret_cast<const char*>(header + kSaveDataNameAt);
    // The field may lack a terminator, so the scan is bounded by its size.
    return std::string(field, strnlen(field, kSaveNameSize));
}

bool IsUnpackedLengthPlausible(std::uint32_t unpackedLength, std::uint32_t packedLength) {
    // For 100 packed bytes the limit is 9 * 100 + 18 = 918. The product is taken in 64 bits
    // because it could wrap in 32.
    return unpackedLength > 0 && unpackedLength <= kSaveMaxUnpacked &&
           std::uint64_t{unpackedLength} <= 9 * std::uint64_t{packedLength} + 18;
}

bool HasBoundedCallStack(IKCDBNode& tree) {
    // Frames count from 0 without gaps, so a missing node of this number proves there are at most
    // that many.
    return tree.FindNode(("sequence/" + std::to_string(kScMostCallFrames)).c_str()) == nullptr;
}

std::uint32_t BytesLeft(IKStream* stream) {
    const std::uint32_t size = stream->GetSize();
    const std::uint32_t position = stream->Tell();
    // A position past the end gives 0, not a huge wrapped difference.
    return position < size ? size - position : 0;
}

ref_ptr<IKBuffer> SealSaveBody(const void* data, std::uint32_t length, const std::string& key) {
    ref_ptr<IKBuffer> packed = PackToBuffer(data, length);
    if (!packed || packed->GetSize() == 0 || key.empty()) return {};
    ref_ptr<IKBuffer> sealed = ref_ptr<KLibSecureBf>::New(key)->Encode(packed, packed->GetSize());
    // The body must keep its packed size, since OpenSaveBody() expects deciphering to preserve it
    // too.
    if (!sealed || sealed->GetSize() != packed->GetSize()) return {};
    return sealed;
}

ref_ptr<IKBuffer> OpenSaveBody(const ref_ptr<IKBuffer>& body, std::uint32_t unpackedLength, const std::string& key) {
    if (!body || body->GetSize() == 0 || key.empty()) return {};
    if (!IsUnpackedLengthPlausible(unpackedLength, body->GetSize())) return {};
    ref_ptr<IKBuffer> packed = ref_ptr<KLibSecureBf>::New(key)->Decode(body, body->GetSize());
    if (!packed || packed->GetSize() != body->GetSize()) return {};
    return UnpackToBuffer(packed->GetPointer(), packed->GetSize(), unpackedLength);
}

bool WriteAll(IKStream* stream, const void* data, std::uint32_t length) {
    // Zero bytes succeed without touching the stream.
    return length == 0 || stream->Write(data, length) == length;
}

bool WriteLittle32(IKStream* stream, std::uint32_t value) {
    std::uint8_t bytes[4];
    StoreLittle32(bytes, value);
    return WriteAll(stream, bytes, 4);
}

bool ReadLittle32(IKStream* stream, std::uint32_t* value) {
    std::uint8_t bytes[4];
    if (stream->Read(bytes, 4) != 4) return false;
    *value = LoadLittle32(bytes);
    return true;
}

ref_ptr<IKBuffer> ReadBlock(IKStream* stream, std::uint32_t length) {
    // Tested before allocating, so a damaged length cannot ask for a huge buffer. Length 0 also
    // returns empty, which a caller cannot tell from a failure.
    if (length == 0 || length > BytesLeft(stream)) return {};
    ref_ptr<IKBuffer> block = CreateBuffer(length);
    if (!block || block->GetSize() != length) return {};
    if (stream->Read(block->GetPointer(), length) != length) return {};
    return block;
}

}  // namespace klib_scenario
