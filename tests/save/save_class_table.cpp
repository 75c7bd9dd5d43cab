// The save suite makes its interface managers with the built-in classes of
// the libraries the game's player stands on.
#include "kernel/builtin_classes.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(kKernelClassRows, kDataClassRows);
const BuiltinClassTable kSaveTable{kRows, nullptr, {}};

[[maybe_unused]] const bool installed = (SetBuiltinClassTable(&kSaveTable), true);

}  // namespace
