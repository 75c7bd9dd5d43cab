// Class and interface identifiers, and the key the interface manager files
// them under.
//
// The manager's tables know an identifier only by a 32-bit hash of its bytes:
// two identifiers with the same hash are the same key. The identifiers the
// engine uses are checked to hash apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/unknown.h"
#include "platform/system/wintypes.h"

// Data1 + (Data2 << 16 | Data3) + the two halves of Data4 read as big-endian
// words, all with 32-bit wrap-around.
constexpr std::uint32_t GuidHash(const GUID& guid) {
    auto bigEndianWord = [&guid](int first) {
        return static_cast<std::uint32_t>(guid.Data4[first]) << 24 |
               static_cast<std::uint32_t>(guid.Data4[first + 1]) << 16 |
               static_cast<std::uint32_t>(guid.Data4[first + 2]) << 8 |
               static_cast<std::uint32_t>(guid.Data4[first + 3]);
    };
    return guid.Data1 + (static_cast<std::uint32_t>(guid.Data2) << 16 | guid.Data3) + bigEndianWord(0) +
           bigEndianWord(4);
}

namespace guid_detail {

constexpr std::uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    throw "a GUID literal holds a character that is not a hexadecimal digit";
}

constexpr std::uint32_t HexField(const char* text, std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value << 4 | HexDigit(text[i]);
    return value;
}

}  // namespace guid_detail

// An identifier written the way it is usually printed:
//   constexpr CLSID CLSID_Foo = ParseGuid("{27DEA9DA-50D9-40E4-AE7C-212DD5A4CBD8}");
// A malformed literal does not compile.
consteval GUID ParseGuid(const char (&text)[39]) {
    if (text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
        text[37] != '}')
        throw "a GUID literal is written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    using guid_detail::HexField;
    GUID guid{};
    guid.Data1 = HexField(text + 1, 8);
    guid.Data2 = static_cast<std::uint16_t>(HexField(text + 10, 4));
    guid.Data3 = static_cast<std::uint16_t>(HexField(text + 15, 4));
    guid.Data4[0] = static_cast<std::uint8_t>(HexField(text + 20, 2));
    guid.Data4[1] = static_cast<std::uint8_t>(HexField(text + 22, 2));
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<std::uint8_t>(HexField(text + 25 + 2 * i, 2));
    return guid;
}

// Key of the interface manager's tables: the identifier and its hash.
// Keys compare by the hash alone.
class KLibGUID : public KLibObject {
public:
    KLibGUID();
    explicit KLibGUID(const GUID& guid);

    void Set(const GUID& guid);

    const GUID& Guid() const { return m_guid; }
    std::uint32_t Hash() const { return m_hash; }

    bool operator==(const KLibGUID& other) const { return m_hash == other.m_hash; }
    bool operator<(const KLibGUID& other) const { return m_hash < other.m_hash; }

private:
    GUID m_guid;
    std::uint32_t m_hash;
};

// For the unordered tables keyed by KLibGUID.
struct KLibGUIDHasher {
    std::size_t operator()(const KLibGUID& key) const { return key.Hash(); }
};
