// The parameters of a page's scene transition: the string values under the
// page's "page_setting/scene_fade/param/". Only a string value counts; an
// absent value, or one of any other type, gives the caller's default. An
// empty text is a value like any other and does not fall back.
#pragma once

#include <cstdint>
#include <string>

struct IKCDBNode;

class SceneFadeParams {
public:
    // The node of the parameters (null: every parameter takes its default).
    explicit SceneFadeParams(IKCDBNode* node) : m_node(node) {}

    // The text of a string value; null when there is none.
    const char* Find(const char* name) const;
    std::string Text(const char* name, const char* fallback) const;
    // Leading blanks and a sign accepted, stopping at the first character
    // that does not fit; no digits give 0. Clamped to 32 bits.
    std::int32_t Integer(const char* name, std::int32_t fallback) const;
    // The same stopping rule, as a decimal real number (no locale).
    double Real(const char* name, double fallback) const;
    // The first character of the text ('\0' for an empty text), or of the
    // fallback when there is no string value.
    char FirstChar(const char* name, const char* fallback) const;
    // The text equals "true": exactly, or ignoring letter case.
    bool IsTrue(const char* name, const char* fallback) const;
    bool IsTrueIgnoringCase(const char* name, const char* fallback) const;

private:
    IKCDBNode* m_node;
};
