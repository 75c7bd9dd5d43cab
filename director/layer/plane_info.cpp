/*
 * Turns a plane record into position, opacity and zoom. The output starts from the defaults and
 * each value of the expected type overwrites its own fields, so a partial record still gives a
 * complete result.
 */
#include "director/layer/plane_info.h"

#include "data/cdb_data.h"
#include "data/cdb_node.h"

namespace {

// The two elements of an integer array; an absent second element reads 0.
bool ReadPair(IKCDBNode* node, const char* name, std::int32_t& first, std::int32_t& second) {
    IKCDBData* data = node->GetData(name);
    if (!data || data->GetType() != CDB_TYPE_LONG_ARRAY) return false;
    auto* array = static_cast<IKCDBDataLongArray*>(data);
    // An array that is present but empty still overwrites both fields with 0.
    first = array->GetCount() > 0 ? array->Get(0) : 0;
    second = array->GetCount() > 1 ? array->Get(1) : 0;
    return true;
}

}  // namespace

std::int32_t ReadPlaneInfo(IKCDBNode* node, PlaneInfo* out) {
    if (!out) return 0;
    *out = PlaneInfo{};
    if (!node) return 0;
    ReadPair(node, "pos", out->x, out->y);
    if (IKCDBData* alpha = node->GetData("alpha"); alpha && alpha->GetType() == CDB_TYPE_LONG)
        out->alpha = static_cast<IKCDBDataLong*>(alpha)->Get() & 0xFF;
    ReadPair(node, "zoom", out->zoomX, out->zoomY);
    return 0;
}
