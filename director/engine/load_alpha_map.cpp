/*
 * Creates the alpha map first, then fills it from the stream at the path; a failed load drops the
 * map, so callers never get a half-filled one.
 */
#include "director/engine/load_alpha_map.h"

#include "data/stream.h"
#include "data/stream_mng.h"
#include "kernel/interface_mng.h"
#include "kernel/service_ids.h"

ref_ptr<IKAlphaMap> LoadAlphaMap(const char* path) {
    ref_ptr<IKAlphaMap> map;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KLibAlphaMap, map.GetOutAddress())) || !map) return {};
    ref_ptr<IKStream> stream = OpenStreamByPath(path);
    if (!stream || FAILED(map->Load(stream.Get()))) return {};
    return map;
}
