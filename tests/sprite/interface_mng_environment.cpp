// The sprite tests run with a process-wide interface manager holding the
// built-in classes of the libraries the sprites stand on and the sprite
// library's own, with the blend tables built after them, and a recording
// target under the 2D draw target's identifier and a recording dirty set under
// the set's (the real ones live in the device layer above).
#include "image/blend_tables.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/image_class_rows.h"
#include "tests/fixtures/interface_mng_environment.h"
#include "tests/fixtures/kernel_class_rows.h"
#include "tests/fixtures/sprite_class_rows.h"
#include "tests/sprite/sprite_test_support.h"

namespace interface_mng_environment {

inline constexpr std::array<BuiltinClassRow, 2> kRecordingTargetRow{{
    {&CLSID_KLibDrawTarget2D, &MakeBuiltinFactory<RecordingTarget>},
    {&CLSID_KLibMultiRects, &MakeBuiltinFactory<RecordingDirtySet>},
}};

constexpr auto kRows = JoinClassRows(
    JoinClassRows(JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kRecordingTargetRow),
                  kSpriteClassRows),
    kImageClassRows);
const BuiltinClassTable kSpriteTable{kRows, &InitBlendTables, kImageCodecClassRows};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment(kSpriteTable));

}  // namespace interface_mng_environment
