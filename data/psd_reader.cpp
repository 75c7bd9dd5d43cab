#include "data/psd_reader.h"

#include <cstring>

#include "data/psd_input.h"

namespace {

constexpr char kSignature[] = "8BPS";
constexpr char kResourceSignature[] = "8BIM";
constexpr std::uint16_t kVersion = 1;
constexpr std::uint16_t kHighestKnownMode = 9;
constexpr std::uint16_t kRaw = 0;
constexpr std::uint16_t kPacked = 1;

bool HasSignature(const char (&bytes)[4], const char* signature) { return std::memcmp(bytes, signature, 4) == 0; }

}  // namespace

void CPsdDocument::Clear() {
    m_stream.Reset();
    m_channels = 0;
    m_height = m_width = 0;
    m_depth = 0;
    m_colorMode = -1;
    m_colorModeData.clear();
    m_resources.Clear();
    m_layers.Clear();
    m_channelNames.clear();
    m_merged = CPsdMergedImage{};
}

bool CPsdDocument::Read(IKStream* stream) {
    Clear();
    if (!stream) return false;
    m_stream.ResetCom(stream);
    PsdInput input(stream);
    const bool read =
        ReadHeader(input) && ReadColorModeData(input) && ReadResources(input) && ReadLayerSection(input);
    if (read) ReadMergedImage(input);
    // A document read halfway would look whole to its users.
    if (!read || !ReadChannelNames()) {
        Clear();
        return false;
    }
    return true;
}

bool CPsdDocument::ReadHeader(PsdInput& input) {
    const std::uint64_t end = input.Size();
    char signature[4];
    std::uint16_t version = 0;
    if (!input.Bytes(signature, 4, end) || !HasSignature(signature, kSignature)) return false;
    if (!input.U16(version, end) || version != kVersion) return false;
    std::uint16_t mode = 0;
    if (!input.Skip(6, end) || !input.U16(m_channels, end) || !input.U32(m_height, end) ||
        !input.U32(m_width, end) || !input.U16(m_depth, end) || !input.U16(mode, end)) {
        return false;
    }
    m_colorMode = mode <= kHighestKnownMode ? mode : -1;
    return true;
}

bool CPsdDocument::ReadColorModeData(PsdInput& input) {
    std::uint32_t length = 0;
    return input.U32(length, input.Size()) && input.Bytes(m_colorModeData, length, input.Size());
}

bool CPsdDocument::ReadResources(PsdInput& input) {
    std::uint32_t length = 0;
    if (!input.U32(length, input.Size()) || !input.Fits(length, input.Size())) return false;
    const std::uint64_t end = input.Position() + length;
    bool more = true;
    while (more && input.RemainingTo(end) > 0) {
        if (!ReadResourceBlock(input, end, &more)) return false;
    }
    return input.MoveTo(end);
}

bool CPsdDocument::ReadResourceBlock(PsdInput& input, std::uint64_t end, bool* more) {
    char signature[4];
    // Anything but a block ends the section (a few bytes of padding too).
    if (!input.Fits(4, end)) {
        *more = false;
        return true;
    }
    if (!input.Bytes(signature, 4, end)) return false;
    if (!HasSignature(signature, kResourceSignature)) {
        *more = false;
        return true;
    }
    std::uint16_t id = 0;
    std::uint8_t nameLength = 0;
    if (!input.U16(id, end) || !input.U8(nameLength, end)) return false;
    std::string name(nameLength, '\0');
    if (!input.Bytes(name.data(), nameLength, end)) return false;
    // Length byte and name together take an even number of bytes.
    if (nameLength % 2 == 0 && !input.Skip(1, end)) return false;
    std::uint32_t size = 0;
    if (!input.U32(size, end)) return false;
    const auto dataOffset = static_cast<std::uint32_t>(input.Position());
    if (!input.Skip(size, end)) return false;
    // The data is padded to an even size; a last block may lack the pad.
    if (size % 2 != 0 && input.RemainingTo(end) > 0 && !input.Skip(1, end)) return false;
    m_resources.Append(std::make_unique<CPictRsc>(m_stream.Get(), dataOffset, id, std::move(name), size));
    return true;
}

