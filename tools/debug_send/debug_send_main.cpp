// debug_send: sends one block to a game running its debug link, the way an
// authoring spreadsheet would: the bytes of a file (or of standard input)
// as they are, to the window titled "KLibScenarioTest" of this user.
//
//   debug_send [-t title] [file]
//   debug_send --help
//
// The block is Shift-JIS text framed by "###AVG_DEBUG_EXCEL_DATA_BEGIN###"
// CR LF and "###AVG_DEBUG_EXCEL_DATA_END###"; the sender does not look at it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/desktop/copy_data_channel.h"

namespace {

constexpr char kUsage[] =
    "usage: debug_send [-t title] [file]\n"
    "       debug_send --help\n"
    "Sends the file (standard input when none is named) as one block to the game\n"
    "window of that title (\"KLibScenarioTest\" when none is given).\n";

int Help() {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A complaint about the arguments, then the usage; status 2.
int Refuse(const std::string& complaint) {
    std::fprintf(stderr, "debug_send: %s\n%s", complaint.c_str(), kUsage);
    return 2;
}

bool ReadAll(std::istream& in, std::string& bytes) {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::string title = "KLibScenarioTest";
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") return Help();
        if (argument == "-t") {
            if (i + 1 >= argc) return Refuse("no title after -t");
            title = argv[++i];
        } else if (argument.rfind('-', 0) == 0) {
            return Refuse("unknown option " + argument);
        } else if (path) {
            return Refuse("one file only: " + argument);
        } else {
            path = argv[i];
        }
    }

    std::string block;
    if (path) {
        std::ifstream file(path, std::ios::binary);
        if (!file || !ReadAll(file, block)) {
            std::fprintf(stderr, "debug_send: cannot read %s\n", path);
            return 1;
        }
    } else if (!ReadAll(std::cin, block)) {
        std::fprintf(stderr, "debug_send: cannot read standard input\n");
        return 1;
    }
    if (block.empty() || block.size() > platform::kLargestCopyData) {
        std::fprintf(stderr, "debug_send: the block must hold 1 byte to 16 MiB\n");
        return 1;
    }
    if (!platform::SendCopyData(title, block)) {
        std::fprintf(stderr, "debug_send: nothing listens as \"%s\"\n", title.c_str());
        return 1;
    }
    return 0;
}
