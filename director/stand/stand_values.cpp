/*
 * Looks a path up and checks the entry's type tag before the static_cast, since a cast to the
 * wrong kind would be undefined. Callers cannot tell a missing entry from a stored 0 or empty
 * text.
 */
#include "director/stand/stand_values.h"

#include "data/cdb_data.h"
#include "data/cdb_node.h"

namespace stand_values {

std::string Text(IKCDBNode* node, const char* path) {
    IKCDBData* data = node ? node->GetData(path) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_STRING) return {};
    const char* text = static_cast<IKCDBDataString*>(data)->Get();
    // A std::string must not be built from a null pointer.
    return text ? text : "";
}

std::int32_t Long(IKCDBNode* node, const char* path) {
    IKCDBData* data = node ? node->GetData(path) : nullptr;
    if (!data || data->GetType() != CDB_TYPE_LONG) return 0;
    return static_cast<IKCDBDataLong*>(data)->Get();
}

std::int32_t LongAt(IKCDBNode* node, const char* path, std::int32_t index) {
    IKCDBData* data = node ? node->GetData(path) : nullptr;
    // Rejects a negative index here; one at or past the count yields 0 below.
    if (!data || data->GetType() != CDB_TYPE_LONG_ARRAY || index < 0) return 0;
    auto* array = static_cast<IKCDBDataLongArray*>(data);
    return index < array->GetCount() ? array->Get(index) : 0;
}

}  // namespace stand_values
