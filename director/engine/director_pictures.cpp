// The director's picture makers: event pictures and backgrounds by table
// number, fitted to the screen, and the focus-out background.
#include <string>

#include "director/blur/bg_filter.h"
#include "director/engine/published.h"
#include "director/engine/sc_director.h"
#include "image/bg_helpers.h"
#include "image/bg_mng.h"
#include "image/lanczos_resize.h"
#include "kernel/logical_screen.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "sprite/picture/resample_bg.h"
#include "sprite/picture/sprite_bg.h"

namespace {

constexpr std::int32_t kPictureFlags = 5;
// The share of each dimension cropped off the background (half on each
// side) before its focus-out picture is made: 3/13, so the centre shows
// enlarged 1.3 times.
constexpr float kFocusOutCrop = 0.23076922f;
constexpr std::int32_t kFocusOutStrength = 7;

// The file name with the suffix before its last "."; without "." unchanged.
std::string WithSuffix(const std::string& file, const char* suffix) {
    if (!suffix) return file;
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return file;
    return file.substr(0, dot) + suffix + file.substr(dot);
}

ref_ptr<IKBg> LoadTablePicture(IKCDBNode* scenario, const char* table, std::int32_t number, const char* suffix,
                               bool* listed) {
    *listed = false;
    IKCDBNode* entry = scenario ? scenario->FindNode(FormatString("%s/%d", table, number).c_str()) : nullptr;
    if (!entry) return {};
    *listed = true;
    IKCDBDataString* name = entry->GetOrCreateString("filename");
    const std::string file = name && name->Get() ? name->Get() : "";
    return LoadBg(("pic/" + WithSuffix(file, suffix)).c_str(), kPictureFlags);
}

// Holds a picture handed out with a reference of its own.
ref_ptr<IKBg> Adopt(IKBg* picture) {
    ref_ptr<IKBg> held;
    held.ResetCom(picture);
    if (picture) picture->Release();
    return held;
}

// A picture smaller than the screen with the screen's proportions, resized
// to the screen; any other picture as it is.
ref_ptr<IKBg> FitToScreen(const ref_ptr<IKBg>& picture) {
    const KLibSize screen = GetLogicalScreenSize();
    const KLibSize* size = picture->GetExtent();
    if (screen.height <= 0 || size->width >= screen.width) return picture;
    const std::int64_t proportional = static_cast<std::int64_t>(size->height) * screen.width / screen.height;
    if (proportional != size->width) return picture;
    ref_ptr<IKBg> fitted;
    if (FAILED(CreateBg(fitted, screen.width, screen.height, false, false))) return picture;
    if (FAILED(LanczosResize(picture.Get(), fitted.Get()))) return picture;
    return fitted;
}

// The centre of the picture, shrunk to half size, blurred, and enlarged back
// to the picture's size; empty when a step cannot be made.
ref_ptr<IKBg> MakeFocusOut(IKBg* picture) {
    const KLibSize size = *picture->GetExtent();
    const std::int32_t mx = static_cast<std::int32_t>(static_cast<float>(size.width) * kFocusOutCrop * 0.5f);
    const std::int32_t my = static_cast<std::int32_t>(static_cast<float>(size.height) * kFocusOutCrop * 0.5f);
    const KLibSize half{size.width / 2, size.height / 2};
    ref_ptr<IKBg> small;
    if (half.width < 1 || half.height < 1 || FAILED(CreateBg(small, half.width, half.height, false, false))) return {};
    const KLibRect centre{mx, my, size.width - mx, size.height - my};
    small->Blt(picture, 0, 0, 255, &centre, &half, nullptr, 0);
    ref_ptr<IKBg> blurred;
    if (FAILED(NewBg(blurred))) return {};
    BgFocusOutFilter(small.Get(), kFocusOutStrength).Apply(blurred.Get());
    IKBg* enlarged = nullptr;
    if (FAILED(ResampleBg(blurred.Get(), &size, &enlarged))) return {};
    return Adopt(enlarged);
}

}  // namespace

ref_ptr<IKBg> KLibScDirector::LoadCgPicture(std::int32_t number, bool markSeen, const char* suffix) {
    IKScPlayer* player = GetPlayer();
    if (!player) return {};
    bool listed = false;
    ref_ptr<IKBg> picture = LoadTablePicture(player->GetScenarioNode(), "cg", number, suffix, &listed);
    if (listed && markSeen) {
        if (IKCDBNode* global = player->GetGlobalNode()) global->SetLong(FormatString("/cg/%d", number), 1);
    }
    return picture;
}

ref_ptr<IKBg> KLibScDirector::LoadBgPicture(std::int32_t number) {
    IKScPlayer* player = GetPlayer();
    if (!player) return {};
    bool listed = false;
    return LoadTablePicture(player->GetScenarioNode(), "bg", number, nullptr, &listed);
}

ref_ptr<KLibSpriteBg> KLibScDirector::CreateCgSprite(std::int32_t number, bool markSeen, const char* suffix) {
    ref_ptr<KLibSpriteBg> sprite;
    if (FAILED(CreateSpriteBg(sprite))) return sprite;
    ref_ptr<IKBg> picture = LoadCgPicture(number, markSeen, suffix);
    if (!picture) return sprite;
    sprite->SetBg(FitToScreen(picture).Get());
    return sprite;
}

ref_ptr<KLibSpriteBg> KLibScDirector::BlurBackground(std::int32_t number, std::int32_t level) {
    ref_ptr<KLibSpriteBg> sprite;
    if (FAILED(CreateSpriteBg(sprite))) return sprite;
    ref_ptr<IKBg> picture = LoadBgPicture(number);
    if (!picture) return sprite;
    picture = FitToScreen(picture);
    if (level == 0) {
        sprite->SetBg(picture.Get());
        return sprite;
    }
    const std::string key = FormatString("boke_bg:%d:%d", number, level);
    ref_ptr<IKBgMng> manager = PublishedService<IKBgMng>(IID_IKBgMng);
    IKBg* cached = nullptr;
    if (manager && SUCCEEDED(manager->FindCash(key.c_str(), &cached)) && cached) {
        sprite->SetBg(Adopt(cached).Get());
        return sprite;
    }
    ref_ptr<IKBg> focusOut = MakeFocusOut(picture.Get());
    if (!focusOut) {
        sprite->SetBg(picture.Get());
        return sprite;
    }
    sprite->SetBg(focusOut.Get());
    if (manager) manager->AddCash(key.c_str(), focusOut.Get(), kPictureFlags);
    return sprite;
}
