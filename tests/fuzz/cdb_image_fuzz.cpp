// "KSDB" settings-tree images from arbitrary bytes, loaded into a node that
// already holds data (a refused image must leave it as it was), then dumped.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream source(data, size);
    auto node = ref_ptr<KLibCDBNode>::New();
    node->SetLong("kept/value", 1);
    if (node->Load(source.Get()) != 0) {
        auto sink = ref_ptr<KLibMemStream>::New();
        node->Save(sink.Get());
    }
    return 0;
}
