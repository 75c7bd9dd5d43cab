// The WAV decoder over arbitrary bytes: the RIFF reader, the format checks,
// the converter's codings, loops, seeks and reads of every size. A converted
// coding decodes whole chunks of the data, again after every seek and for
// every pass of a loop over a few bytes, so the output a run takes is kept
// to kWavFuzzOutputMax: past that, more output only repeats the same paths.
#include <cstddef>
#include <cstdint>

#include "device/sound/pcm_decoder.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/sound_fuzz_driver.h"

namespace {

constexpr std::size_t kWavFuzzOutputMax = 1 << 15;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoder = ref_ptr<KLibPcmDecorder>::New();
    DriveDecoder(*decoder, data, size, kWavFuzzOutputMax);
    return 0;
}
