// debug_send: sends one block to a game running its debug link, the way an
// authoring spreadsheet would: the bytes of a file (or of standard input)
// as they are, to the window titled "KLibScenarioTest" of this user.
//
//   debug_send [-t title] [file]
//
// The block is Shift-JIS text framed by "###AVG_DEBUG_EXCEL_DATA_BEGIN###"
// CR LF and "###AVG_DEBUG_EXCEL_DATA_END###"; the sender does not look at it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/desktop/copy_data_channel.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: debug_send [-t title] [file]\n");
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
        if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            title = argv[++i];
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return Usage();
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
