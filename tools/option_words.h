// The argument rules of the tools that take words but no options: "--help"
// (or "-h") anywhere prints the usage and ends the run; any other word
// starting with "-" is refused, never taken for a folder or a file.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace tools {

// Nothing when the run goes on; else the status to end with, after the usage
// (asked for) or a complaint naming the unknown option.
inline std::optional<int> AnswerHelpOrUnknownOption(int argc, char** argv, const char* tool, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n%s", tool, argv[i], usage);
            return 2;
        }
    }
    return std::nullopt;
}

}  // namespace tools
