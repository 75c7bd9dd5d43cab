// Bare PGX files from arbitrary bytes: the header, the sealed info block and
// the packed pixels; every picture that loads is saved and loaded again.
// The header alone declares the size, and every pixel costs a load its
// unpacking and a round trip its packing by the instrumented coder: this
// target loads pictures up to kPgxFuzzPixelsMax pixels and sends those up to
// kPgxFuzzRoundTripPixelsMax pixels round (the readers' own limits have
// unit tests).
#include <cstddef>
#include <cstdint>

#include "image/pgx_codec.h"
#include "tests/fuzz/picture_fuzz_driver.h"

namespace {

constexpr std::int64_t kPgxFuzzPixelsMax = 256 * 256;
constexpr std::int64_t kPgxFuzzRoundTripPixelsMax = 32 * 32;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream input(data, size);
    ref_ptr<KLibPGXLoader> loader = ref_ptr<KLibPGXLoader>::New();
    ref_ptr<IKBg> picture = DriveLoader(*loader, input.Get(), kPgxFuzzPixelsMax);
    if (picture) RequireRoundTrip(*picture, *ref_ptr<KLibPGXSaver>::New(), *loader, kPgxFuzzRoundTripPixelsMax);
    return 0;
}
