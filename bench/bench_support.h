// What the engine's benchmarks share: the interface manager the engine's
// objects are made through.
#pragma once

#include <memory>

#include "data/buffer.h"
#include "kernel/factory.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"

// Sets the process-wide interface manager up on first use; it lives until exit.
inline void EnsureInterfaceMng() {
    static const bool ready = [] {
        static KLibInterfaceMng scope;
        ref_ptr<IKFactory> factory;
        factory.ResetCom(new KLibFactory<KLibBuffer>());  // kept only if not registered yet
        GetInterfaceMng()->RegisterFactory(CLSID_KLibBuffer, factory.Get());
        return true;
    }();
    (void)ready;
}
