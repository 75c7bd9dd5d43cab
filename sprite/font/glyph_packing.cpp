/*
 * Packs glyph bytes with LZSS and unpacks them again. The unpacked length is not put in the buffer
 * here, so the caller must keep it and hand it to UnpackGlyph.
 */
#include "sprite/font/glyph_packing.h"

#include <cstring>
#include <memory>

#include "data/lzss.h"

ref_ptr<IKBuffer> PackGlyph(const void* source, std::uint32_t length) {
    // Tested before the null source, so no bytes at all is a success with a new buffer, while
    // UnpackGlyph refuses a length of 0.
    if (length == 0) return CreateBuffer();
    if (!source) return {};
    const auto coder = std::make_unique<KLibLZSS>();
    std::uint8_t* packed = nullptr;
    std::uint32_t packedLength = 0;
    const HRESULT result = coder->Encode(source, length, &packed, &packedLength, true);
    // Takes ownership before the result is tested, so the coder's array is freed on each return
    // below.
    const std::unique_ptr<std::uint8_t[]> owned(packed);
    if (result != S_OK) return {};
    ref_ptr<IKBuffer> buffer = CreateBuffer(packedLength);
    if (!buffer) return {};
    std::memcpy(buffer->GetPointer(), packed, packedLength);
    return buffer;
}

ref_ptr<IKBuffer> UnpackGlyph(const void* packed, std::uint32_t packedLength, std::uint32_t length) {
    if (!packed || packedLength == 0 || length == 0) return {};
    const auto coder = std::make_unique<KLibLZSS>();
    // Whole items that decode to exactly the length: the bounded decode
    // alone would also stop inside a last reference that runs past it.
    if (coder->GetDecodedSize(packed, packedLength) != length) return {};
    ref_ptr<IKBuffer> buffer = CreateBuffer(length);
    if (!buffer) return {};
    auto* out = static_cast<std::uint8_t*>(buffer->GetPointer());
    if (coder->DecodeBounded(packed, packedLength, &out, length, false) != S_OK) return {};
    return buffer;
}
