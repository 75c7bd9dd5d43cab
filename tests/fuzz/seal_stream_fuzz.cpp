// Sealed ("QMV") images from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/mem_stream.h"
#include "data/seal_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream source(data, size);
    // Declared after source, so this reference is dropped before source is destroyed.
    auto sealed = ref_ptr<KLibSealStream>::New();
    // The result is ignored because arbitrary bytes may well be refused; the run returns 0 either
    // way.
    sealed->LoadStream(source.Get());
    return 0;
}
