// The device tests run with a process-wide interface manager holding the
// built-in classes of the kernel, the data library and the device library,
// as the engine does: the sound device makes its private root job through it.
#include "tests/fixtures/interface_mng_environment.h"

#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/device_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kDeviceClassRows);
const BuiltinClassTable kDeviceTable{kRows, nullptr, {}};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment(kDeviceTable));

}  // namespace
