/*
 * Makes a separate silent sound for a caller that duplicates one.
 */
#include "device/sound/null_pcm.h"

#include <new>

HRESULT KLibNullPcmMem::Duplicate(IKPcmMem** out) {
    if (!out) return E_FAIL;
    auto* copy = new (std::nothrow) KLibNullPcmMem;
    if (!copy) return E_FAIL;
    copy->AddRef();
    *out = copy;
    return S_OK;
}
