// Copying a file without ever overwriting one, and the current folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Copies from into a new file to: the target is created exclusively, so an
// existing file (or a link planted there) is never overwritten or followed.
// A copy that fails on the way is removed again. True when the whole file
// was copied.
bool CopyFileExclusive(std::string_view fromEnginePath, std::string_view toEnginePath);

// The process's current folder in CP932, without a trailing separator;
// empty when it cannot be read.
std::string CurrentFolder();

}  // namespace platform
