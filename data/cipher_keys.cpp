/*
 * Holds one set of keys for the whole process and replaces its entries one by one. The member-key
 * base is kept both as text and parsed, so building a member key needs no parsing.
 */
#include "data/cipher_keys.h"

#include <optional>

#include "data/archive_key_format.h"

namespace {

// The initialiser dereferences FromBase's result unchecked, so the built-in base must be one that
// it accepts.
struct KeysInForce {
    CipherKeySettings settings;
    // The member-key base, parsed when it was set.
    ArchiveKeyFormat memberKeyFormat = *ArchiveKeyFormat::FromBase(CipherKeySettings{}.archiveMemberKeyBase);
};

KeysInForce& Keys() {
    static KeysInForce keys;
    return keys;
}

}  // namespace

const CipherKeySettings& GetCipherKeys() { return Keys().settings; }

bool SetCipherKeys(const CipherKeySettings& keys) {
    KeysInForce& inForce = Keys();
    bool allTaken = true;
    // An empty key would seal nothing: every sealed stream would then fail.
    if (keys.sealDefaultKey.empty()) {
        allTaken = false;
    } else {
        inForce.settings.sealDefaultKey = keys.sealDefaultKey;
    }
    if (keys.archiveIndexKey.empty()) {
        allTaken = false;
    } else {
        inForce.settings.archiveIndexKey = keys.archiveIndexKey;
    }
    // Parsing comes before either assignment, so the text and its format change together or not at
    // all.
    if (std::optional<ArchiveKeyFormat> format = ArchiveKeyFormat::FromBase(keys.archiveMemberKeyBase)) {
        inForce.settings.archiveMemberKeyBase = keys.archiveMemberKeyBase;
        inForce.memberKeyFormat = *format;
    } else {
        allTaken = false;
    }
    return allTaken;
}

std::string ArchiveMemberKey(std::uint64_t nameHash) { return Keys().memberKeyFormat.Format(nameHash); }
