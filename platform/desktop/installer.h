// The installer's record of an installed product. No installer database
// exists on this platform: every product counts as not installed, and
// callers fall back to their configuration.
#pragma once

#include <string>

namespace platform {

// The folder the product was installed into; false (folder untouched) when
// the product is not installed or has no recorded folder.
bool QueryInstalledProductFolder(const std::string& productCode, std::string& folder);

}  // namespace platform
