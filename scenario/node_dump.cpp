/*
 * Lets a node dump itself into a file stream.
 */
#include "scenario/node_dump.h"

#include "data/file_stream.h"
#include "kernel/ref_ptr.h"

HRESULT DumpNodeToFile(const char* path, IKCDBNode* node) {
    // Tested before opening, so a null node truncates no file.
    if (!path || !node) return E_FAIL;
    ref_ptr<KLibFileStream> stream = ref_ptr<KLibFileStream>::New();
    if (!stream->Open(path, "wb")) return E_FAIL;
    return node->DebugDump(stream.Get(), 0);
}
