// The WAV decoder over arbitrary bytes: the RIFF reader, the format checks,
// the converter's codings, loops, seeks and reads of every size. A converted
// coding decodes whole chunks of the data, again after every seek and for
// every pass of a loop over a few bytes, so the output a run takes is kept
// to kWavFuzzOutputMax: past that, more output only repeats the same paths.
// The last block is decoded whole, padded, however little of it the data
// holds: formats declaring blocks above kWavFuzzBlockAlignMax bytes are left
// to the decoder's unit tests.
#include <cstddef>
#include <cstdint>

#include "device/sound/pcm_decoder.h"
#include "device/sound/wav_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/sound_fuzz_driver.h"

namespace {

constexpr std::size_t kWavFuzzOutputMax = 1 << 15;
constexpr std::uint32_t kWavFuzzBlockAlignMax = 2048;

bool DeclaresLargeBlocks(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream source(data, size);
    auto wav = ref_ptr<KLibWavStream>::New();
    wav->Load(source.Get());
    return wav->HasFormat() && wav->GetFormatHeader().nBlockAlign > kWavFuzzBlockAlignMax;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A damaged ADPCM file and a full ring show boxes.
    const ForgetBoxesAtRunEnd forgetBoxes;
    if (DeclaresLargeBlocks(data, size)) return 0;
    auto decoder = ref_ptr<KLibPcmDecorder>::New();
    DriveDecoder(*decoder, data, size, kWavFuzzOutputMax);
    return 0;
}
