// The device tests run with a process-wide interface manager holding the
// built-in classes of the kernel, the data library and the device library,
// as the engine does: the sound device makes its private root job through it.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/builtin_classes.h"
#include "kernel/interface_mng.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/device_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kDeviceClassRows);
const BuiltinClassTable kDeviceTable{kRows, nullptr, {}};

class InterfaceMngEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetBuiltinClassTable(&kDeviceTable);
        m_scope = std::make_unique<KLibInterfaceMng>();
    }
    void TearDown() override { m_scope.reset(); }

private:
    std::unique_ptr<KLibInterfaceMng> m_scope;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment);

}  // namespace
