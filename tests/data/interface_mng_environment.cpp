// The data tests run with a process-wide interface manager holding the
// kernel's and the data library's built-in classes, as the engine does:
// buffers are made through it by class identifier.
#include "tests/fixtures/interface_mng_environment.h"

#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(kKernelClassRows, kDataClassRows);
const BuiltinClassTable kDataTable{kRows, nullptr, {}};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment(kDataTable));

}  // namespace
