// Resource archives from arbitrary bytes: the header and index are read, the
// data area is verified, and the members a packed seed holds are opened and
// read whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/archive.h"
#include "data/mem_stream.h"
#include "kernel/ref_ptr.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzInputStream source(data, size);
    auto archive = ref_ptr<KLibArchive>::New();
    if (archive->Open(source.Get()) != S_OK) return 0;
    archive->Verify(nullptr);
    for (const char* name : {"data.txt", "pic/a.png", "pic/b.bin"}) {
        ref_ptr<IKStream> member;
        if (archive->OpenMember(name, reinterpret_cast<IKStream**>(member.GetOutAddress())) != S_OK) continue;
        std::uint8_t chunk[4096];
        while (member->Read(chunk, sizeof chunk) > 0) {
        }
    }
    return 0;
}
