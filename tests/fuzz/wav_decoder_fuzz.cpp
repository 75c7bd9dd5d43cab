// The WAV decoder over arbitrary bytes: the RIFF reader, the format checks,
// the converter's codings, loops, seeks and reads of every size.
#include <cstddef>
#include <cstdint>

#include "device/sound/pcm_decoder.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/sound_fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoder = ref_ptr<KLibPcmDecorder>::New();
    DriveDecoder(*decoder, data, size);
    return 0;
}
