// The engine's cipher keys, kept in one place.
//
// They make the engine's files readable by the engine alone; they are
// obfuscation for file compatibility, not security. Each key has a built-in
// value and may be replaced once at start-up, before any file is read;
// writers and readers then use the same value. Keys never go into a log, a
// message or a trace.
#pragma once

#include <string>

struct CipherKeySettings {
    // Key of every sealed stream ("QMV" images) that is given no key of its own.
    std::string sealDefaultKey = "PellamSeal";
};

// The keys in force.
const CipherKeySettings& GetCipherKeys();
// Replaces the keys; call before any file is read.
void SetCipherKeys(const CipherKeySettings& keys);
