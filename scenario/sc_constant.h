// A director constant as the scripts and the stand manager read it: a text
// that reads as a number on demand. Constants live as strings in the
// per-game state, so they are saved with the game.
#pragma once

#include <string>
#include <utility>

#include "data/csv_read_number.h"
#include "kernel/string_util.h"

class IKScConstant {
public:
    IKScConstant() = default;
    explicit IKScConstant(std::string text) : m_text(std::move(text)) {}
    virtual ~IKScConstant() = default;
    IKScConstant(const IKScConstant&) = default;
    IKScConstant& operator=(const IKScConstant&) = default;

    virtual void Set(const char* text) { m_text = text ? text : ""; }
    virtual const std::string& GetString() const { return m_text; }
    // Leading digits as a decimal number, 0 without any; clamped to 32 bits.
    virtual std::int32_t GetInt() const { return DecimalValue(m_text); }
    // The table reader's real number, narrowed to single precision.
    virtual float GetFloat() const { return static_cast<float>(TableRealValue(m_text)); }

private:
    std::string m_text;
};
