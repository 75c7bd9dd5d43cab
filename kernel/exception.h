// The base of the engine's own exceptions: a 32-bit code and a description.
// They are thrown by value and caught by reference.
#pragma once

#include <cstdint>

class KLibException {
public:
    explicit KLibException(std::uint32_t code) : m_code(code) {}
    virtual ~KLibException() = default;

    // Empty for the engine's own exceptions.
    virtual const char* GetDescription() const { return ""; }
    std::uint32_t GetCode() const { return m_code; }

private:
    std::uint32_t m_code;
};
