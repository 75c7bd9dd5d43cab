// The PSD reader's items: resources, layer records, channels and the layer
// pictures built from them.
#include <algorithm>

#include "data/psd_input.h"
#include "data/psd_reader.h"

namespace {

constexpr std::uint16_t kPacked = 1;
// The most bytes one control byte and its data unpack to (a repeat of 128
// from two bytes): a packed size is never believed to unpack to more.
constexpr std::uint64_t kMostUnpackedPerTwoBytes = 128;

// Unpacks one row into exactly `width` bytes; false when it would write past
// the row, read past its bytes, or leave the row short. Control byte n: 0 to
// 127 copies the next n + 1 bytes, -1 to -127 repeats the next byte 1 - n
// times, -128 does nothing.
bool UnpackRow(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t width) {
    std::size_t read = 0;
    std::size_t written = 0;
    while (read < inSize) {
        // The control byte is signed: 0x02 copies the next 3 bytes, while 0xFE is -2 and repeats
        // the next byte 3 times.
        const auto control = static_cast<std::int8_t>(in[read++]);
        if (control >= 0) {
            const std::size_t n = static_cast<std::size_t>(control) + 1;
            // read never passes inSize and written never passes width, so these subtractions
            // cannot wrap. Both checks must come before the copy.
            if (n > inSize - read || n > width - written) return false;
            std::copy_n(in + read, n, out + written);
            read += n;
            written += n;
        } else if (control == -128) {
            // Writers pad rows with it: it stands for nothing.
            continue;
        } else {
            const std::size_t n = static_cast<std::size_t>(1 - control);
            if (read >= inSize || n > width - written) return false;
            std::fill_n(out + written, n, in[read++]);
            written += n;
        }
    }
    return written == width;
}

}  // namespace

// CPictRsc

CPictRsc::CPictRsc(IKStream* stream, std::uint32_t dataOffset, std::uint16_t id, std::string name,
                   std::uint32_t dataSize)
    : m_dataOffset(dataOffset), m_id(id), m_name(std::move(name)), m_dataSize(dataSize) {
    m_stream.ResetCom(stream);
}

// The stream is shared with the document and its other items, so its position is saved and put
// back on success and failure alike. A loaded resource returns at once; a failed load keeps no
// data and can be tried again. m_loaded, not the size of m_data, tells the two apart, since a
// resource of 0 bytes loads successfully.
bool CPictRsc::Load() {
    if (m_loaded) return true;
    if (!m_stream) return false;
    const std::uint32_t saved = m_stream->Tell();
    PsdInput input(m_stream.Get());
    const bool read = input.MoveTo(m_dataOffset) && input.Bytes(m_data, m_dataSize, input.Size());
    m_stream->Seek(saved);
    if (!read) m_data.clear();
    m_loaded = read;
    return read;
}

// Takes over the loaded data along with the fields, so a copy of a loaded resource does not read
// again. The link to the next list item is not copied: this item stays in its own list.
void CPictRsc::CopyFrom(const CPictRsc& other) {
    if (&other == this) return;
    m_stream = other.m_stream;
    m_dataOffset = other.m_dataOffset;
    m_id = other.m_id;
    m_name = other.m_name;
    m_dataSize = other.m_dataSize;
    m_data = other.m_data;
    m_loaded = other.m_loaded;
}

// CPsdChannel

bool CPsdChannel::Load() {
    if (loaded) return true;
    // Fewer than 2 bytes cannot hold the compression field that opens the data.
    if (!stream || dataLength < 2) return false;
    const std::uint32_t saved = stream->Tell();
    PsdInput input(stream.Get());
    // Added in 64 bits, as offset and length together may pass the 32-bit range.
    const std::uint64_t end = static_cast<std::uint64_t>(dataOffset) + dataLength;
    const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
    std::uint16_t compression = 0;
    bool read = input.MoveTo(dataOffset) && input.U16(compression, end);
    if (read) read = compression == kPacked ? LoadPacked(input, end, count) : LoadRaw(input, end, count);
    stream->Seek(saved);
    // A packed channel may fail after some rows are already unpacked; Free drops them so that no
    // partial picture remains.
    if (!read) Free();
    loaded = read;
    return read;
}

// One byte per pixel follows the compression field: 100 x 50 needs 5000 bytes before `end`. Bytes
// checks that before it sizes the vector, and any bytes left over are ignored.
bool CPsdChannel::LoadRaw(PsdInput& input, std::uint64_t end, std::uint64_t count) {
    return input.Bytes(pixels, count, end);
}

