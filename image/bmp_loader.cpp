#include "image/bmp_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "image/codec_support.h"
#include "image/picture_limits.h"

namespace {

// The 14-byte file header and the first 40 bytes of the information header.
constexpr std::uint32_t kHeaderSize = 54;
constexpr std::uint16_t kBitmapType = 0x4D42;  // "BM"

std::uint16_t Little16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }

std::uint32_t Little32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

struct BmpHeader {
    std::uint16_t type;
    std::uint32_t dataOffset;
    std::int32_t width;
    std::int32_t height;  // negative: rows stored top-down
    std::uint16_t bitCount;
    std::uint32_t compression;

    std::int64_t Rows() const { return height < 0 ? -std::int64_t{height} : height; }
    bool TopDown() const { return height < 0; }
    bool SizeAllowed() const { return height != 0 && PictureSizeAllowed(width, Rows()); }
    bool Readable() const {
        return type == kBitmapType && compression == 0 && (bitCount == 16 || bitCount == 24 || bitCount == 32) &&
               SizeAllowed();
    }
    // Bytes per stored row: whole pixels, padded to 4 bytes.
    std::uint32_t Stride() const {
        const std::uint64_t bytes = (std::uint64_t{bitCount} * static_cast<std::uint64_t>(width)) / 8 + 3;
        return static_cast<std::uint32_t>(bytes & ~std::uint64_t{3});
    }
    // Where the rows start, counted from the file's first byte: an offset
    // pointing into the header means the rows follow it.
    std::uint64_t RowsOffset() const { return std::max(dataOffset, kHeaderSize); }
};

// Reads the 54 header bytes from the stream's position; false when fewer come.
bool ReadHeader(IKStream* stream, BmpHeader& header) {
    std::uint8_t bytes[kHeaderSize];
    if (stream->Read(bytes, kHeaderSize) != kHeaderSize) return false;
    header.type = Little16(bytes);
    header.dataOffset = Little32(bytes + 10);
    header.width = static_cast<std::int32_t>(Little32(bytes + 18));
    header.height = static_cast<std::int32_t>(Little32(bytes + 22));
    header.bitCount = Little16(bytes + 28);
    header.compression = Little32(bytes + 30);
    return true;
}

// 5-5-5 component to 8 bits, truncating: 31 gives 255, 16 gives 131, 1 gives 8.
std::uint32_t Expand5(std::uint32_t component) { return component * 255 / 31; }

// One stored row into picture pixels (B, G, R, fourth byte).
void ConvertRow(const std::uint8_t* row, std::uint32_t* pixels, std::int32_t width, std::uint16_t bitCount) {
    for (std::int32_t x = 0; x < width; ++x) {
        switch (bitCount) {
        case 16: {
            const std::uint32_t word = Little16(row + 2 * x);
            pixels[x] = Expand5(word & 31) | Expand5((word >> 5) & 31) << 8 | Expand5((word >> 10) & 31) << 16;
            break;
        }
        case 24: {
            const std::uint8_t* p = row + 3 * x;
            pixels[x] = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
            break;
        }
        default:
            pixels[x] = Little32(row + 4 * x);
            break;
        }
    }
}

// Reads the rows in file order into the picture; a row the stream cannot
// supply in full keeps zeros for its missing bytes, and reading stops there.
void ReadRows(IKStream* stream, const BmpHeader& header, IKBg& picture) {
    const std::uint32_t stride = header.Stride();
    const auto rows = static_cast<std::int32_t>(header.Rows());
    std::vector<std::uint8_t> row(stride);
    std::uint32_t** lines = picture.GetLines();
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint32_t read = stream->Read(row.data(), stride);
        if (read == 0) return;
        std::fill(row.begin() + read, row.end(), std::uint8_t{0});
        const std::int32_t y = header.TopDown() ? r : rows - 1 - r;
        ConvertRow(row.data(), lines[y], header.width, header.bitCount);
        if (read < stride) return;
    }
}

}  // namespace

HRESULT KLibBMPLoader::CanLoad(IKStream* stream) {
    if (!stream) return E_FAIL;
    StreamPositionKeeper start(stream);
    BmpHeader header{};
    return ReadHeader(stream, header) && header.Readable() ? S_OK : E_FAIL;
}

HRESULT KLibBMPLoader::GetInfo(IKStream* stream, BgImageInfo* info) {
    if (!stream || !info) return E_FAIL;
    StreamPositionKeeper start(stream);
    BmpHeader header{};
    if (!ReadHeader(stream, header) || !header.SizeAllowed()) return E_FAIL;
    info->width = header.width;
    info->height = static_cast<std::int32_t>(header.Rows());
    info->hasAlpha = header.bitCount == 32 ? 1 : 0;
    return S_OK;
}

HRESULT KLibBMPLoader::Load(IKStream* stream, IKBg** out, bool useGdi) {
    if (!stream || !out) return E_FAIL;
    StreamPositionKeeper start(stream);
    try {
        BmpHeader header{};
        if (!ReadHeader(stream, header) || !header.Readable()) return E_FAIL;
        ref_ptr<IKBg> picture = NewCodecPicture();
        if (!picture || picture->Create(header.width, static_cast<std::int32_t>(header.Rows()), false, useGdi) != S_OK)
            return E_FAIL;

        // Rows beyond the end of the stream are not there to read: they stay 0
        // and the stream stays after the header.
        const std::uint64_t rowsAt = std::uint64_t{start.Position()} + header.RowsOffset();
        if (rowsAt <= stream->GetSize()) {
            stream->Seek(static_cast<std::uint32_t>(rowsAt));
            ReadRows(stream, header, *picture);
        }
        HandOverPicture(picture, out);
        start.Keep();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}
