/*
 * Keeps a set of state words in a sorted map and edits it from texts that list them. Setting,
 * adding and removing share one splitting routine and differ only in what they do with each name.
 */
#include "sprite/sprite_parts.h"

#include <iterator>

#include "kernel/text_scanner.h"

namespace {

// Compared with a whole character, so a double-byte character whose second byte equals "|" does
// not split a name.
constexpr char kSeparator[] = "|";

}  // namespace

KLibSpriteParts::KLibSpriteParts() = default;

KLibSpriteParts::~KLibSpriteParts() = default;

template <class Apply>
void KLibSpriteParts::ForEachName(const char* text, Apply apply) {
    if (!text) return;
    KLibTextScanner scanner(text);
    std::string name;
    std::string character;
    while (!scanner.IsEnd()) {
        scanner.GetChar(character);
        scanner.Next();
        if (character == kSeparator) {
            if (!name.empty()) apply(name);
            name.clear();
        } else {
            name += character;
        }
    }
    // The last name has no separator after it. "on||focus" gives "on" and "focus".
    if (!name.empty()) apply(name);
}

// The set is emptied before the text is read, so the text must not be a pointer obtained from
// GetPartName.
HRESULT KLibSpriteParts::SetParts(const char* text) {
    m_secondNames.clear();
    m_parts.clear();
    return AddParts(text);
}

HRESULT KLibSpriteParts::AddParts(const char* text) {
    ForEachName(text, [this](const std::string& name) { m_parts.emplace(name, name); });
    return S_OK;
}

HRESULT KLibSpriteParts::RemoveParts(const char* text) {
    ForEachName(text, [this](const std::string& name) { m_parts.erase(name); });
    return S_OK;
}

const char* KLibSpriteParts::GetPartName(std::int32_t n) {
    if (n < 0 || static_cast<std::size_t>(n) >= m_parts.size()) return nullptr;
    // Walks the map from its start; the pointer is valid until that part is removed.
    return std::next(m_parts.begin(), n)->first.c_str();
}

bool KLibSpriteParts::HasPart(const char* name) { return name && m_parts.count(name) != 0; }

std::int32_t KLibSpriteParts::GetCount() { return static_cast<std::int32_t>(m_secondNames.size()); }

bool KLibSpriteParts::QueryFlag() { return false; }
