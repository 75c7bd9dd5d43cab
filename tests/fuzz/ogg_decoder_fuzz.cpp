// The Ogg Vorbis decoder over arbitrary bytes: the stream callbacks, holes
// and damaged pages, loops, seeks and reads of every size.
#include <cstddef>
#include <cstdint>

#include "device/sound/pcm_decoder_ogg.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/sound_fuzz_driver.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoder = ref_ptr<KLibPcmDecorderOgg>::New();
    DriveDecoder(*decoder, data, size);
    return 0;
}
