// The scenario's cell parsers and text helpers over arbitrary script text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scenario/cell_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Cells are zero-terminated texts: the parsers see up to the first zero.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* cell = text.c_str();

    std::vector<TagCommand> commands;
    klib_scenario::ParseEffectCellText(cell, commands);

    NamedArgs command;
    klib_scenario::ParseCommandLineText(cell, command);

    // Cutting at commas loses nothing: the fields joined again give the text.
    const std::vector<std::string> fields = SplitAtCommas(cell);
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) joined += (i ? "," : "") + fields[i];
    if (joined != std::string(cell)) std::abort();

    if (ToUpperSjis(text).size() != text.size()) std::abort();
    AppendPathSlash(cell);
    return 0;
}
