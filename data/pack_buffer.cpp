// PackToBuffer and UnpackToBuffer (declared in data/copy_stream.h).
#include <cstring>
#include <memory>

#include "data/copy_stream.h"
#include "data/lzss.h"

ref_ptr<IKBuffer> PackToBuffer(const void* source, std::uint32_t length) {
    if (length == 0) return CreateBuffer();
    if (!source) return {};
    // One pass into a block with room for the worst case, then the exact
    // bytes into the buffer: the same bytes as measuring first and packing
    // again, at half the work.
    const auto coder = std::make_unique<KLibLZSS>();
    std::uint8_t* packed = nullptr;
    std::uint32_t packedLength = 0;
    const HRESULT result = coder->Encode(source, length, &packed, &packedLength, true);
    const std::unique_ptr<std::uint8_t[]> owned(packed);
    if (result != S_OK) return {};
    ref_ptr<IKBuffer> buffer = CreateBuffer(packedLength);
    if (!buffer) return {};
    std::memcpy(buffer->GetPointer(), packed, packedLength);
    return buffer;
}

ref_ptr<IKBuffer> UnpackToBuffer(const void* source, std::uint32_t length, std::uint32_t unpackedLength) {
    if (length == 0) return unpackedLength == 0 ? CreateBuffer() : ref_ptr<IKBuffer>();
    if (!source) return {};
    // A counting pass (nothing is written) proves that the bytes hold whole
    // items only and decode to exactly the size: the bounded decode alone
    // would also stop inside a last reference that runs past it.
    const std::uint32_t decodedSize = KLibLZSS::GetDecodedSize(source, length);
    if (unpackedLength == 0) unpackedLength = decodedSize;
    if (decodedSize == 0 || decodedSize != unpackedLength) return {};
    ref_ptr<IKBuffer> buffer = CreateBuffer(unpackedLength);
    if (!buffer) return {};
    auto* out = static_cast<std::uint8_t*>(buffer->GetPointer());
    if (KLibLZSS::DecodeBounded(source, length, &out, unpackedLength, false) != S_OK) return {};
    return buffer;
}
