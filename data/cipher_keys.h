// The engine's cipher keys, kept in one place.
//
// They make the engine's files readable by the engine alone; they are
// obfuscation for file compatibility, not security. Each key has a built-in
// value and may be replaced once at start-up, before any file is read;
// writers and readers then use the same value. Keys never go into a log, a
// message or a trace.
#pragma once

#include <cstdint>
#include <string>

struct CipherKeySettings {
    // Key of every sealed stream ("QMV" images) that is given no key of its own.
    std::string sealDefaultKey = "PellamSeal";
    // Key of every resource archive's index block (15 letters), used as it is.
    std::string archiveIndexKey = "KettleArchIndex";
    // Base of the archive members' keys: printable ASCII characters which,
    // lowered by 1 at even and by 2 at odd positions, give a format with
    // exactly one conversion of a 64-bit integer (ArchiveKeyFormat).
    std::string archiveMemberKeyBase = "Lguvmg&228mnYofocgs";
};

// The keys in force.
const CipherKeySettings& GetCipherKeys();
// Replaces the keys; call before any file is read. An empty sealed-stream
// key, an empty archive index key and a member-key base whose form is refused
// keep their former values while the other keys take theirs; the result is
// then false.
bool SetCipherKeys(const CipherKeySettings& keys);

// The key of the archive member whose name hash is given, built from the
// member-key base in force.
std::string ArchiveMemberKey(std::uint64_t nameHash);
