/*
 * Looks up shared services and does the size arithmetic for the common windows. The keyboard,
 * mouse, root job and effect setting are fetched again on each call, so callers must cope with an
 * empty result at any time. PictureSize and the clamped rectangle sizes feed RoundUpToTiles, which
 * windows call before building a frame.
 */
#include "ui/common_window_support.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "data/cdb_node.h"
#include "device/input.h"
#include "device/mouse.h"
#include "kernel/app_manager.h"
#include "kernel/interface_mng.h"
#include "kernel/logical_screen.h"
#include "kernel/root_job.h"
#include "kernel/numeric.h"
#include "kernel/service_ids.h"
#include "scenario/sc_player.h"
#include "sprite/picture/bg_info.h"
#include "scenario/scenario_player.h"

namespace {

// A missing interface manager and a failed query look the same to the caller: both give an empty
// reference.
template <class I>
ref_ptr<I> FindService(const IID& iid) {
    ref_ptr<I> service;
    IKInterfaceMng* mng = GetInterfaceMng();
    if (!mng || FAILED(mng->QueryInstance(iid, service.GetOutAddress()))) return {};
    return service;
}

std::int32_t ClampedDifference(std::int32_t a, std::int32_t b) {
    const std::int64_t difference = static_cast<std::int64_t>(a) - b;
    if (difference > INT32_MAX) return INT32_MAX;
    if (difference < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(difference);
}

// pictureSize + whole tiles covering what `size` exceeds it by.
std::int32_t RoundDimension(std::int32_t size, std::int32_t pictureSize, std::int32_t tile) {
    if (tile <= 0) return size;
    // Rounding up makes the result cover the size: for 500, a picture of 300 and tiles of 64, 200
    // / 64 = 3.125 becomes 4 and the result 556. A size below the picture's gives a negative
    // count: 200 becomes 300 - 64 = 236.
    const double tiles = std::ceil((static_cast<double>(size) - pictureSize) / tile);
    return TruncToInt32(static_cast<float>(pictureSize + tiles * tile));
}

}  // namespace

KLibTextFontDesc CommonTextFont(std::int32_t lineGap, const GUID& fontSet, const GUID& rubyFontSet) {
    KLibTextFontDesc font;
    font.fixedPitch = 0;
    font.lineGap = lineGap;
    font.fontSet = fontSet;
    font.rubyFontSet = rubyFontSet;
    font.face = "ＭＳ Ｐ明朝";
    font.rubyFace = "ＭＳ Ｐ明朝";
    return font;
}

float ScreenEffectFactor() {
    // A missing player, node or setting falls through to 1.0. The factor for "none" is small but
    // not zero, so a 300 ms fade still lasts 3 ms and takes the usual path.
    IKScPlayer* player = GetScenarioPlayer();
    IKCDBNode* config = player ? player->GetConfigNode() : nullptr;
    const char* effect = config ? config->GetString("view/screen_effect") : nullptr;
    if (!effect) return 1.0f;
    if (std::strcmp(effect, "none") == 0) return 0.01f;
    if (std::strcmp(effect, "high") == 0) return 0.2f;
    return 1.0f;
}

ref_ptr<IKInput> FindKeyboard() { return FindService<IKInput>(IID_IKInput); }

ref_ptr<IKMouse> FindMouse() { return FindService<IKMouse>(IID_IKMouse); }

ref_ptr<KLibRootJob> FindRootJob() { return FindService<KLibRootJob>(IID_KLibRootJob); }

bool RunModalFrame() {
    IKApp* app = GetApp();
    if (!app) return false;
    app->DoFrame();
    return true;
}

KLibPoint CentredOnScreen(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy) {
    const KLibSize screen = GetLogicalScreenSize();
    // Each term is halved before the subtraction: a screen of 1280 and a box of 333 give 640 - 166
    // = 474.
    return KLibPoint{screen.width / 2 - width / 2 + dx, screen.height / 2 - height / 2 + dy};
}

bool RoundUpToTiles(IKBg* picture, std::int32_t& width, std::int32_t& height) {
    KLibBgInfo info(picture);
    // Without the layer the sizes stay as they came in. They also stay when the layer's rectangle
    // cannot be read, but the answer is then false.
    if (info.GetLayerCount("%tile") == 0) return true;
    KLibRect tile;
    if (FAILED(info.GetLayerRect("%tile", 0, &tile))) return false;
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    PictureSize(picture, pictureWidth, pictureHeight);
    width = RoundDimension(width, pictureWidth, RectWidth(tile));
    height = RoundDimension(height, pictureHeight, RectHeight(tile));
    return false;
}

std::int32_t RectWidth(const KLibRect& rect) { return ClampedDifference(rect.right, rect.left); }

std::int32_t RectHeight(const KLibRect& rect) { return ClampedDifference(rect.bottom, rect.top); }

void PictureSize(IKBg* picture, std::int32_t& width, std::int32_t& height) {
    width = 0;
    height = 0;
    if (picture) picture->GetSize(&width, &height);
}
