// The sprite tests run with a process-wide interface manager holding the
// built-in classes of the libraries the sprites stand on, with the blend
// tables built after the picture class, as the engine registers them.
#include "image/blend_tables.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/image_class_rows.h"
#include "tests/fixtures/interface_mng_environment.h"
#include "tests/fixtures/kernel_class_rows.h"
#include "tests/fixtures/sprite_class_rows.h"

namespace {

constexpr auto kRows =
    JoinClassRows(JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kSpriteClassRows), kImageClassRows);
const BuiltinClassTable kSpriteTable{kRows, &InitBlendTables, kImageCodecClassRows};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InterfaceMngEnvironment(kSpriteTable));

}  // namespace