// The data starts with a table of big-endian 16-bit packed lengths, one per row, followed by the
// rows themselves. All sizes are checked against the bytes at hand before the pixels are
// allocated.
bool CPsdChannel::LoadPacked(PsdInput& input, std::uint64_t end, std::uint64_t count) {
    if (height > input.RemainingTo(end) / 2) return false;
    std::vector<std::uint8_t> table;
    if (!input.Bytes(table, static_cast<std::uint64_t>(height) * 2, end)) return false;
    std::uint64_t packedTotal = 0;
    for (std::size_t i = 0; i + 1 < table.size(); i += 2) packedTotal += (table[i] << 8) | table[i + 1];
    if (!input.Fits(packedTotal, end)) return false;
    // Width and height come from the layer record, so a tiny channel could declare a huge picture.
    // With packedTotal = 10 at most 5 * 128 + 128 = 768 pixels are accepted; the added 128 allows
    // for the odd byte that the division drops.
    if (count > packedTotal / 2 * kMostUnpackedPerTwoBytes + kMostUnpackedPerTwoBytes) return false;
    pixels.assign(static_cast<std::size_t>(count), 0);
    std::vector<std::uint8_t> row;
    for (std::uint32_t y = 0; y < height; ++y) {
        // y * 2u cannot wrap, because the first check held height to half of the bytes remaining.
        const std::uint32_t rowSize = (table[y * 2u] << 8) | table[y * 2u + 1];
        if (!input.Bytes(row, rowSize, end)) return false;
        // Each row is unpacked by itself and must fill its width exactly, so a run never carries
        // over into the next row.
        if (!UnpackRow(row.data(), row.size(), pixels.data() + static_cast<std::size_t>(y) * width, width)) {
            return false;
        }
    }
    return true;
}

void CPsdChannel::Free() {
    pixels.clear();
    // clear() alone would keep the capacity. After Free, Load can read the channel again.
    pixels.shrink_to_fit();
    loaded = false;
}

// CLayer

CLayer::~CLayer() { m_channels.Clear(); }

// With duplicate ids the first channel in file order wins. The channel stays owned by the layer.
CPsdChannel* CLayer::FindChannel(std::int16_t id) const {
    for (CPsdChannel& channel : m_channels) {
        if (channel.id == id) return &channel;
    }
    return nullptr;
}

void CLayer::FreeChannelData() {
    for (CPsdChannel& channel : m_channels) channel.Free();
}

// Reads the record's fields in file order. The channels get their sizes only at the end, because
// the mask rectangle comes in the extra data after the channel records. Their stream and
// dataOffset are set later, by CPsdDocument::ReadLayers, so Load cannot work before that.
bool CLayer::Read(PsdInput& input, std::uint64_t end) {
    if (!input.I32(m_top, end) || !input.I32(m_left, end) || !input.I32(m_bottom, end) ||
        !input.I32(m_right, end)) {
        return false;
    }
    // Keeps the differences in GetWidth and GetHeight from being negative. Equal sides pass and
    // give a layer without pixels.
    if (m_bottom < m_top || m_right < m_left) return false;
    if (!ReadChannelRecords(input, end)) return false;
    if (!input.Skip(4, end) || !input.Bytes(m_blendKey, 4, end)) return false;  // blend signature, key
    m_blendKey[4] = '\0';
    if (!input.U8(m_opacity, end) || !input.U8(m_clipping, end) || !input.U8(m_flags, end) ||
        !input.Skip(1, end)) {
        return false;
    }
    if (!ReadExtraData(input, end)) return false;
    for (CPsdChannel& channel : m_channels) {
        // Only a user mask with a rectangle of its own has its own size, such as top 10 and bottom
        // 60 for 50 rows. Without that rectangle it takes the layer's size, which MaskValue relies
        // on.
        const bool ownRect = channel.id == CPsdChannel::kUserMask && m_mask.present;
        channel.width = ownRect ? static_cast<std::uint32_t>(std::int64_t{m_mask.right} - m_mask.left) : GetWidth();
        channel.height = ownRect ? static_cast<std::uint32_t>(std::int64_t{m_mask.bottom} - m_mask.top) : GetHeight();
    }
    return true;
}

bool CLayer::ReadChannelRecords(PsdInput& input, std::uint64_t end) {
    std::uint16_t count = 0;
    // Each record takes 6 bytes, a 2-byte id and a 4-byte length, so a count that cannot fit fails
    // before a channel is created.
    if (!input.U16(count, end) || !input.Fits(static_cast<std::uint64_t>(count) * 6, end)) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
        auto channel = std::make_unique<CPsdChannel>();
        if (!input.I16(channel->id, end) || !input.U32(channel->dataLength, end)) return false;
        m_channels.Append(std::move(channel));
    }
    return true;
}

bool CLayer::ReadExtraData(PsdInput& input, std::uint64_t end) {
    std::uint32_t length = 0;
    if (!input.U32(length, end) || !input.Fits(length, end)) return false;
    // The parts inside are held to extraEnd, so a wrong inner length cannot reach into the next
    // layer's record.
    const std::uint64_t extraEnd = input.Position() + length;
    if (!ReadMaskData(input, extraEnd)) return false;
    std::uint32_t rangesLength = 0;
    if (!input.U32(rangesLength, extraEnd) || !input.Skip(rangesLength, extraEnd)) return false;
    std::uint8_t nameLength = 0;
    if (!input.U8(nameLength, extraEnd)) return false;
    m_name.assign(nameLength, '\0');
    if (!input.Bytes(m_name.data(), nameLength, extraEnd)) return false;
    // The name's padding and any further extra data are skipped.
    return input.MoveTo(extraEnd);
}

