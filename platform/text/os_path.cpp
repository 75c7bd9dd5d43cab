/*
 * Converts paths and names between CP932 and UTF-8.
 */
#include "platform/text/os_path.h"

#include "platform/text/cp932.h"

namespace platform {

std::string ToOsPath(std::string_view cp932Path) {
    std::string slashed(cp932Path);
    // Steps by whole characters, so the trail byte of 83 5C is not taken for a separator.
    for (std::size_t pos = 0; pos < slashed.size(); pos += CharacterLength(slashed, pos)) {
        if (slashed[pos] == '\\') slashed[pos] = '/';
    }
    return Cp932ToUtf8(slashed);
}

std::string FromOsName(std::string_view utf8Name) {
    return Utf8ToCp932(utf8Name);
}

}  // namespace platform
