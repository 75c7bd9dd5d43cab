// The entry of a fuzz target built without a fuzzing engine (the test build):
// every input named on the command line, or found in a folder named there,
// is given to the target once, then the empty input. The sanitizers of the
// test build watch each run, so the seed corpora and every crash input kept
// beside them are checked on each test run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The files to run, in a fixed order so that a failure repeats.
bool CollectInputs(const char* argument, std::vector<std::filesystem::path>& inputs) {
    const std::filesystem::path path(argument);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            if (entry.is_regular_file()) found.push_back(entry.path());
        }
        if (error) {
            std::fprintf(stderr, "%s: the folder cannot be read (%s)\n", argument, error.message().c_str());
            return false;
        }
        std::sort(found.begin(), found.end());
        inputs.insert(inputs.end(), found.begin(), found.end());
        return true;
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        std::fprintf(stderr, "%s: no such input file or folder\n", argument);
        return false;
    }
    inputs.push_back(path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!CollectInputs(argv[i], inputs)) return 1;
    }

    // As a fuzzing engine does, the empty input still comes with a pointer.
    static const std::uint8_t kNoBytes[1] = {};
    LLVMFuzzerTestOneInput(kNoBytes, 0);
    std::vector<std::uint8_t> bytes;
    for (const auto& input : inputs) {
        if (!ReadWholeFile(input, bytes)) {
            std::fprintf(stderr, "%s: the input cannot be read\n", input.c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(bytes.empty() ? kNoBytes : bytes.data(), bytes.size());
    }
    std::printf("ran %zu inputs and the empty one\n", inputs.size());
    return 0;
}
