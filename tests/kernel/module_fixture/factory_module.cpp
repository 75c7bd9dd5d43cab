// A module built on the engine's headers alone (it links no engine library):
// it registers the factory of one class into the manager that loads it.
#include "kernel/factory.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "tests/kernel/module_fixture/module_test_object.h"

namespace {

class ModuleTestObject final : public KLibCounted<IKModuleTestObject> {
public:
    int Answer() override { return kModuleTestAnswer; }
};

}  // namespace

extern "C" HRESULT KLibInterfaceInitProc(IKInterfaceMng* mng) {
    if (!mng) return E_INVALIDARG;
    ref_ptr<IKFactory> factory;
    factory.ResetCom(new KLibFactory<ModuleTestObject>());
    return mng->RegisterFactory(CLSID_ModuleTestObject, factory.Get());
}
