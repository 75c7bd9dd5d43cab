// Walks a zero-terminated Shift-JIS text character by character: a lead
// byte and the byte after it form one character, except that the walk always
// stops at the terminating zero, so a lead byte that ends the text is one
// single-byte character. A null text is empty.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/text_scanner.h"

class TextCharWalker {
public:
    explicit TextCharWalker(const char* text) : m_at(text) {}

    bool AtEnd() const { return m_at == nullptr || *m_at == '\0'; }
    // The character's code: its byte, or lead × 256 + trail.
    std::uint16_t Code() const { return static_cast<std::uint16_t>(GetTextCharCode(m_at)); }
    // The character's bytes.
    std::string Bytes() const { return std::string(m_at, NextTextChar(m_at)); }
    const char* Position() const { return m_at; }
    void Next() { m_at = NextTextChar(m_at); }

private:
    const char* m_at;
};

// Control characters: codes 0-31 and 127.
constexpr bool IsTextControlCode(std::uint16_t code) { return code < 0x20 || code == 0x7F; }
