// PSD documents from arbitrary bytes: the reader and every layer picture stay
// inside the input and allocate only what it holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/mem_stream.h"
#include "data/psd_reader.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceMessageBoxes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream stream(data, size);
    CPsdDocument document;
    document.Read(stream.Get());
    for (CLayer& layer : document.GetLayers()) document.MakeRGBLayer(layer);
    for (CPictRsc& resource : document.GetResources()) resource.Load();
    return 0;
}
