#include "engine/builtin_class_table.h"

#include <array>

#include "data/archive.h"
#include "data/archive_creator.h"
#include "data/buffer.h"
#include "data/cdb_node.h"
#include "data/stream_mng.h"
#include "device/display/klib_display_dx9.h"
#include "device/display/klib_draw_target_2d.h"
#include "device/display/klib_multi_rects.h"
#include "device/sound/pcm_decoder.h"
#include "device/sound/pcm_decoder_ogg.h"
#include "device/sound/music_mng.h"
#include "device/sound/pcm_device.h"
#include "device/sound/se_mng.h"
#include "device/window/keyboard.h"
#include "device/window/main_window.h"
#include "device/window/mouse.h"
#include "image/alpha_map.h"
#include "image/blend_tables.h"
#include "image/bmp_loader.h"
#include "image/image_effector.h"
#include "image/jgx_codec.h"
#include "image/klib_bg.h"
#include "image/klib_bg_mng.h"
#include "image/lanczos_resize.h"
#include "image/png_codec.h"
#include "kernel/builtin_classes.h"
#include "scenario/picture_resize.h"
#include "kernel/counter.h"
#include "kernel/if_cash.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "sprite/font/klib_font.h"
#include "sprite/font/klib_font_maker.h"
#include "sprite/picture/sprite_bg.h"
#include "sprite/sprite_box.h"
#include "sprite/sprite_effector.h"
#include "ui/sc_status_text.h"

namespace {

// The built-in classes in registration order, split where the picture
// blits' blend tables are built: after KLibBg, before KLibBMPLoader.
// A class joins its half at its place in that order once it is built
// (the array's size grows with it). The full order:
//   KLibBuffer, KLibWindow, KLibBgMng, KLibIfCash, KLibIfCash2, KLibIfCash3,
//   KLibCounter, KLibRootJob, KLibMouse, KLibInput, KLibFont, KLibFontMaker,
//   KLibImageEffector, KLibCDBNode, KLibArchive, KLibArchiveCreator110,
//   KLibArchiveCreator120, KLibStreamMng, KLibAlphaMap, KLibDisplayDx9,
//   KLibDrawTarget2D, KLibSpriteBg, KLibSpriteBox, KLibSpriteEffector,
//   KLibPcmDecorder, KLibPcmDecorderOgg, KLibPcmDevice, KLibMusicMng,
//   KLibSeMng, KLibBg | blend tables | KLibBMPLoader, KLibJPEGLoader,
//   KLibJPEGSaver, KLibPNGLoader, KLibPNGSaver, KLibJGXSaver.
// The dirty-rectangle set KLibMultiRects, a class of the engine's own, sits
// right after KLibDrawTarget2D; the authoring aids' status display
// KLibScStatusText, another, ends the table.

// KLibBuffer ... KLibBg.
constexpr std::array<BuiltinClassRow, 31> kClassesBeforeBlendTables{{
    {&CLSID_KLibBuffer, &MakeBuiltinFactory<KLibBuffer>},
    {&CLSID_KLibWindow, &MakeBuiltinFactory<KLibWindow>},
    {&CLSID_KLibBgMng, &MakeBuiltinFactory<KLibBgMng>},
    {&CLSID_KLibIfCash, &MakeBuiltinFactory<KLibIfCash>},
    {&CLSID_KLibIfCash2, &MakeBuiltinFactory<KLibIfCash2>},
    {&CLSID_KLibIfCash3, &MakeBuiltinFactory<KLibIfCash3>},
    {&CLSID_KLibCounter, &MakeBuiltinFactory<KLibCounter>},
    {&CLSID_KLibRootJob, &MakeBuiltinFactory<KLibRootJob>},
    {&CLSID_KLibMouse, &MakeBuiltinFactory<KLibMouse>},
    {&CLSID_KLibInput, &MakeBuiltinFactory<KLibInput>},
    {&CLSID_KLibFont, &MakeBuiltinFactory<KLibFont>},
    {&CLSID_KLibFontMaker, &MakeBuiltinFactory<KLibFontMaker>},
    {&CLSID_KLibImageEffector, &MakeBuiltinFactory<KLibImageEffector>},
    {&CLSID_KLibCDBNode, &MakeBuiltinFactory<KLibCDBNode>},
    {&CLSID_KLibArchive, &MakeBuiltinFactory<KLibArchive>},
    {&CLSID_KLibArchiveCreator110, &MakeBuiltinFactory<KLibArchiveCreator110>},
    {&CLSID_KLibArchiveCreator120, &MakeBuiltinFactory<KLibArchiveCreator120>},
    {&CLSID_KLibStreamMng, &MakeBuiltinFactory<KLibStreamMng>},
    {&CLSID_KLibAlphaMap, &MakeBuiltinFactory<KLibAlphaMap>},
    {&CLSID_KLibDisplayDx9, &MakeBuiltinFactory<KLibDisplayDx9>},
    {&CLSID_KLibDrawTarget2D, &MakeBuiltinFactory<KLibDrawTarget2D>},
    {&CLSID_KLibMultiRects, &MakeBuiltinFactory<KLibMultiRects>},
    {&CLSID_KLibSpriteBg, &MakeBuiltinFactory<KLibSpriteBg>},
    {&CLSID_KLibSpriteBox, &MakeBuiltinFactory<KLibSpriteBox>},
    {&CLSID_KLibSpriteEffector, &MakeBuiltinFactory<KLibSpriteEffector>},
    {&CLSID_KLibPcmDecorder, &MakeBuiltinFactory<KLibPcmDecorder>},
    {&CLSID_KLibPcmDecorderOgg, &MakeBuiltinFactory<KLibPcmDecorderOgg>},
    {&CLSID_KLibPcmDevice, &MakeBuiltinFactory<KLibPcmDevice>},
    {&CLSID_KLibMusicMng, &MakeBuiltinFactory<KLibMusicMng>},
    {&CLSID_KLibSeMng, &MakeBuiltinFactory<KLibSeMng>},
    {&CLSID_KLibBg, &MakeBuiltinFactory<KLibBg>},
}};

// KLibBMPLoader ... KLibJGXSaver, KLibScStatusText.
constexpr std::array<BuiltinClassRow, 7> kClassesAfterBlendTables{{
    {&CLSID_KLibBMPLoader, &MakeBuiltinFactory<KLibBMPLoader>},
    {&CLSID_KLibJPEGLoader, &MakeBuiltinFactory<KLibJPEGLoader>},
    {&CLSID_KLibJPEGSaver, &MakeBuiltinFactory<KLibJPEGSaver>},
    {&CLSID_KLibPNGLoader, &MakeBuiltinFactory<KLibPNGLoader>},
    {&CLSID_KLibPNGSaver, &MakeBuiltinFactory<KLibPNGSaver>},
    {&CLSID_KLibJGXSaver, &MakeBuiltinFactory<KLibJGXSaver>},
    {&CLSID_KLibScStatusText, &MakeBuiltinFactory<KLibScStatusText>},
}};

constexpr BuiltinClassTable kEngineTable{kClassesBeforeBlendTables, &InitBlendTables, kClassesAfterBlendTables};

// The player's thumbnails are resized by the image library, which it cannot
// reach itself; the table's file is in every program built on the engine.
[[maybe_unused]] const bool g_pictureResizeSet = (klib_scenario::SetPictureResize(&LanczosResize), true);

}  // namespace

const BuiltinClassTable& EngineBuiltinClassTable() { return kEngineTable; }

void InstallEngineBuiltinClasses() { SetBuiltinClassTable(&kEngineTable); }
