// Reading the stand manager's settings values without creating them: page
// trees go into the history as they are, so a read must not add entries.
#pragma once

#include <cstdint>
#include <string>

struct IKCDBNode;

namespace stand_values {

// The text at the path; "" when absent, of another kind, or node is null.
std::string Text(IKCDBNode* node, const char* path);
// The integer at the path; 0 when absent, of another kind, or node is null.
std::int32_t Long(IKCDBNode* node, const char* path);
// Element i of the integer array at the path; 0 when absent or shorter.
std::int32_t LongAt(IKCDBNode* node, const char* path, std::int32_t index);

}  // namespace stand_values
