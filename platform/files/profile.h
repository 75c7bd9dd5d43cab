// INI files with the semantics of the Windows profile functions: sections
// "[name]" and lines "key=value"; section and key names compare with ASCII
// letters case-insensitive (never folding the second byte of a double-byte
// character); blanks around names and values are trimmed. Every byte of the
// file is outside data: lines may be long, hold NUL bytes, end in CR LF, LF
// or nothing.
//
// Paths are engine paths (CP932, "\" or "/"); Shift-JIS text passes through.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest value read, in bytes.
inline constexpr std::size_t kProfileValueLimit = 1023;

// The value of the first matching key in the first matching section, with
// one pair of matching surrounding quotes removed and cut at 1023 bytes (and
// at a NUL byte); the default when the file, the section or the key is
// missing.
std::string GetPrivateProfileStringA(std::string_view section, std::string_view key, std::string_view defaultValue,
                                     std::string_view path);

// Replaces the value of the first matching key in place, appends a missing
// key at the end of its section, or a missing section at the end of the file
// (made when missing). Every other line stays byte for byte; new lines end in
// CR LF. The file is replaced in one step (written beside it, then renamed),
// so a crash never leaves half a file. False when the names or the value
// cannot be written as one line, or the file cannot be read or written.
bool WritePrivateProfileStringA(std::string_view section, std::string_view key, std::string_view value,
                                std::string_view path);

}  // namespace platform
