// PNG files from arbitrary bytes through libpng and the "kinf" chunks; every
// picture that loads is saved and loaded again.
#include <cstddef>
#include <cstdint>

#include "image/png_codec.h"
#include "tests/fuzz/picture_fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream input(data, size);
    ref_ptr<KLibPNGLoader> loader = ref_ptr<KLibPNGLoader>::New();
    ref_ptr<IKBg> picture = DriveLoader(*loader, input.Get());
    if (picture) RequireRoundTrip(*picture, *ref_ptr<KLibPNGSaver>::New(), *loader);
    return 0;
}
