#include "platform/system/debug_output.h"

#include "platform/text/cp932.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

// Read on every call, so the trace can be switched on in a running test.
bool DebugOutputEnabled() {
    const char* value = std::getenv("ENGINE_DEBUG_TRACE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

void WriteDebugOutput(std::string_view cp932Text) {
    if (!DebugOutputEnabled()) return;
    // One write per line, so lines from several threads do not interleave.
    const std::string line = Cp932ToUtf8(cp932Text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace platform
