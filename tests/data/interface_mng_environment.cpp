// The data tests run with a process-wide interface manager, as the engine
// does: buffers are made through it by class identifier.
#include <gtest/gtest.h>

#include <memory>

#include "data/buffer.h"
#include "kernel/factory.h"
#include "kernel/interface_mng.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"

namespace {

class InterfaceMngEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_scope = std::make_unique<KLibInterfaceMng>();
        // Normally among the built-in classes already; the first registration wins.
        ref_ptr<IKFactory> factory;
        factory.ResetCom(new KLibFactory<KLibBuffer>());
        GetInterfaceMng()->RegisterFactory(CLSID_KLibBuffer, factory.Get());
    }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment);

}  // namespace
