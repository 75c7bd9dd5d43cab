// The device tests run with a process-wide interface manager holding the
// built-in classes of the kernel, the data, picture and sprite libraries and
// the device library, with the blend tables built after them, as the engine
// does: the sound device makes its private root job through it, the draw
// targets their pictures.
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
const BuiltinClassTable kDeviceTable{kRows, &InitBlendTables, kImageCodecClassRows};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment(kDeviceTable));

}  // namespace
