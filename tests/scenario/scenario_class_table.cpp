// The scenario suite makes its interface managers with the built-in classes
// of the libraries the player stands on, as the engine would make them with
// its whole table.
#include "kernel/builtin_classes.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(kKernelClassRows, kDataClassRows);
const BuiltinClassTable kScenarioTable{kRows, nullptr, {}};

[[maybe_unused]] const bool installed = (SetBuiltinClassTable(&kScenarioTable), true);

}  // namespace