// The mask block starts with the mask's rectangle and default value; only
// those are kept.
bool CLayer::ReadMaskData(PsdInput& input, std::uint64_t end) {
    std::uint32_t length = 0;
    if (!input.U32(length, end) || !input.Fits(length, end)) return false;
    const std::uint64_t maskEnd = input.Position() + length;
    constexpr std::uint32_t kRectAndDefault = 17;
    // 17 is four 4-byte sides and one byte. A shorter block, an empty one included, leaves the
    // mask not present and is stepped over.
    if (length >= kRectAndDefault) {
        // Filled locally and stored only once the rectangle is checked, so m_mask never holds half
        // a mask.
        CLayerMask mask;
        if (!input.I32(mask.top, maskEnd) || !input.I32(mask.left, maskEnd) || !input.I32(mask.bottom, maskEnd) ||
            !input.I32(mask.right, maskEnd) || !input.U8(mask.defaultValue, maskEnd)) {
            return false;
        }
        if (mask.bottom < mask.top || mask.right < mask.left) return false;
        mask.present = true;
        m_mask = mask;
    }
    return input.MoveTo(maskEnd);
}

// CPsdDocument's layer pictures

namespace {

// The mask value over the layer's pixel (x, y): inside the mask's own
// rectangle its pixel, outside it the mask's default value.
std::uint8_t MaskValue(const CLayer& layer, const CPsdChannel& mask, std::uint32_t x, std::uint32_t y) {
    const CLayerMask& rect = layer.GetMask();
    if (!rect.present) return mask.pixels[static_cast<std::size_t>(y) * mask.width + x];
    // Moves the pixel from layer to mask coordinates, signed since the mask may start further
    // right or lower. With layer left 10 and mask left 15, x = 3 gives -2, outside, and x = 7
    // gives column 2.
    const std::int64_t mx = static_cast<std::int64_t>(layer.GetLeft()) + x - rect.left;
    const std::int64_t my = static_cast<std::int64_t>(layer.GetTop()) + y - rect.top;
    if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height) return rect.defaultValue;
    return mask.pixels[static_cast<std::size_t>(my) * mask.width + static_cast<std::size_t>(mx)];
}

}  // namespace

std::unique_ptr<CRGBLayer> CPsdDocument::MakeRGBLayer(CLayer& layer) const {
    // Channel data is one byte per pixel only at depth 8.
    if (m_colorMode != kModeRgb || m_depth != 8) return nullptr;
    CPsdChannel* red = layer.FindChannel(CPsdChannel::kRed);
    CPsdChannel* green = layer.FindChannel(CPsdChannel::kGreen);
    CPsdChannel* blue = layer.FindChannel(CPsdChannel::kBlue);
    CPsdChannel* alpha = layer.FindChannel(CPsdChannel::kTransparency);
    CPsdChannel* mask = layer.FindChannel(CPsdChannel::kUserMask);
    // The three colours are required; transparency and user mask are optional.
    if (!red || !green || !blue) return nullptr;
    const bool loaded = red->Load() && green->Load() && blue->Load() && (!alpha || alpha->Load()) &&
                        (!mask || mask->Load());
    if (!loaded) {
        // Some channels may have loaded before the one that failed, so all of them are freed.
        layer.FreeChannelData();
        return nullptr;
    }

    auto image = std::make_unique<CRGBLayer>();
    image->width = layer.GetWidth();
    image->height = layer.GetHeight();
    // Red's count serves the other colours and alpha too: CLayer::Read gave them all the layer's
    // size, and a successful Load leaves exactly width x height bytes. Only the mask may differ,
    // hence MaskValue.
    const std::size_t count = red->pixels.size();
    image->color.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        image->color[i * 3] = blue->pixels[i];
        image->color[i * 3 + 1] = green->pixels[i];
        image->color[i * 3 + 2] = red->pixels[i];
    }
    if (alpha) {
        image->alpha = alpha->pixels;
    } else {
        // Without a transparency channel every pixel starts opaque.
        image->alpha.assign(count, 0xFF);
    }
    // A layer without width or without height has no pixel to mask, though its
    // other side may declare two billion rows or columns to walk.
    if (mask && count != 0) {
        for (std::uint32_t y = 0; y < image->height; ++y) {
            for (std::uint32_t x = 0; x < image->width; ++x) {
                std::uint8_t& a = image->alpha[static_cast<std::size_t>(y) * image->width + x];
                // Adding 1 lets the shift stand in for a division by 255: a mask of 255 leaves any
                // alpha unchanged, a mask of 0 gives 0, and 128 under 128 gives 129 * 128 >> 8 =
                // 64.
                a = static_cast<std::uint8_t>(((a + 1) * MaskValue(layer, *mask, x, y)) >> 8);
            }
        }
    }
    // The image holds its own copies, so the channels can go; another call for this layer reads
    // them from the stream again.
    layer.FreeChannelData();
    return image;
}
