// Windows bitmaps from arbitrary bytes: headers, offsets and rows that the
// stream cannot supply.
#include <cstddef>
#include <cstdint>

#include "image/bmp_loader.h"
#include "tests/fuzz/picture_fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream input(data, size);
    DriveLoader(*ref_ptr<KLibBMPLoader>::New(), input.Get());
    return 0;
}
