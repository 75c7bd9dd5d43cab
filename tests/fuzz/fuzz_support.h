// Shared by the fuzz targets: boxes that would be shown on bad input are
// swallowed (the headless backend would keep a record of every one).
#pragma once

#include <memory>

#include "kernel/interface_mng.h"
#include "platform/message_box.h"

class SilentMessageBoxes final : public platform::MessageBoxBackend {
public:
    platform::MessageBoxResult Show(void*, const std::string&, const std::string&, platform::MessageBoxButtons,
                                    platform::MessageBoxResult defaultButton) override {
        return defaultButton;
    }
};

inline void SilenceMessageBoxes() { platform::SetMessageBoxBackend(std::make_unique<SilentMessageBoxes>()); }

// Readers make their buffers through the interface manager, as in the game.
inline void StartEngineForFuzzing() {
    SilenceMessageBoxes();
    if (!GetInterfaceMng()) CreateInterfaceMng();
}
