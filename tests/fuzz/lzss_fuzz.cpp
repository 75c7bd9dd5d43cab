// Both LZSS decoders over arbitrary bytes: bounded by source and output.
#include <cstddef>
#include <cstdint>

#include "data/lzss.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceMessageBoxes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KLibLZSS lzss;
    const auto length = static_cast<std::uint32_t>(size);

    // Starts null so that delete[] below does nothing if the decoder hands back no buffer.
    std::uint8_t* measured = nullptr;
    std::uint32_t measuredLength = 0;
    lzss.Decode(data, length, &measured, &measuredLength, true);
    delete[] measured;

    // Here the caller supplies the output: the array's 300 bytes go in as the length, and nothing
    // is freed afterwards.
    std::uint8_t fixed[300];
    std::uint8_t* out = fixed;
    std::uint32_t fixedLength = sizeof fixed;
    lzss.Decode(data, length, &out, &fixedLength, false);

    // The output is capped at 5000 whatever the input's size; results and consumed go unchecked.
    std::uint8_t* bounded = nullptr;
    std::uint32_t consumed = 0;
    lzss.DecodeBounded(data, length, &bounded, 5000, true, &consumed);
    delete[] bounded;
    return 0;
}
