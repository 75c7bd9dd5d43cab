// Paths between the engine and the operating system. The engine builds paths
// in CP932 with "\" or "/" as separators; the OS wants UTF-8 with "/".
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "\" becomes "/" outside double-byte characters (whose trail byte may be
// 0x5C), then CP932 becomes UTF-8. Every platform call taking a path uses it.
std::string ToOsPath(std::string_view cp932Path);

// A name read from the OS (UTF-8) as the engine sees it (CP932).
std::string FromOsName(std::string_view utf8Name);

}  // namespace platform
