/*
 * Holds an 8-bit map, one byte per pixel, that can be made blank, computed as grey values from a
 * picture, or read from and written to a stream. Create, Load and Destroy all hand their result to
 * Adopt, which sets pixels, size and pitch together, so the three always agree. A stored map is a
 * 20-byte little-endian header followed by the packed pixels. CanLoad only looks at the header and
 * puts the stream back, so Load can follow from the same position.
 */
#include "image/alpha_map.h"

#include <cstring>
#include <new>

#include "data/copy_stream.h"
#include "image/bg.h"
#include "image/picture_limits.h"

namespace {

constexpr std::uint32_t kMagic = 0x50414D41u;  // "AMAP"
constexpr std::uint32_t kHeaderSize = 20;
constexpr std::uint16_t kDepth = 8;

// The header fields the loader needs, not an image of the 20 bytes: ParseHeader picks them from
// offsets 0, 4, 6, 12 and 16.
struct Header {
    std::uint32_t magic = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
};

std::uint32_t ReadU32(const std::uint8_t* p) {
    // Widened before shifting, because a top byte of 128 or more shifted by 24 would not fit a
    // signed int.
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void WriteU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void WriteU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Depth (bytes 8, 9) is not read back; the padding (10, 11) is written as 0
// and never read.
Header ParseHeader(const std::uint8_t* bytes) {
    return {ReadU32(bytes), ReadU16(bytes + 4), ReadU16(bytes + 6), ReadU32(bytes + 12), ReadU32(bytes + 16)};
}

bool ReadHeader(IKStream& stream, Header& header) {
    std::uint8_t bytes[kHeaderSize];
    if (stream.Read(bytes, kHeaderSize) != kHeaderSize) return false;
    header = ParseHeader(bytes);
    return header.magic == kMagic;
}

// The grey value of one pixel, in unsigned 32-bit arithmetic: the weights add
// up to 1023, so white never reaches 255.
std::uint8_t GreyOf(std::uint32_t pixel, bool hasAlpha) {
    const std::uint32_t b = pixel & 255, g = (pixel >> 8) & 255, r = (pixel >> 16) & 255, a = pixel >> 24;
    // White gives 1023 * 255 = 260865, and shifting by 10 makes that 254. With an alpha of 255 the
    // product is 66520575, still within 32 bits, and shifting by 18 makes it 253.
    const std::uint32_t weighted = 306 * r + 600 * g + 117 * b;
    return static_cast<std::uint8_t>(hasAlpha ? (weighted * a) >> 18 : weighted >> 10);
}

// Gives null instead of throwing when memory runs out, so callers can return E_FAIL. The bytes are
// not cleared.
std::unique_ptr<std::uint8_t[]> NewBytes(std::size_t count) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[count == 0 ? 1 : count]);
}

}  // namespace

void KLibAlphaMap::Adopt(std::unique_ptr<std::uint8_t[]> pixels, std::int32_t width, std::int32_t height) {
    m_pixels = std::move(pixels);
    m_extent = {width, height};
    // Rows follow each other without padding; Save and Load rely on this when they treat the
    // pixels as one block of width * height bytes.
    m_pitch = width;
}

HRESULT KLibAlphaMap::Create(std::int32_t width, std::int32_t height) {
    // The old map goes first, so a failed Create leaves an empty map, not the previous one.
    Destroy();
    if (width < 0 || height < 0) return E_FAIL;
    // Multiplied in 64 bits so that the limit below sees the true product: 65536 by 65536 would
    // wrap to 0 in 32 bits.
    const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (count > UINT32_MAX) return E_FAIL;
    std::unique_ptr<std::uint8_t[]> pixels = NewBytes(count);
    if (!pixels) return E_FAIL;
    Adopt(std::move(pixels), width, height);
    return Clear();
}

HRESULT KLibAlphaMap::CreateFromBg(IKBg* picture) {
    if (!picture) return E_FAIL;
    const KLibSize extent = *picture->GetExtent();
    const HRESULT created = Create(extent.width, extent.height);
    if (FAILED(created)) return created;
    std::uint32_t* const* rows = picture->GetLines();
    // A picture without rows still succeeds and leaves the map all zero, as Create cleared it.
    if (!rows) return S_OK;
    const bool hasAlpha = picture->HasAlpha();
    for (std::int32_t y = 0; y < extent.height; ++y) {
        std::uint8_t* out = m_pixels.get() + static_cast<std::size_t>(y) * m_pitch;
        for (std::int32_t x = 0; x < extent.width; ++x) out[x] = GreyOf(rows[y][x], hasAlpha);
    }
    return S_OK;
}

