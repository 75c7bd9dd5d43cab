// XML documents from arbitrary bytes: every read ends, fails or succeeds,
// without touching memory it does not own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/mem_stream.h"
#include "data/xml_reader.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SilenceMessageBoxes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream stream(data, size);
    XML_Element root;
    root.ReadDocument(stream.Get());
    return 0;
}
