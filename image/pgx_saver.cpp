/*
 * Writes a picture as header, optional info block and packed pixels, in that order. The pixels are
 * packed before anything is written, because the header carries their packed size and their first
 * four bytes. A picture that fails the checks or the packing therefore leaves the stream
 * untouched. The payload itself goes out with random bytes in place of those four.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "data/lzss.h"
#include "image/bg_info_block.h"
#include "image/pgx_codec.h"
#include "image/pgx_format.h"
#include "image/picture_limits.h"
#include "platform/system/random15.h"

namespace {

// The pixels packed with LZSS; at least four bytes, so that the header's head
// and the random bytes that stand in for it always exist (a picture of few
// zeros packs shorter; the decoder stops at the picture's size and never
// reads the padding). Empty when the packing fails.
std::vector<std::uint8_t> PackPixels(const std::uint32_t* pixels, std::uint32_t size) {
    auto coder = std::make_unique<KLibLZSS>();
    std::uint8_t* packed = nullptr;
    std::uint32_t packedSize = 0;
    const HRESULT result = coder->EncodeTo(pixels, &packed, size, &packedSize, true);
    std::vector<std::uint8_t> bytes;
    if (result == S_OK && packed) {
        try {
            bytes.assign(packed, packed + packedSize);
        } catch (...) {
            // The copy can run out of memory. The coder's raw buffer has no owner, so it is freed
            // here before the exception travels on to Save, which turns bad_alloc into E_FAIL.
            delete[] packed;
            throw;
        }
        if (bytes.size() < 4) bytes.resize(4, 0);
    }
    delete[] packed;
    return bytes;
}

std::uint32_t Little32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

}  // namespace

HRESULT KLibPGXSaver::SaveToBuffer(IKBuffer*, IKBg*, const char*) { return kBgSaved; }

HRESULT KLibPGXSaver::Save(IKStream* out, IKBg* picture, const char*) {
    if (!out || !picture || !picture->GetPixels()) return E_FAIL;
    const KLibRect rect = *picture->GetRect();
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    if (!PictureSizeAllowed(width, height)) return E_FAIL;
    try {
        PgxHeader header;
        header.width = static_cast<std::uint32_t>(width);
        header.height = static_cast<std::uint32_t>(height);
        std::int32_t entries = 0;
        picture->GetNumInfo(&entries);
        // The loader reads an info block exactly when this flag is set, so the flag must agree
        // with whether one is written below.
        header.flags = (picture->HasAlpha() ? PgxHeader::kAlpha : 0) | (entries > 0 ? PgxHeader::kInfoBlock : 0);

        // The size check above keeps this product at or below 2^28, so the 32-bit multiplication
        // cannot wrap.
        std::vector<std::uint8_t> packed = PackPixels(picture->GetPixels(), header.width * header.height * 4);
        if (packed.empty()) return E_FAIL;
        header.packedSize = static_cast<std::uint32_t>(packed.size());
        // Must come before the random bytes overwrite the start. Packed bytes 11 22 33 44 (hex)
        // give head 0x44332211, from which the loader restores them in the same order.
        header.head = Little32(packed.data());
        for (int i = 0; i < 4; ++i) packed[std::size_t(i)] = static_cast<std::uint8_t>(platform::Random15());

        std::uint8_t bytes[PgxHeader::kSize];
        header.Store(bytes);
        if (out->Write(bytes, PgxHeader::kSize) != PgxHeader::kSize) return E_FAIL;
        if ((header.flags & PgxHeader::kInfoBlock) && !WriteInfoBlock(out, picture)) return E_FAIL;
        return out->Write(packed.data(), header.packedSize) == header.packedSize ? kBgSaved : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

bool KLibPGXSaver::WriteInfoBlock(IKStream* stream, IKBg* picture) { return WriteBgInfoBlock(stream, picture); }
