/*
 * Registers a factory for KLibScenario under CLSID_KLibScenario, either with a given interface
 * manager or with the process-wide one when it exists.
 */
#include "scenario/scenario_factory.h"

#include "kernel/factory.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"
#include "scenario/scenario.h"

HRESULT RegisterScenarioFactory(IKInterfaceMng& mng) {
    ref_ptr<IKFactory> factory;
    factory.ResetCom(new KLibFactory<KLibScenario>());
    return mng.RegisterFactory(CLSID_KLibScenario, factory.Get());
}

void RegisterScenarioFactory() {
    if (IKInterfaceMng* mng = GetInterfaceMng()) RegisterScenarioFactory(*mng);
}
