// Reading tree images. Images come from outside (save files, global data,
// picture info blocks), so every size, offset, index and count is checked
// before use, and the content is built in a fresh node that replaces the
// target's content only once the whole image has loaded: a damaged image
// gives 0 and leaves the target as it was.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data/cdb_image.h"
#include "data/cdb_node.h"
#include "platform/system/debug_output.h"

namespace {

using namespace cdb_image;

// Put together byte by byte, so neither the alignment of the address nor the byte order of the
// machine matters: 10 01 00 00 (hex) gives 0x110. The casts come before the shifts to keep a high
// top byte out of the sign bit of an int.
std::uint32_t GetU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::int32_t GetI32(const std::uint8_t* at) { return static_cast<std::int32_t>(GetU32(at)); }

// One unknown code makes ReadEntries refuse the whole image. CDB_TYPE_NONE passes, and LoadValues
// skips such entries.
bool IsKnownType(std::int32_t type) {
    switch (type) {
        case kNodeType:
        case CDB_TYPE_NONE:
        case CDB_TYPE_LONG:
        case CDB_TYPE_LONG_ARRAY:
        case CDB_TYPE_STRING:
        case CDB_TYPE_STRING_ARRAY:
        case CDB_TYPE_BINARY:
            return true;
        default:
            return false;
    }
}

// One decoded row of the entry table. The name and data point into the image bytes and are not
// copied, so an entry is usable only while the image is in memory.
struct Entry {
    std::string_view name;
    std::int32_t parent;
    std::int32_t type;
    const std::uint8_t* data;
    std::uint32_t length;

    bool IsNode() const { return type == kNodeType; }
    // Entries whose names are used as keys: nodes below the loaded one and
    // values of a known kind.
    bool NameIsUsed() const { return IsNode() ? parent != kNoParent : type != CDB_TYPE_NONE; }
};

// The text of count bytes: up to the first zero byte among them.
std::string TextOf(const std::uint8_t* bytes, std::uint32_t count) {
    // The search stays within count bytes, as stored texts carry no terminator: the 5 bytes "ab",
    // zero, "cd" give "ab", and 5 bytes without a zero give all 5.
    const auto* text = reinterpret_cast<const char*>(bytes);
    const void* zero = std::memchr(text, 0, count);
    return std::string(text, zero ? static_cast<const char*>(zero) - text : count);
}

// Loads one image in stages, each leaning on the checks of the stage before. It borrows the image
// bytes, which must outlive it.
class ImageReader {
public:
    ImageReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint32_t LoadInto(KLibCDBNode& target) {
        // The order is needed: ReadEntries reads within the bounds that ReadLayout set, and
        // CheckParents looks at the types that ReadEntries decoded. The first failure stops the
        // chain.
        if (!ReadLayout() || !ReadEntries() || !CheckParents()) return 0;
        CDBRef<KLibCDBNode> fresh(new KLibCDBNode);
        if (!MakeNodes(*fresh.Get()) || !LoadValues()) return 0;
        target.TakeContentFrom(*fresh.Get());
        return m_imageSize;
    }

private:
    bool ReadLayout() {
        if (m_size < kHeaderSize || std::memcmp(m_data, "KSDB", 4) != 0) return false;
        m_count = GetU32(m_data + 4);
        // The sizes are held in 64 bits, so sums of header fields close to the 32-bit limit cannot
        // wrap and slip past the tests below.
        const std::uint64_t tableAndNames = GetU32(m_data + 8);
        const std::uint64_t dataSize = GetU32(m_data + 12);
        if (kHeaderSize + tableAndNames > m_size) return false;
        if (std::uint64_t{kEntrySize} * m_count > tableAndNames) return false;
        // The test of tableAndNames above keeps this subtraction from wrapping. Bytes after the
        // image are allowed: with 100 bytes available, 40 for table and names and 20 of data, the
        // image size is 16 + 40 + 20 = 76.
        if (dataSize > m_size - kHeaderSize - tableAndNames) return false;
        m_pool = m_data + kHeaderSize + std::uint64_t{kEntrySize} * m_count;
        // What the table leaves over is the name pool: 2 entries and 60 bytes of table and names
        // give 60 - 48 = 12 bytes of names.
        m_poolSize = tableAndNames - std::uint64_t{kEntrySize} * m_count;
        m_dataArea = m_data + kHeaderSize + tableAndNames;
        m_dataSize = dataSize;
        m_imageSize = static_cast<std::uint32_t>(kHeaderSize + tableAndNames + dataSize);
        return true;
    }

