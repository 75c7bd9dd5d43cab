/*
 * Asks the picture manager for a character's picture and returns it as a counted reference; a
 * missing manager, a failed load and a null picture all come back as an empty one.
 */
#include "sprite/font/font_picture_loader.h"

#include "image/bg_mng.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "sprite/font/take_reference.h"

namespace {

// The cache flags font descriptions load their pictures with.
constexpr std::int32_t kFontPictureCacheFlags = 5;

}  // namespace

ref_ptr<IKBg> LoadFontPicture(const std::string& path) {
    IKBgMng* manager = KLibIfSingleton<IKBgMng>::Get(IID_IKBgMng, CLSID_KLibBgMng);
    if (!manager) return {};
    IKBg* picture = nullptr;
    if (FAILED(manager->Load(path.c_str(), &picture, kFontPictureCacheFlags)) || !picture) return {};
    return TakeReference(picture);
}
