// Bare PGX files from arbitrary bytes: the header, the sealed info block and
// the packed pixels; every picture that loads is saved and loaded again.
#include <cstddef>
#include <cstdint>

#include "image/pgx_codec.h"
#include "tests/fuzz/picture_fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream input(data, size);
    ref_ptr<KLibPGXLoader> loader = ref_ptr<KLibPGXLoader>::New();
    ref_ptr<IKBg> picture = DriveLoader(*loader, input.Get());
    if (picture) RequireRoundTrip(*picture, *ref_ptr<KLibPGXSaver>::New(), *loader);
    return 0;
}
