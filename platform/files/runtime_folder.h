// The per-user folder for the instance lock and the command channel:
// $XDG_RUNTIME_DIR, else a folder under /tmp named with the user id.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The runtime folder (an OS path, UTF-8, no trailing "/"), made when it is
// missing; none when it cannot be used.
std::optional<std::string> RuntimeFolder();

// Makes the folder (mode 0700) when it is missing, and accepts it only when
// it is a real folder (no link) of this user that nobody else may enter.
bool PreparePrivateFolder(const std::string& osPath);

// Makes every missing level below the base, each a private folder.
bool MakePrivateFolderTree(const std::string& base, const std::string& relative);

}  // namespace platform