    bool ReadEntries() {
        // ReadLayout has shown that m_count rows of 24 bytes fit in the input, so a wild count
        // cannot ask for an outsized reservation.
        m_entries.reserve(m_count);
        for (std::uint32_t i = 0; i < m_count; ++i) {
            const std::uint8_t* raw = m_data + kHeaderSize + std::size_t{kEntrySize} * i;
            const std::uint32_t nameOffset = GetU32(raw);
            const std::int32_t type = GetI32(raw + 12);
            const std::uint64_t dataOffset = GetU32(raw + 16);
            const std::uint32_t dataLength = GetU32(raw + 20);
            // The reserved field at offset 4 is not looked at. An empty pool refuses any entry,
            // since even offset 0 is not below 0.
            if (nameOffset >= m_poolSize || !IsKnownType(type)) return false;
            const auto* name = reinterpret_cast<const char*>(m_pool + nameOffset);
            // The terminator has to lie inside the pool; otherwise the name would run on into the
            // data area.
            const void* end = std::memchr(name, 0, m_poolSize - nameOffset);
            if (!end) return false;
            // The sum is formed in 64 bits. An entry of length 0 may point at the very end of the
            // data area, as nothing is read there.
            if (dataOffset + dataLength > m_dataSize) return false;
            Entry entry{std::string_view(name, static_cast<const char*>(end) - name), GetI32(raw + 8), type,
                        m_dataArea + dataOffset, dataLength};
            if (entry.NameIsUsed() && !keyName::IsValid(entry.name)) return false;
            m_entries.push_back(entry);
        }
        return true;
    }

    // Every parent is -1 or a node entry; a value always has a node; the
    // parents of the nodes lead up to -1 without a cycle.
    bool CheckParents() const {
        // LoadValues uses a value's parent as an index without a further test, which holds because
        // values without a node parent are refused here.
        for (const Entry& entry : m_entries) {
            if (entry.parent == kNoParent) {
                if (!entry.IsNode()) return false;
                continue;
            }
            if (entry.parent < 0 || static_cast<std::uint32_t>(entry.parent) >= m_count) return false;
            if (!m_entries[static_cast<std::size_t>(entry.parent)].IsNode()) return false;
        }
        // kOnPath marks the climb in progress, kLeadsUp the nodes known to end at -1. If entries 1
        // and 2 name each other as parent, the climb from 1 marks 1 and 2, comes back to 1, finds
        // it on the path and fails. MakeNodes would climb such a ring without end.
        enum : std::uint8_t { kUnseen, kOnPath, kLeadsUp };
        std::vector<std::uint8_t> state(m_count, kUnseen);
        std::vector<std::size_t> path;
        for (std::size_t i = 0; i < m_count; ++i) {
            if (!m_entries[i].IsNode() || state[i] != kUnseen) continue;
            path.clear();
            std::int32_t at = static_cast<std::int32_t>(i);
            while (at != kNoParent && state[static_cast<std::size_t>(at)] == kUnseen) {
                state[static_cast<std::size_t>(at)] = kOnPath;
                path.push_back(static_cast<std::size_t>(at));
                at = m_entries[static_cast<std::size_t>(at)].parent;
            }
            if (at != kNoParent && state[static_cast<std::size_t>(at)] == kOnPath) return false;
            // Later climbs stop at these nodes, so each node is walked over once, however deep the
            // tree.
            for (std::size_t visited : path) state[visited] = kLeadsUp;
        }
        return true;
    }

    // Node entries may come in any order: the missing ancestors of each are
    // made first, from the top down. A second entry of one name under one
    // parent reuses the node.
    bool MakeNodes(KLibCDBNode& top) {
        // Indexed like m_entries. The slots of value entries stay null.
        m_made.assign(m_count, nullptr);
        std::vector<std::size_t> missing;
        for (std::size_t i = 0; i < m_count; ++i) {
            if (!m_entries[i].IsNode() || m_made[i]) continue;
            missing.clear();
            std::size_t at = i;
            while (!m_made[at]) {
                if (m_entries[at].parent == kNoParent) {
                    // Each node entry without a parent stands for top itself, so if an image has
                    // several, their children and values come together in the loaded node.
                    m_made[at] = &top;
                    break;
                }
                missing.push_back(at);
                at = static_cast<std::size_t>(m_entries[at].parent);
            }
            for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
                const Entry& entry = m_entries[*it];
                // Going backwards makes a parent before its child. If entry 5 has parent 3, and 3
                // has parent 0, missing holds 5, 3; entry 0 is already top, so 3 is made under it
                // and then 5 under 3.
                m_made[*it] = m_made[static_cast<std::size_t>(entry.parent)]->ChildForName(hash_string_ref(entry.name));
            }
        }
        return true;
    }

    bool LoadValues() {
        for (const Entry& entry : m_entries) {
            if (entry.IsNode() || entry.type == CDB_TYPE_NONE) continue;
            KLibCDBNode* node = m_made[static_cast<std::size_t>(entry.parent)];
            // The value is asked for by the entry's own type code, because LoadValue casts it
            // according to that code.
            IKCDBData* value = node->ValueForName(hash_string_ref(entry.name), static_cast<std::uint32_t>(entry.type));
            if (!value || !LoadValue(entry, value)) {
                platform::WriteDebugOutput("データエラー発生 :at " + std::string(entry.name));
                return false;
            }
        }
        return true;
    }

