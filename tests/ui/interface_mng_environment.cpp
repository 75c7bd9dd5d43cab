// The widget tests run with a process-wide interface manager holding the
// built-in classes of every library the widgets stand on (kernel, data,
// device, sprite and picture classes), with the blend tables built after
// them, as the engine does: the root job makes its draw target through it,
// the widgets their picture sprites.
#include "image/blend_tables.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/device_class_rows.h"
#include "tests/fixtures/image_class_rows.h"
#include "tests/fixtures/interface_mng_environment.h"
#include "tests/fixtures/kernel_class_rows.h"
#include "tests/fixtures/sprite_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(
    JoinClassRows(JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kDeviceClassRows), kSpriteClassRows),
    kImageClassRows);
const BuiltinClassTable kWidgetTable{kRows, &InitBlendTables, kImageCodecClassRows};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment(kWidgetTable));

}  // namespace
