// Sprites that carry a small set of state words, their "parts" ("focus",
// "select", "on", "disable", ...), set from texts that list them separated
// by "|" (for example "on|focus"). Subclasses read the set each frame to
// decide how they look.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sprite/sprite.h"

class KLibSpriteParts : public KLibSprite {
public:
    KLibSpriteParts();
    ~KLibSpriteParts() override;

    // The names of a text are read character by character (a double-byte
    // character is one): "|" separates them, blanks belong to them, empty
    // names are skipped. Each returns 0.
    // Empties the parts, then adds the names.
    virtual HRESULT SetParts(const char* text);
    // Adds the names not yet present.
    virtual HRESULT AddParts(const char* text);
    // Removes the names present.
    virtual HRESULT RemoveParts(const char* text);
    // The n-th part in byte order of the names; null out of range.
    virtual const char* GetPartName(std::int32_t n);
    virtual bool HasPart(const char* name);
    // The second name list, which nothing fills: 0.
    virtual std::int32_t GetCount();
    virtual bool QueryFlag();

private:
    // Calls `apply` with each non-empty name of the text, in order.
    template <class Apply>
    static void ForEachName(const char* text, Apply apply);

    std::vector<std::string> m_secondNames;
    // Key and value are both the name; std::string orders byte-wise.
    std::map<std::string, std::string> m_parts;
};
