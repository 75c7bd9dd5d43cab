// A settings tree's indented text dump written to a file, for authors
// looking at the state of a script.
#pragma once

#include "data/cdb_node.h"
#include "platform/system/wintypes.h"

// Creates or truncates the file (binary) and writes the node's dump into it;
// the dump's result. E_FAIL, with nothing written, when the file does not open
// or there is no node.
HRESULT DumpNodeToFile(const char* path, IKCDBNode* node);
