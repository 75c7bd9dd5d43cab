#include <cstdint>
#include <new>
#include <vector>

#include "data/lzss.h"
#include "image/bg_info_block.h"
#include "image/codec_support.h"
#include "image/pgx_codec.h"
#include "image/pgx_format.h"
#include "image/picture_limits.h"

namespace {

// Reads the header at the stream's position; false when it is short or not PGX.
bool ReadHeader(IKStream* stream, PgxHeader& header) {
    std::uint8_t bytes[PgxHeader::kSize];
    return stream->Read(bytes, PgxHeader::kSize) == PgxHeader::kSize && header.Parse(bytes);
}

// The four true bytes go back over the random ones: the packed data needs at
// least four.
bool Loadable(const PgxHeader& header) {
    return PictureSizeAllowed(header.width, header.height) && header.packedSize >= 4;
}

std::uint32_t BytesLeft(IKStream* stream) {
    const std::uint32_t size = stream->GetSize();
    const std::uint32_t position = stream->Tell();
    return position < size ? size - position : 0;
}

// Reads and unpacks the pixels into the picture; a payload the stream cannot
// supply in full leaves the picture as created, and packed data that ends
// before the picture is full leaves the rest as it was.
void ReadPixels(IKStream* stream, const PgxHeader& header, IKBg& picture) {
    if (header.packedSize > BytesLeft(stream)) return;
    std::vector<std::uint8_t> packed(header.packedSize);
    if (stream->Read(packed.data(), header.packedSize) != header.packedSize) return;
    for (int i = 0; i < 4; ++i) packed[std::size_t(i)] = static_cast<std::uint8_t>(header.head >> (8 * i));
    auto* pixels = reinterpret_cast<std::uint8_t*>(picture.GetPixels());
    const std::uint32_t size = header.width * header.height * 4;
    KLibLZSS::DecodeBounded(packed.data(), header.packedSize, &pixels, size, false);
}

}  // namespace

HRESULT KLibPGXLoader::CanLoad(IKStream* stream) {
    if (!stream) return E_FAIL;
    StreamPositionKeeper start(stream);
    PgxHeader header;
    return ReadHeader(stream, header) ? S_OK : E_FAIL;
}

HRESULT KLibPGXLoader::GetInfo(IKStream* stream, BgImageInfo* info) {
    if (!stream || !info) return E_FAIL;
    StreamPositionKeeper start(stream);
    PgxHeader header;
    if (!ReadHeader(stream, header) || !Loadable(header)) return E_FAIL;
    info->width = static_cast<std::int32_t>(header.width);
    info->height = static_cast<std::int32_t>(header.height);
    info->hasAlpha = (header.flags & PgxHeader::kAlpha) ? 1 : 0;
    return S_OK;
}

HRESULT KLibPGXLoader::Load(IKStream* stream, IKBg** out, bool useGdi) {
    if (!stream || !out) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        PgxHeader header;
        if (!ReadHeader(stream, header) || !Loadable(header)) return E_FAIL;
        ref_ptr<IKBg> picture = NewCodecPicture();
        if (!picture ||
            picture->Create(static_cast<std::int32_t>(header.width), static_cast<std::int32_t>(header.height),
                            (header.flags & PgxHeader::kAlpha) != 0, useGdi) != S_OK)
            return E_FAIL;
        // A damaged block leaves the picture without entries; the pixels
        // still load.
        if (header.flags & PgxHeader::kInfoBlock) ReadInfoBlock(picture.Get(), stream);
        ReadPixels(stream, header, *picture);
        HandOverPicture(picture, out);
        start.Keep();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT KLibPGXLoader::ReadInfoBlock(IKBg* picture, IKStream* stream) { return ReadBgInfoBlock(picture, stream); }