bool CPsdDocument::ReadLayerSection(PsdInput& input) {
    std::uint32_t length = 0;
    if (!input.U32(length, input.Size()) || !input.Fits(length, input.Size())) return false;
    const std::uint64_t end = input.Position() + length;
    if (length != 0) {
        std::uint32_t infoLength = 0;
        if (!input.U32(infoLength, end) || !input.Fits(infoLength, end)) return false;
        const std::uint64_t infoEnd = input.Position() + infoLength;
        if (infoLength != 0 && !ReadLayers(input, infoEnd)) return false;
    }
    // The global layer mask that follows is not needed.
    return input.MoveTo(end);
}

bool CPsdDocument::ReadLayers(PsdInput& input, std::uint64_t end) {
    std::int16_t signedCount = 0;
    if (!input.I16(signedCount, end)) return false;
    // A negative count says the first alpha channel holds the merged
    // transparency; the number of layers is its absolute value.
    const int count = signedCount < 0 ? -static_cast<int>(signedCount) : signedCount;
    for (int i = 0; i < count; ++i) {
        auto layer = std::make_unique<CLayer>(this);
        if (!layer->Read(input, end)) return false;
        m_layers.Append(std::move(layer));
    }
    // The channel data follows the records, layer by layer.
    for (CLayer& layer : m_layers) {
        for (CPsdChannel& channel : layer.GetChannels()) {
            channel.stream = m_stream;
            channel.dataOffset = static_cast<std::uint32_t>(input.Position());
            if (!input.Skip(channel.dataLength, end)) return false;
        }
    }
    return true;
}

void CPsdDocument::ReadMergedImage(PsdInput& input) {
    const std::uint64_t end = input.Size();
    m_merged.offset = static_cast<std::uint32_t>(input.Position());
    if (!input.U16(m_merged.compression, end)) return;
    m_merged.present = true;
    const std::uint64_t rows = static_cast<std::uint64_t>(m_height) * m_channels;
    if (m_merged.compression == kRaw) {
        // At most 2^45 bytes a row (32-bit width, 16-bit depth), 2^48 rows.
        const std::uint64_t rowBytes = (static_cast<std::uint64_t>(m_width) * m_depth + 7) / 8;
        if (rows != 0 && rowBytes > (UINT64_MAX - 2) / rows) return;
        m_merged.size = rowBytes * rows + 2;
        m_merged.complete = input.Fits(m_merged.size - 2, end);
    } else if (m_merged.compression == kPacked) {
        std::vector<std::uint8_t> table;
        // Checked by division first, so the table's size cannot overflow.
        if (rows > input.RemainingTo(end) / 2 || !input.Bytes(table, rows * 2, end)) return;
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i + 1 < table.size(); i += 2) sum += (table[i] << 8) | table[i + 1];
        m_merged.size = sum;
        m_merged.complete = input.Fits(sum, end);
    }
    // Any other coding carries no size the reader could know: its record
    // stops at the compression field.
}

bool CPsdDocument::ReadChannelNames() {
    CPictRsc* names = nullptr;
    for (CPictRsc& resource : m_resources) {
        if (resource.GetId() == kAlphaNamesResource) {
            names = &resource;
            break;
        }
    }
    if (!names) return true;
    if (!names->Load()) return false;
    std::vector<std::string> result{"red", "green", "blue"};
    const std::vector<std::uint8_t>& data = names->GetData();
    std::size_t position = 0;
    while (position < data.size()) {
        const std::size_t length = data[position];
        // A name stays inside its block.
        if (length > data.size() - position - 1) return false;
        result.emplace_back(reinterpret_cast<const char*>(data.data()) + position + 1, length);
        position += 1 + length;
    }
    m_channelNames = std::move(result);
    return true;
}
