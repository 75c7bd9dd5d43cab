/*
 * Folds the bytes of a text, in order, into a 32-bit hash.
 */
#include "kernel/hash_string.h"

std::uint32_t hash_string::Compute(std::string_view text) {
    std::uint32_t h = 0x04DBA7A9u;
    for (char c : text) {
        // Makes the result independent of char's signedness: byte 0xFF adds -1.
        const auto signedByte = static_cast<std::int32_t>(static_cast<std::int8_t>(c));
        h = h * 97u - 32u + static_cast<std::uint32_t>(signedByte);
    }
    return h;
}
