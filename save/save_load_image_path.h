// Where the save and load screens' pictures lie. The save screen shares
// every picture with the load screen except its background, its layout, its
// title word and the information panel's open button.
#pragma once

#include <cstdint>
#include <string>

#include "image/bg.h"
#include "kernel/ref_ptr.h"

class AVGSaveLoadImagePath {
public:
    static constexpr std::int32_t kSave = 0;
    static constexpr std::int32_t kLoad = 1;

    // 0 save, 1 load; 2 until a screen first opened.
    std::int32_t GetMode() const;
    void SetMode(std::int32_t mode);
    // "parts/save/" or "parts/load/" + the name; empty in any other mode.
    std::string GetPath(const std::string& name) const;
};

// The process-wide rule (its mode lives in the start-up set).
AVGSaveLoadImagePath& GetSaveLoadImagePath();

// The screens' picture of that name under the current mode's folder, loaded
// through the picture manager's cache; empty outside a screen or when missing.
ref_ptr<IKBg> LoadSaveLoadPicture(const char* name);
