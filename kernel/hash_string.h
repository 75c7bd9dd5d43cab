// A text together with its 32-bit hash: the key of the settings tree's name
// tables and of the name-keyed object cache.
//
// The hash only spreads keys over buckets; two keys are equal when their
// texts are equal byte for byte, so texts that happen to hash alike stay
// distinct keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class hash_string {
public:
    // h starts at 0x04DBA7A9; each byte b, taken as a signed 8-bit number,
    // makes h = h * 97 - 32 + b, wrapping at 32 bits.
    static std::uint32_t Compute(std::string_view text);

    hash_string() : m_hash(Compute({})) {}
    explicit hash_string(std::string_view text) : m_hash(Compute(text)), m_text(text) {}
    hash_string(std::uint32_t hash, std::string_view text) : m_hash(hash), m_text(text) {}

    std::uint32_t Hash() const { return m_hash; }
    const std::string& Text() const { return m_text; }

    friend bool operator==(const hash_string& a, const hash_string& b) {
        return a.m_hash == b.m_hash && a.m_text == b.m_text;
    }

private:
    std::uint32_t m_hash;
    std::string m_text;
};

// A borrowed text with its hash, for looking keys up without copying the text.
struct hash_string_ref {
    hash_string_ref(std::uint32_t hash, std::string_view text) : hash(hash), text(text) {}
    explicit hash_string_ref(std::string_view text) : hash(hash_string::Compute(text)), text(text) {}
    hash_string_ref(const hash_string& key) : hash(key.Hash()), text(key.Text()) {}

    std::uint32_t hash;
    std::string_view text;
};

// Hash and equality for unordered containers keyed by hash_string; both also
// take a hash_string_ref, so lookups need no copy of the text.
struct hash_string_hasher {
    using is_transparent = void;
    std::size_t operator()(const hash_string& key) const { return key.Hash(); }
    std::size_t operator()(const hash_string_ref& key) const { return key.hash; }
};

struct hash_string_equal {
    using is_transparent = void;
    static bool Same(const hash_string_ref& a, const hash_string_ref& b) {
        return a.hash == b.hash && a.text == b.text;
    }
    bool operator()(const hash_string& a, const hash_string& b) const { return a == b; }
    bool operator()(const hash_string_ref& a, const hash_string& b) const { return Same(a, b); }
    bool operator()(const hash_string& a, const hash_string_ref& b) const { return Same(a, b); }
    bool operator()(const hash_string_ref& a, const hash_string_ref& b) const { return Same(a, b); }
};
