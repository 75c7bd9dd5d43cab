// The save suite makes its interface managers with the built-in classes of
// the libraries the game's player and the save screens stand on (kernel,
// data, device, sprite, picture and font classes), with the blend tables
// built after them, as the engine does: the quick-slot menu's rows and
// texts are made through them.
#include "image/blend_tables.h"
#include "kernel/builtin_classes.h"
#include "tests/fixtures/data_class_rows.h"
#include "tests/fixtures/device_class_rows.h"
#include "tests/fixtures/font_class_rows.h"
#include "tests/fixtures/image_class_rows.h"
#include "tests/fixtures/kernel_class_rows.h"
#include "tests/fixtures/sprite_class_rows.h"

namespace {

constexpr auto kRows = JoinClassRows(
    JoinClassRows(
        JoinClassRows(JoinClassRows(JoinClassRows(kKernelClassRows, kDataClassRows), kDeviceClassRows), kSpriteClassRows),
        kImageClassRows),
    kFontClassRows);
const BuiltinClassTable kSaveTable{kRows, &InitBlendTables, kImageCodecClassRows};

[[maybe_unused]] const bool installed = (SetBuiltinClassTable(&kSaveTable), true);

}  // namespace
