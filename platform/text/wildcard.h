// File-name patterns as Windows matches them: "*" any run of characters,
// "?" exactly one character, every other character itself, with the letters
// a to z matching either case. Names and patterns are CP932: a double-byte
// character is one character, and its trail byte is never a wildcard or a
// letter.
#pragma once

#include <string_view>

namespace platform {

bool MatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace platform
