#include "data/cipher_keys.h"

namespace {

CipherKeySettings& KeysInForce() {
    static CipherKeySettings keys;
    return keys;
}

}  // namespace

const CipherKeySettings& GetCipherKeys() { return KeysInForce(); }

void SetCipherKeys(const CipherKeySettings& keys) { KeysInForce() = keys; }
