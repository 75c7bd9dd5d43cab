// JGX files from arbitrary bytes: the stream over the APP3 segments, read
// whole and in pieces from varied positions, and the JGX loader on it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/jgx_codec.h"
#include "image/jpeg_stream.h"
#include "tests/fuzz/picture_fuzz_driver.h"

namespace {

// Reads the joined payload whole, then in pieces whose sizes come from the
// payload itself; every read stays within the segments.
void ReadSegments(JPEGStream& segments) {
    const std::uint32_t size = segments.GetSize();
    std::vector<std::uint8_t> whole(std::size_t{size} + 16);
    Require(segments.Read(whole.data(), static_cast<std::uint32_t>(whole.size())) == size);
    Require(segments.Tell() == size);
    std::uint32_t position = 0;
    for (int step = 0; step < 16 && size > 0; ++step) {
        position = (position * 31 + whole[position % size] + 1) % (size + 8);
        Require(segments.Seek(position) == (position < size ? position : size));
        std::uint8_t piece[64];
        const std::uint32_t wanted = 1 + whole[(position + 1) % size] % sizeof piece;
        const std::uint32_t got = segments.Read(piece, wanted);
        Require(got <= wanted && (position >= size || got == std::min(wanted, size - position)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream input(data, size);
    ref_ptr<JPEGStream> segments = ref_ptr<JPEGStream>::New(input.Get(), 0xE3);
    Require(input.Get()->Tell() == 0);
    ReadSegments(*segments);
    Require(input.Get()->Tell() == 0);
    DriveLoader(*ref_ptr<KLibJGXLoader>::New(), input.Get());
    return 0;
}
