/*
 * Moves a picture's info entries to and from a sealed stream, with a KLibSealStream in memory
 * between the two. Reading unseals the whole block first, parses it with InfoContentReader and
 * stores the entries only when all have been parsed. Writing gathers the entries, lays them out in
 * the memory stream and seals that to the target in a single last step, so a failed layout leaves
 * the target untouched.
 */
#include "image/bg_info_block.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/buffer.h"
#include "data/seal_stream.h"
#include "image/codec_support.h"
#include "kernel/ref_ptr.h"

namespace {

using InfoEntry = std::pair<std::string, ref_ptr<IKBuffer>>;

// Reads the unsealed content, which lies in memory, checking each length
// against what is left before making anything of that size.
class InfoContentReader {
public:
    explicit InfoContentReader(IKStream* content) : m_content(content) {}

    // A word of 0x80000000 or more turns negative in the conversion and is refused.
    bool ReadCount(std::int32_t& count) {
        std::uint32_t value = 0;
        if (!ReadWord(value)) return false;
        count = static_cast<std::int32_t>(value);
        return count >= 0;
    }

    // Both lengths are compared with the bytes left before the string or buffer is made, so a
    // false length cannot cause a huge allocation. The entry is assigned only after both parts
    // were read in full.
    bool ReadEntry(InfoEntry& entry) {
        std::uint32_t nameLength = 0;
        if (!ReadWord(nameLength) || nameLength > Left()) return false;
        std::string name(nameLength, '\0');
        if (m_content->Read(name.data(), nameLength) != nameLength) return false;
        std::uint32_t dataLength = 0;
        if (!ReadWord(dataLength) || dataLength > Left()) return false;
        ref_ptr<IKBuffer> data = CreateBuffer(dataLength);
        if (!data || m_content->Read(data->GetPointer(), dataLength) != dataLength) return false;
        // The name is the text up to its first zero byte.
        entry = {std::string(name.c_str()), data};
        return true;
    }

private:
    std::uint32_t Left() const {
        const std::uint32_t size = m_content->GetSize();
        const std::uint32_t position = m_content->Tell();
        // A plain unsigned subtraction would wrap to a huge count if the position lay past the
        // end.
        return position < size ? size - position : 0;
    }

    bool ReadWord(std::uint32_t& value) {
        std::uint8_t bytes[4];
        if (m_content->Read(bytes, 4) != 4) return false;
        // Assembled byte by byte, so the result does not depend on the machine's byte order: 01 02
        // 00 00 gives 513.
        value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                std::uint32_t{bytes[3]} << 24;
        return true;
    }

    IKStream* m_content;
};

bool WriteWord(IKStream* stream, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return stream->Write(bytes, 4) == 4;
}

bool WriteBytes(IKStream* stream, const void* bytes, std::uint32_t size) {
    // An empty block is its length word alone; its pointer, which may be null, is never handed to
    // Write.
    return WriteWord(stream, size) && (size == 0 || stream->Write(bytes, size) == size);
}

// The entries the picture hands out, in its order.
std::vector<std::pair<ref_ptr<IKBuffer>, ref_ptr<IKBuffer>>> EntriesOf(IKBg* picture) {
    std::vector<std::pair<ref_ptr<IKBuffer>, ref_ptr<IKBuffer>>> entries;
    std::int32_t count = 0;
    picture->GetNumInfo(&count);
    for (std::int32_t i = 0; i < count; ++i) {
        ref_ptr<IKBuffer> name;
        ref_ptr<IKBuffer> data;
        // An entry that cannot be fetched is skipped, so the result may be shorter than
        // GetNumInfo's count.
        if (PictureInfoEntry(*picture, i, name, data)) entries.emplace_back(name, data);
    }
    return entries;
}

// Bytes of a name buffer up to its closing zero byte.
std::uint32_t NameLength(IKBuffer& name) {
    // For the five bytes of "info" and its zero this gives 4; without a zero the whole buffer
    // counts.
    const auto* bytes = static_cast<const char*>(name.GetPointer());
    const void* zero = bytes ? std::memchr(bytes, 0, name.GetSize()) : nullptr;
    return zero ? static_cast<std::uint32_t>(static_cast<const char*>(zero) - bytes) : name.GetSize();
}

}  // namespace

HRESULT ReadBgInfoBlock(IKBg* picture, IKStream* stream) {
    if (!picture || !stream) return E_FAIL;
    // Cleared before anything can fail, so every later error leaves the picture without entries.
    picture->ClearInfo();
    ref_ptr<KLibSealStream> content = ref_ptr<KLibSealStream>::New();
    if (!content->LoadStream(stream)) return E_FAIL;

    InfoContentReader reader(content.Get());
    std::int32_t count = 0;
    if (!reader.ReadCount(count)) return E_FAIL;
    // Every entry is read before any is stored: a block that breaks off
    // leaves the picture without entries.
    std::vector<InfoEntry> entries;
    // The count needs no upper bound: each entry takes at least its two length words, 8 bytes, so
    // an exaggerated count soon fails in ReadEntry.
    for (std::int32_t i = 0; i < count; ++i) {
        InfoEntry entry;
        if (!reader.ReadEntry(entry)) return E_FAIL;
        entries.push_back(std::move(entry));
    }
    for (const InfoEntry& entry : entries) picture->SetInfo(entry.first.c_str(), entry.second.Get());
    return S_OK;
}

bool WriteBgInfoBlock(IKStream* stream, IKBg* picture) {
    if (!stream || !picture) return false;
    const auto entries = EntriesOf(picture);
    ref_ptr<KLibSealStream> content = ref_ptr<KLibSealStream>::New();
    // The count comes from the gathered entries, not from GetNumInfo, so it matches what follows
    // even when some were skipped.
    bool written = WriteWord(content.Get(), static_cast<std::uint32_t>(entries.size()));
    for (const auto& [name, data] : entries) {
        written = written && WriteBytes(content.Get(), name->GetPointer(), NameLength(*name)) &&
                  WriteBytes(content.Get(), data->GetPointer(), data->GetSize());
    }
    if (!written) return false;
    // The sealed image is the header plus the content, so any other total from SaveStream means a
    // short write.
    const std::uint32_t expected = KLibSealStream::kHeaderSize + content->GetSize();
    return content->SaveStream(stream) == expected;
}
