// The debug trace sink. Silent unless the environment variable
// ENGINE_DEBUG_TRACE is set (non-empty, not "0"); then each text goes to
// stderr as UTF-8.
#pragma once

#include <string_view>

namespace platform {

bool DebugOutputEnabled();
void WriteDebugOutput(std::string_view cp932Text);

}  // namespace platform
