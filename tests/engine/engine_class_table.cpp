// The whole-engine suite makes its interface managers with the engine's own
// table of built-in classes, as the program does.
#include "engine/builtin_class_table.h"

namespace {

[[maybe_unused]] const bool installed = (InstallEngineBuiltinClasses(), true);

}  // namespace
