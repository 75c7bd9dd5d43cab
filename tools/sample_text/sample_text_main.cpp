// sample_text: converts UTF-8 text files into Shift-JIS (code page 932), the
// encoding the engine reads.
//   sample_text OUTPUT_FOLDER FILE...
//   sample_text --help
// Each FILE is written under its own name into OUTPUT_FOLDER, its lines ended
// with CR LF as the engine's tables end their rows. A text that
// does not convert exactly stops the program with the file's name, so the
// build never packs a damaged table.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/text/cp932.h"
#include "tools/option_words.h"

namespace {

bool ReadAll(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteAll(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

// The conversion replaces what it cannot convert by "?": converting back
// must give the text unchanged.
bool ConvertExactly(const std::string& utf8, std::string& cp932) {
    cp932 = platform::Utf8ToCp932(utf8);
    return platform::Cp932ToUtf8(cp932) == utf8;
}

// Lines kept in the repository with LF end in CR LF; CR LF stays.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "sample_text: %s\n", message.c_str());
    return 1;
}

constexpr char kUsage[] =
    "usage: sample_text OUTPUT_FOLDER FILE...\n"
    "       sample_text --help\n"
    "Writes each UTF-8 FILE under its own name into OUTPUT_FOLDER in code page 932,\n"
    "its lines ended with CR LF.\n";

// Nothing for arguments to run with; else the status to end with, after the
// usage (asked for) or a complaint. The tool takes no options: a word
// starting with "-" is one it does not know, never a folder or a file.
std::optional<int> AnswerArguments(int argc, char** argv) {
    if (const std::optional<int> status = tools::AnswerHelpOrUnknownOption(argc, argv, "sample_text", kUsage))
        return status;
    if (argc < 3) {
        std::fprintf(stderr, "sample_text: an output folder and at least one file are needed\n%s", kUsage);
        return 2;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerArguments(argc, argv)) return *status;
    const std::filesystem::path output = argv[1];
    std::error_code error;
    std::filesystem::create_directories(output, error);
    if (error) return Fail("cannot create " + output.string());
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path source = argv[i];
        std::string utf8;
        std::string cp932;
        if (!ReadAll(source, utf8)) return Fail("cannot read " + source.string());
        if (!ConvertExactly(WithCrLf(utf8), cp932)) return Fail(source.string() + " holds text that code page 932 cannot hold");
        const std::filesystem::path target = output / source.filename();
        if (!WriteAll(target, cp932)) return Fail("cannot write " + target.string());
    }
    return 0;
}
