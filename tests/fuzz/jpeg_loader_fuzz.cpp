// JPEG files from arbitrary bytes through the loader as the load manager
// uses it: its JGX step first, then libjpeg with the APP15 info blocks.
#include <cstddef>
#include <cstdint>

#include "image/jpeg_codec.h"
#include "tests/fuzz/picture_fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream input(data, size);
    DriveLoader(*ref_ptr<KLibJPEGLoader>::New(), input.Get());
    return 0;
}
