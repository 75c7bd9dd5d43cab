// Writing tree images: Save, SaveToBuffer, and Copy, which goes through an
// image so that a copy is exactly what a save and a load would give.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "data/cdb_image.h"
#include "data/cdb_node.h"

namespace {

// One row of the table to be written. The value pointer carries no reference, so the tree must
// stay unchanged from planning until the last byte is written.
struct PlannedEntry {
    std::string_view name;
    std::int32_t parent;
    std::int32_t type;
    IKCDBData* value;  // null for a node
    std::size_t dataLength;
};

// Writes into an image sized beforehand.
class ImageWriter {
public:
    // No method checks for room: what is written must match, byte for byte, the size that Build
    // measured.
    explicit ImageWriter(std::uint8_t* at) : m_at(at) {}

    void U32(std::uint32_t value) {
        // Lowest byte first on any machine: 0x01020304 goes out as 04 03 02 01.
        m_at[0] = static_cast<std::uint8_t>(value);
        m_at[1] = static_cast<std::uint8_t>(value >> 8);
        m_at[2] = static_cast<std::uint8_t>(value >> 16);
        m_at[3] = static_cast<std::uint8_t>(value >> 24);
        m_at += 4;
    }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Bytes(const void* data, std::size_t size) {
        // A byte block without a buffer comes here with a null pointer and size 0, which must not
        // reach memcpy.
        if (size == 0) return;
        std::memcpy(m_at, data, size);
        m_at += size;
    }
    void Text(const char* text) {
        // The terminating zero is neither counted nor written; the length in front marks the end.
        const std::size_t length = std::strlen(text);
        U32(static_cast<std::uint32_t>(length));
        Bytes(text, length);
    }

private:
    std::uint8_t* m_at;
};

// Pre-order: a node, its values, then each child's subtree in table order.
std::vector<PlannedEntry> PlanEntries(KLibCDBNode& top) {
    std::vector<PlannedEntry> entries;
    // A stack of its own in place of recursion, so a deep tree does not use up the call stack.
    // Each item carries the table index of its parent.
    std::vector<std::pair<KLibCDBNode*, std::int32_t>> pending{{&top, cdb_image::kNoParent}};
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        // Taken before the node's row is added, so it is that row's index, and the node's values
        // and children refer to it as their parent. Parents therefore come before their children
        // in the table.
        const auto index = static_cast<std::int32_t>(entries.size());
        entries.push_back({node->Name().Text(), parent, cdb_image::kNodeType, nullptr, 0});
        node->Values().ForEach([&](const hash_string&, IKCDBData* value) {
            entries.push_back({value->GetName(), index, static_cast<std::int32_t>(value->GetType()), value, 0});
        });
        // Reversed on the stack, so the first child comes out next.
        const std::size_t mark = pending.size();
        // Children a and b are appended as a, b and then turned round to b, a, so a is popped
        // first and its whole subtree gets its rows before b.
        node->Children().ForEach([&](const hash_string&, KLibCDBNode* child) { pending.emplace_back(child, index); });
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    return entries;
}

// The size of the value's data; false for a kind the image does not know.
bool MeasureValueData(IKCDBData* value, std::size_t& size) {
    // Each case must give exactly the bytes that WriteValueData puts out, or later values land at
    // wrong offsets. A text array of "a" and "bc" measures 4 + (4 + 1) + (4 + 2) = 15.
    switch (value->GetType()) {
        case CDB_TYPE_LONG:
            size = 4;
            return true;
        case CDB_TYPE_STRING:
            size = 4 + std::strlen(static_cast<IKCDBDataString*>(value)->Get());
            return true;
        case CDB_TYPE_BINARY: {
            auto* binary = static_cast<IKCDBDataBinary*>(value);
            // A block without a buffer still takes 4 bytes for its size of 0. The reader passes
            // that through SetData, so it comes back as a buffer of 0 bytes and not as no buffer.
            size = 4 + std::size_t{binary->GetPointer() ? binary->GetSize() : 0u};
            return true;
        }
        case CDB_TYPE_LONG_ARRAY:
            size = 4 + 4 * static_cast<std::size_t>(static_cast<IKCDBDataLongArray*>(value)->GetCount());
            return true;
        case CDB_TYPE_STRING_ARRAY: {
            auto* array = static_cast<IKCDBDataStringArray*>(value);
            size = 4;
            for (std::int32_t i = 0, count = array->GetCount(); i < count; ++i) size += 4 + std::strlen(array->Get(i));
            return true;
        }
        default:
            return false;
    }
}

void WriteValueData(ImageWriter& out, IKCDBData* value) {
    switch (value->GetType()) {
        case CDB_TYPE_LONG:
            out.I32(static_cast<IKCDBDataLong*>(value)->Get());
            break;
        case CDB_TYPE_STRING:
            out.Text(static_cast<IKCDBDataString*>(value)->Get());
            break;
        case CDB_TYPE_BINARY: {
            auto* binary = static_cast<IKCDBDataBinary*>(value);
            const void* data = binary->GetPointer();
            const std::uint32_t size = data ? binary->GetSize() : 0;
            out.U32(size);
            out.Bytes(data, size);
            break;
        }
        case CDB_TYPE_LONG_ARRAY: {
            auto* array = static_cast<IKCDBDataLongArray*>(value);
            const std::int32_t count = array->GetCount();
            out.U32(static_cast<std::uint32_t>(count));
            for (std::int32_t i = 0; i < count; ++i) out.I32(array->Get(i));
            break;
        }
        case CDB_TYPE_STRING_ARRAY: {
            auto* array = static_cast<IKCDBDataStringArray*>(value);
            const std::int32_t count = array->GetCount();
            out.U32(static_cast<std::uint32_t>(count));
            for (std::int32_t i = 0; i < count; ++i) out.Text(array->Get(i));
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool cdb_image::Build(KLibCDBNode& node, std::vector<std::uint8_t>& image) {
    std::vector<PlannedEntry> entries = PlanEntries(node);
    // Parent indexes are stored as signed 32-bit numbers, so the entry count has to fit that
    // range.
    if (entries.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;

    // Measured first, so the image is allocated once and written in place.
    std::size_t poolSize = 0;
    std::size_t dataSize = 0;
    for (PlannedEntry& entry : entries) {
        // The extra byte is the name's terminating zero.
        poolSize += entry.name.size() + 1;
        // A kind the image does not know is stored as an entry without data.
        if (entry.value && !MeasureValueData(entry.value, entry.dataLength)) entry.type = CDB_TYPE_NONE;
        // Nodes and kinds that could not be measured still have their planned length of 0.
        dataSize += entry.dataLength;
    }
    // A node "ab" with one integer "x" needs 2 * 24 = 48 bytes of table and 3 + 2 = 5 of names, so
    // 53; with the 16-byte header and 4 bytes of data the image has 73.
    const std::size_t tableAndNames = kEntrySize * entries.size() + poolSize;
    const std::size_t total = kHeaderSize + tableAndNames + dataSize;
    // Every offset and length written below is at most total, so after this test the casts to 32
    // bits lose nothing.
    if (total > std::numeric_limits<std::uint32_t>::max()) return false;
    image.resize(total);

    ImageWriter out(image.data());
    out.Bytes("KSDB", 4);
    out.U32(static_cast<std::uint32_t>(entries.size()));
    out.U32(static_cast<std::uint32_t>(tableAndNames));
    out.U32(static_cast<std::uint32_t>(dataSize));
    std::size_t nameOffset = 0;
    std::size_t dataOffset = 0;
    for (const PlannedEntry& entry : entries) {
        out.U32(static_cast<std::uint32_t>(nameOffset));
        out.U32(0);
        out.I32(entry.parent);
        out.I32(entry.type);
        // Entries without data store offset 0 in place of the running offset.
        out.U32(static_cast<std::uint32_t>(entry.dataLength ? dataOffset : 0));
        out.U32(static_cast<std::uint32_t>(entry.dataLength));
        nameOffset += entry.name.size() + 1;
        dataOffset += entry.dataLength;
    }
    for (const PlannedEntry& entry : entries) {
        out.Bytes(entry.name.data(), entry.name.size());
        out.Bytes("", 1);
    }
    // The values follow in table order, which is what makes the offsets summed up above point at
    // them.
    for (const PlannedEntry& entry : entries)
        if (entry.type != CDB_TYPE_NONE && entry.value) WriteValueData(out, entry.value);
    return true;
}

// Gives the number of bytes written, or 0 when there is no stream, the image cannot be built or
// the write falls short.
std::uint32_t KLibCDBNode::Save(IKStream* stream) {
    std::vector<std::uint8_t> image;
    if (!stream || !cdb_image::Build(*this, image)) return 0;
    // Built whole in memory, so the image goes out in one write and the
    // stream need not seek back.
    const auto size = static_cast<std::uint32_t>(image.size());
    return stream->Write(image.data(), size) == size ? size : 0;
}

std::uint32_t KLibCDBNode::SaveToBuffer(IKBuffer** out) {
    if (!out) return 0;
    *out = nullptr;
    std::vector<std::uint8_t> image;
    if (!cdb_image::Build(*this, image)) return 0;
    ref_ptr<IKBuffer> buffer = CreateBuffer();
    // Without an interface manager (a tool, a test) the buffer is made here.
    if (!buffer) buffer.ResetCom(new KLibBuffer);
    const auto size = static_cast<std::uint32_t>(image.size());
    if (FAILED(buffer->Alloc(size))) return 0;
    std::memcpy(buffer->GetPointer(), image.data(), size);
    // Gives the caller a reference of its own, which the caller has to release; Copy below does
    // so.
    buffer.CopyTo(out);
    return size;
}

HRESULT KLibCDBNode::Copy(IKCDBNode* source) {
    if (!source) return E_FAIL;
    auto* node = dynamic_cast<KLibCDBNode*>(source);
    if (!node) {
        // Some other implementation: through its own image in a buffer.
        IKBuffer* buffer = nullptr;
        const std::uint32_t saved = source->SaveToBuffer(&buffer);
        if (!buffer) return E_FAIL;
        const std::uint32_t loaded = LoadFromBuffer(buffer);
        buffer->Release();
        // Both sizes have to agree, so a load that took in fewer bytes than were saved counts as a
        // failure.
        return saved != 0 && loaded == saved ? S_OK : E_FAIL;
    }
    std::vector<std::uint8_t> image;
    // The image is complete before this node's content is replaced, so the source may be this very
    // node or one below it.
    if (!cdb_image::Build(*node, image)) return E_FAIL;
    const std::uint32_t loaded = cdb_image::Load(image.data(), image.size(), *this);
    return loaded != 0 && loaded == image.size() ? S_OK : E_FAIL;
}
