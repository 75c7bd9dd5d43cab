// The name of a settings-tree node or value, with its hash cached: the key of
// a node's two name tables.
#pragma once

#include <string>
#include <string_view>

#include "kernel/hash_string.h"
#include "platform/system/wintypes.h"

class keyName {
public:
    keyName() = default;

    // A name may hold any byte except "/" and "\" outside a double-byte
    // character (the byte after a Shift-JIS lead byte belongs to it).
    static bool IsValid(std::string_view name);

    // Takes a valid name and gives S_OK. An invalid one shows the key-name
    // error box, gives E_FAIL and leaves the key as it was.
    HRESULT Set(std::string_view name);

    // Takes a name known to be valid (cut from a path, or checked before).
    void Assign(const hash_string& key) { m_key = key; }

    const hash_string& Key() const { return m_key; }
    const std::string& Name() const { return m_key.Text(); }

private:
    hash_string m_key;
};

// Checks a name handed in directly (never one cut from a path): true when
// valid; otherwise the key-name error box shows it and the result is false.
bool CheckKeyName(std::string_view name);
