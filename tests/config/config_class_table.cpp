// The configuration suite makes its interface managers (the headless
// application's) with the built-in classes of the layers below it, with the
// blend tables built after them, as the engine does.
#include "image/blend_tables.h"
#include "kernel/builtin_classes.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/device_class_rows.h"
#include "tests/fixtures/image_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"
#include "tests/fixtures/sprite_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(
    JoinClassRows(JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kDeviceClassRows), kSpriteClassRows),
    kImageClassRows);
const BuiltinClassTable kConfigTable{kRows, &InitBlendTables, kImageCodecClassRows};

[[maybe_unused]] const bool installed = (SetBuiltinClassTable(&kConfigTable), true);

}  // namespace
