#include "kernel/instance_mng.h"

#include <algorithm>
#include <utility>

HRESULT KLibInstanceMng::AddInstance(IKInstance* instance) {
    RemoveInstance(instance);
    if (!instance) return S_OK;
    ref_ptr<IKInstance> held;
    held.ResetCom(instance);
    m_instances.push_back(std::move(held));
    return S_OK;
}

// An entry leaves the list before it is let go: letting go may end a service
// whose destructor adds or removes instances.
HRESULT KLibInstanceMng::RemoveInstance(IKInstance* instance) {
    const auto found = std::find_if(m_instances.begin(), m_instances.end(),
                                    [instance](const ref_ptr<IKInstance>& entry) { return entry.Get() == instance; });
    if (found == m_instances.end()) return S_OK;
    ref_ptr<IKInstance> entry = std::move(*found);
    m_instances.erase(found);
    entry->ReleaseInstance();
    return S_OK;
}

HRESULT KLibInstanceMng::ReleaseAll() {
    while (!m_instances.empty()) {
        ref_ptr<IKInstance> entry = std::move(m_instances.back());
        m_instances.pop_back();
        if (entry.IsValid()) entry->ReleaseInstance();
    }
    return S_OK;
}