    // The data must fill the entry's length exactly. A second entry of one
    // name and kind rewrites the value (array elements past its count stay).
    static bool LoadValue(const Entry& entry, IKCDBData* value) {
        const std::uint8_t* data = entry.data;
        const std::uint32_t length = entry.length;
        switch (entry.type) {
            case CDB_TYPE_LONG:
                if (length != 4) return false;
                static_cast<IKCDBDataLong*>(value)->Set(GetI32(data));
                return true;
            case CDB_TYPE_STRING: {
                // Testing for 4 bytes first makes the size field readable and keeps length - 4
                // from wrapping.
                if (length < 4 || GetU32(data) != length - 4) return false;
                static_cast<IKCDBDataString*>(value)->Set(TextOf(data + 4, length - 4));
                return true;
            }
            case CDB_TYPE_BINARY: {
                auto* binary = static_cast<IKCDBDataBinary*>(value);
                // Drops the buffer that an earlier entry of the same name may have set, so that a
                // later entry of length 0 really ends without one.
                binary->SetBuffer(nullptr);
                if (length == 0) return true;  // stored without a size: no buffer
                if (length < 4 || GetU32(data) != length - 4) return false;
                return SUCCEEDED(binary->SetData(data + 4, length - 4));
            }
            case CDB_TYPE_LONG_ARRAY: {
                if (length < 4) return false;
                const std::uint32_t count = GetU32(data);
                // The division bounds the count, and the equality refuses leftover bytes: with
                // length 17 a count of 3 passes the first test, but 4 + 4 * 3 = 16 is not 17.
                if (count > (length - 4) / 4 || 4 + std::uint64_t{4} * count != length) return false;
                auto* array = static_cast<IKCDBDataLongArray*>(value);
                for (std::uint32_t i = 0; i < count; ++i)
                    array->Set(GetI32(data + 4 + 4 * std::size_t{i}), static_cast<std::int32_t>(i));
                return true;
            }
            case CDB_TYPE_STRING_ARRAY:
                return LoadStringArray(data, length, static_cast<IKCDBDataStringArray*>(value));
            default:
                return false;
        }
    }

    static bool LoadStringArray(const std::uint8_t* data, std::uint32_t length, IKCDBDataStringArray* array) {
        if (length < 4) return false;
        const std::uint32_t count = GetU32(data);
        // Each element takes at least its 4-byte length.
        if (count > (length - 4) / 4) return false;
        std::uint32_t at = 4;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each step moves forward by no more than what is left, so at never exceeds length and
            // the subtraction cannot wrap.
            if (length - at < 4) return false;
            const std::uint32_t textLength = GetU32(data + at);
            at += 4;
            if (textLength > length - at) return false;
            array->Set(TextOf(data + at, textLength).c_str(), static_cast<std::int32_t>(i));
            at += textLength;
        }
        // The texts "a" and "bc" end at 4 + (4 + 1) + (4 + 2) = 15, so any length but 15 fails for
        // them.
        return at == length;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::uint32_t m_count = 0;
    const std::uint8_t* m_pool = nullptr;
    std::uint64_t m_poolSize = 0;
    const std::uint8_t* m_dataArea = nullptr;
    std::uint64_t m_dataSize = 0;
    std::uint32_t m_imageSize = 0;
    std::vector<Entry> m_entries;
    std::vector<KLibCDBNode*> m_made;
};

}  // namespace

std::uint32_t cdb_image::Load(const std::uint8_t* data, std::size_t size, KLibCDBNode& target) {
    if (!data) return 0;
    return ImageReader(data, size).LoadInto(target);
}

std::uint32_t cdb_image::Read(IKStream& stream, KLibCDBNode& target) {
    const std::uint32_t base = stream.Tell();
    const std::uint32_t streamSize = stream.GetSize();
    // Keeps streamSize - base from wrapping in the size test further down.
    if (base > streamSize) return 0;
    std::uint8_t header[kHeaderSize];
    if (stream.Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, "KSDB", 4) != 0) return 0;
    // Nothing is allocated for more than the stream holds.
    const std::uint64_t imageSize = std::uint64_t{kHeaderSize} + GetU32(header + 8) + GetU32(header + 12);
    if (imageSize > streamSize - base) return 0;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSize));
    std::memcpy(image.data(), header, kHeaderSize);
    // The header has already been taken from the stream, so just the bytes behind it are still to
    // be read.
    const auto rest = static_cast<std::uint32_t>(imageSize - kHeaderSize);
    if (stream.Read(image.data() + kHeaderSize, rest) != rest) return 0;
    // The vector holds exactly one image, so a successful load returns imageSize and the stream
    // stands right behind it. After a refusal the stream is not moved back.
    return Load(image.data(), image.size(), target);
}

std::uint32_t KLibCDBNode::Load(IKStream* stream) { return stream ? cdb_image::Read(*stream, *this) : 0; }

std::uint32_t KLibCDBNode::LoadFromBuffer(IKBuffer* buffer) {
    if (!buffer || !buffer->GetPointer()) return 0;
    return cdb_image::Load(static_cast<const std::uint8_t*>(buffer->GetPointer()), buffer->GetSize(), *this);
}
