/*
 * Reports every product as not installed, leaving the caller's folder string unchanged.
 */
#include "platform/desktop/installer.h"

namespace platform {

bool QueryInstalledProductFolder(const std::string&, std::string&) { return false; }

}  // namespace platform