HRESULT KLibAlphaMap::Destroy() {
    Adopt(nullptr, 0, 0);
    return S_OK;
}

HRESULT KLibAlphaMap::Clear() {
    if (m_pixels) std::memset(m_pixels.get(), 0, static_cast<std::size_t>(m_pitch) * m_extent.height);
    return S_OK;
}

HRESULT KLibAlphaMap::Save(IKStream* stream) {
    // A map the loader would refuse is not written: no file that cannot be
    // read back (16-bit sides would also cut wider maps short).
    if (!stream || !m_pixels || !PictureSizeAllowed(m_extent.width, m_extent.height)) return E_FAIL;
    const std::uint32_t size = static_cast<std::uint32_t>(m_pitch) * static_cast<std::uint32_t>(m_extent.height);
    // Packed before anything is written, since the header must state the packed size and a failure
    // here leaves the stream untouched.
    ref_ptr<IKBuffer> packed = PackToBuffer(m_pixels.get(), size);
    if (!packed) return E_FAIL;
    std::uint8_t header[kHeaderSize] = {};
    WriteU32(header, kMagic);
    WriteU16(header + 4, static_cast<std::uint16_t>(m_extent.width));
    WriteU16(header + 6, static_cast<std::uint16_t>(m_extent.height));
    WriteU16(header + 8, kDepth);
    WriteU32(header + 12, packed->GetSize());
    WriteU32(header + 16, size);
    if (stream->Write(header, kHeaderSize) != kHeaderSize) return E_FAIL;
    if (stream->Write(packed->GetPointer(), packed->GetSize()) != packed->GetSize()) return E_FAIL;
    return S_OK;
}

// Everything is read and checked before Adopt, so a failed load keeps the map that was there. The
// stream position is not put back on failure.
HRESULT KLibAlphaMap::Load(IKStream* stream) {
    if (!stream) return E_FAIL;
    Header header;
    if (!ReadHeader(*stream, header)) return E_FAIL;
    if (!PictureSizeAllowed(header.width, header.height)) return E_FAIL;
    // The product of two 16-bit sides fits in 32 bits, so this comparison cannot be fooled by
    // wrapping.
    if (header.unpackedSize != std::uint32_t{header.width} * header.height) return E_FAIL;
    // The packed bytes must be in the stream before anything of their
    // claimed size is allocated.
    const std::uint32_t end = stream->GetSize();
    const std::uint32_t position = stream->Tell();
    // The first test keeps the subtraction from wrapping below zero. With the end at 100 and the
    // position at 20, a packed size of 80 passes and 81 is refused.
    if (position > end || header.packedSize > end - position) return E_FAIL;
    std::unique_ptr<std::uint8_t[]> packed = NewBytes(header.packedSize);
    if (!packed) return E_FAIL;
    if (stream->Read(packed.get(), header.packedSize) != header.packedSize) return E_FAIL;
    ref_ptr<IKBuffer> unpacked = UnpackToBuffer(packed.get(), header.packedSize, header.unpackedSize);
    if (!unpacked) return E_FAIL;
    packed.reset();
    std::unique_ptr<std::uint8_t[]> pixels = NewBytes(header.unpackedSize);
    if (!pixels) return E_FAIL;
    std::memcpy(pixels.get(), unpacked->GetPointer(), header.unpackedSize);
    Adopt(std::move(pixels), header.width, header.height);
    return S_OK;
}

// Tests only that a whole header is there and starts with the right magic; Load may still refuse
// its sizes.
bool KLibAlphaMap::CanLoad(IKStream* stream) {
    if (!stream) return false;
    const std::uint32_t position = stream->Tell();
    Header header;
    const bool found = ReadHeader(*stream, header);
    // Put back whether or not the header was found, so the caller can try another format or call
    // Load.
    stream->Seek(position);
    return found;
}
