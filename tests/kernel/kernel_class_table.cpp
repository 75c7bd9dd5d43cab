// The kernel suite makes its interface managers with the kernel's own
// built-in classes, as the engine would make them with its whole table.
#include "kernel/builtin_classes.h"
#include "tests/fixtures/kernel_class_rows.h"

namespace {

const BuiltinClassTable kKernelTable{kKernelClassRows, nullptr, {}};

[[maybe_unused]] const bool installed = (SetBuiltinClassTable(&kKernelTable), true);

}  // namespace
