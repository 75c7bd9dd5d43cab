/*
 * Maps a bare picture name to a folder by the screen mode, which sits in the start-up tables
 * rather than in the object, so SetMode must run before a picture is requested.
 */
#include "save/save_load_image_path.h"

#include <array>
#include <string_view>

#include "image/bg_helpers.h"
#include "kernel/startup_tables.h"

namespace {

// The picture manager's cache flags for the screens' pictures.
constexpr std::int32_t kLoadFlags = 5;

// The pictures the save screen has of its own.
constexpr std::array<std::string_view, 4> kSaveOwnPictures = {"screen.png", "screen.jpg", "title_word.png",
                                                              "btn_inf_exec.png"};

bool IsSaveOwnPicture(const std::string& name) {
    for (const std::string_view own : kSaveOwnPictures)
        if (name == own) return true;
    return false;
}

}  // namespace

std::int32_t AVGSaveLoadImagePath::GetMode() const { return GetStartupTables().saveLoadImageMode; }

void AVGSaveLoadImagePath::SetMode(std::int32_t mode) { GetStartupTables().saveLoadImageMode = mode; }

std::string AVGSaveLoadImagePath::GetPath(const std::string& name) const {
    switch (GetMode()) {
        // In save mode "title_word.png" gives "parts/save/title_word.png", while a name outside
        // the table, such as "frame.png", gives "parts/load/frame.png".
        case kSave: return (IsSaveOwnPicture(name) ? "parts/save/" : "parts/load/") + name;
        case kLoad: return "parts/load/" + name;
        default: return {};
    }
}

AVGSaveLoadImagePath& GetSaveLoadImagePath() {
    static AVGSaveLoadImagePath path;
    return path;
}

ref_ptr<IKBg> LoadSaveLoadPicture(const char* name) {
    const std::string path = GetSaveLoadImagePath().GetPath(name);
    // The path is empty when the mode is neither save nor load, and LoadBg is then not called at
    // all.
    if (path.empty()) return {};
    return LoadBg(path.c_str(), kLoadFlags);
}
