// The tag-command grammar over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/tag_command.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseTagCommands(text);
    return 0;
}
