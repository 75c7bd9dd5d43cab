// Process-wide instances that are let go together at shutdown.
//
// Each service singleton registers its container here on first use; when the
// interface manager goes, ReleaseAll lets every container drop its service,
// the one used last first.
#pragma once

#include <list>

#include "kernel/ref_ptr.h"
#include "kernel/unknown.h"

struct IKInstance : IUnknown {
    // Drops what the instance keeps for the process. 0.
    virtual HRESULT ReleaseInstance() = 0;
};

struct IKInstanceMng : IUnknown {
    // Removes the instance if present, then appends it, holding a reference. 0.
    virtual HRESULT AddInstance(IKInstance* instance) = 0;
    // Lets the instance go (ReleaseInstance) and drops it from the list when
    // present. 0 either way.
    virtual HRESULT RemoveInstance(IKInstance* instance) = 0;
    // Lets every instance go, the last added first, until the list is empty. 0.
    virtual HRESULT ReleaseAll() = 0;
};

class KLibInstanceMng final : public KLibCounted<IKInstanceMng> {
public:
    HRESULT AddInstance(IKInstance* instance) override;
    HRESULT RemoveInstance(IKInstance* instance) override;
    HRESULT ReleaseAll() override;

private:
    // Oldest first.
    std::list<ref_ptr<IKInstance>> m_instances;
};
