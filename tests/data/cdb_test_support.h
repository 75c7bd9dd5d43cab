// Helpers shared by the settings-tree tests: trees, images in memory, dumps
// as text, and a maker of hand-written (possibly damaged) images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/fixtures/stream_contents.h"

inline ref_ptr<KLibCDBNode> NewTree() { return ref_ptr<KLibCDBNode>::New(); }

inline std::vector<std::uint8_t> SaveImage(IKCDBNode& node) {
    auto stream = ref_ptr<KLibMemStream>::New();
    const std::uint32_t saved = node.Save(stream.Get());
    std::vector<std::uint8_t> bytes = StreamBytes(stream.Get());
    EXPECT_EQ(saved, bytes.size());
    return bytes;
}

// Load through a stream over a copy of the bytes.
inline std::uint32_t LoadImage(IKCDBNode& node, std::vector<std::uint8_t> bytes) {
    auto stream = ref_ptr<KLibMemStream>::New(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return node.Load(stream.Get());
}

inline std::string DumpText(IKCDBNode& node, std::int32_t depth = 0) {
    auto stream = ref_ptr<KLibMemStream>::New();
    EXPECT_EQ(node.DebugDump(stream.Get(), depth), S_OK);
    const std::vector<std::uint8_t> bytes = StreamBytes(stream.Get());
    return std::string(bytes.begin(), bytes.end());
}

// The dump without the node's own first line: what a node holds, whatever its
// name.
inline std::string ContentText(IKCDBNode& node) {
    const std::string dump = DumpText(node);
    return dump.substr(dump.find('\n') + 1);
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint32_t GetU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

inline void SetU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Field offsets inside a 24-byte entry, and where entry i starts.
enum EntryField : std::size_t { kNameOffset = 0, kParent = 8, kType = 12, kDataOffset = 16, kDataLength = 20 };
inline std::size_t EntryAt(std::size_t index) { return 16 + 24 * index; }

// A hand-made image: entries in the order given, names and data laid out in
// that order with correct offsets; tests then break what they want.
struct ImageEntry {
    std::string name;
    std::int32_t parent;
    std::int32_t type;
    std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> MakeImage(const std::vector<ImageEntry>& entries) {
    std::vector<std::uint8_t> pool, data, image;
    std::vector<std::uint8_t> table;
    for (const ImageEntry& entry : entries) {
        PutU32(table, static_cast<std::uint32_t>(pool.size()));
        PutU32(table, 0);
        PutU32(table, static_cast<std::uint32_t>(entry.parent));
        PutU32(table, static_cast<std::uint32_t>(entry.type));
        PutU32(table, entry.data.empty() ? 0 : static_cast<std::uint32_t>(data.size()));
        PutU32(table, static_cast<std::uint32_t>(entry.data.size()));
        pool.insert(pool.end(), entry.name.begin(), entry.name.end());
        pool.push_back(0);
        data.insert(data.end(), entry.data.begin(), entry.data.end());
    }
    image.insert(image.end(), {'K', 'S', 'D', 'B'});
    PutU32(image, static_cast<std::uint32_t>(entries.size()));
    PutU32(image, static_cast<std::uint32_t>(table.size() + pool.size()));
    PutU32(image, static_cast<std::uint32_t>(data.size()));
    image.insert(image.end(), table.begin(), table.end());
    image.insert(image.end(), pool.begin(), pool.end());
    image.insert(image.end(), data.begin(), data.end());
    return image;
}

// Data of the value kinds, as an image stores them.
inline std::vector<std::uint8_t> LongData(std::int32_t value) {
    std::vector<std::uint8_t> data;
    PutU32(data, static_cast<std::uint32_t>(value));
    return data;
}

inline std::vector<std::uint8_t> TextData(const std::string& text) {
    std::vector<std::uint8_t> data;
    PutU32(data, static_cast<std::uint32_t>(text.size()));
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

inline std::vector<std::uint8_t> LongArrayData(const std::vector<std::int32_t>& values) {
    std::vector<std::uint8_t> data;
    PutU32(data, static_cast<std::uint32_t>(values.size()));
    for (std::int32_t value : values) PutU32(data, static_cast<std::uint32_t>(value));
    return data;
}

inline std::vector<std::uint8_t> TextArrayData(const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> data;
    PutU32(data, static_cast<std::uint32_t>(texts.size()));
    for (const std::string& text : texts) {
        PutU32(data, static_cast<std::uint32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
    }
    return data;
}
