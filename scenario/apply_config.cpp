// The two operations around an opening of the configuration dialog: the
// backup taken when it opens, and the push of the configuration to the
// running services when it closes (after putting the backup back when it was
// cancelled). Every step whose service is missing is skipped; the others run.
#include <cstring>
#include <optional>

#include "device/display.h"
#include "device/mouse.h"
#include "kernel/app.h"
#include "kernel/app_manager.h"
#include "kernel/if_singleton.h"
#include "kernel/log_file.h"
#include "kernel/save_folders.h"
#include "kernel/service_ids.h"
#include "kernel/writable_folders.h"
#include "scenario/config_values.h"
#include "scenario/scenario.h"

namespace {

struct ScreenMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    bool fullScreen = false;
};

struct ModeRequest {
    std::int32_t bitsPerPixel;
    bool fullScreen;
};

// The mode "view/screen" asks for while the display is in the given one;
// none when the display is in it already or the text names no mode.
std::optional<ModeRequest> ScreenModeRequest(const char* text, const ScreenMode& mode) {
    if (std::strcmp(text, "full16") == 0) {
        if (mode.fullScreen && mode.bitsPerPixel == 16) return std::nullopt;
        return ModeRequest{16, true};
    }
    if (std::strcmp(text, "full32") == 0) {
        if (mode.fullScreen && (mode.bitsPerPixel == 32 || mode.bitsPerPixel == 24)) return std::nullopt;
        return ModeRequest{32, true};
    }
    if (std::strcmp(text, "window") == 0) {
        if (!mode.fullScreen) return std::nullopt;
        return ModeRequest{0, false};
    }
    return std::nullopt;
}

// How "view/screen" names the display's mode.
const char* ScreenSetting(const ScreenMode& mode) {
    if (!mode.fullScreen) return "window";
    return mode.bitsPerPixel == 16 ? "full16" : "full32";
}

IKDisplay* Display() { return KLibIfSingleton<IKDisplay>::Get(IID_IKDisplay); }

ScreenMode CurrentMode(IKDisplay& display) {
    ScreenMode mode;
    display.GetMode(&mode.width, &mode.height, &mode.bitsPerPixel, &mode.fullScreen);
    return mode;
}

void ApplyCursorHideDelay(IKCDBNode& config) {
    IKMouse* mouse = KLibIfSingleton<IKMouse>::Get(IID_IKMouse);
    if (!mouse) return;
    if (const auto delay = CursorHideDelayFromSetting(config.GetString("control/mouse_hide")))
        mouse->SetCursorAutoHide(*delay);
}

void ApplyScreenMode(IKCDBNode& config) {
    IKDisplay* display = Display();
    if (!display) return;
    const ScreenMode mode = CurrentMode(*display);
    if (const auto request = ScreenModeRequest(config.GetString("view/screen"), mode))
        display->SetMode(mode.width, mode.height, request->bitsPerPixel, request->fullScreen);
}

}  // namespace

HRESULT KLibScenario::BackupConfig() {
    IKCDBNode* config = GetConfigNode();
    if (!config) {
        m_appliedConfig.Reset();
        return S_OK;
    }
    // The dialog shows the mode in use, even when it was changed outside it.
    if (IKDisplay* display = Display()) config->SetString("view/screen", ScreenSetting(CurrentMode(*display)));
    m_appliedConfig = klib_scenario::NewSettingsNode();
    if (m_appliedConfig) m_appliedConfig->Copy(config);
    return S_OK;
}

HRESULT KLibScenario::ApplyConfig(bool cancelled) {
    IKCDBNode* config = GetConfigNode();
    if (cancelled && config && m_appliedConfig) config->Copy(m_appliedConfig.Get());
    KeyConfig();
    if (config) {
        ApplyCursorHideDelay(*config);
        ApplyFrameTiming(*config);
    }
    UpdateAutoSaveFolder();
    if (config) {
        ApplyScreenMode(*config);
        ApplyHistoryLimits(*config);
    }
    if (IKScDirector* director = GetDirector()) director->RefreshPageFlags();
    m_appliedConfig.Reset();
    if (!cancelled) SaveGlobalData();
    return S_OK;
}

void KLibScenario::ApplyFrameTiming(IKCDBNode& config) {
    auto* app = dynamic_cast<KLibApp*>(GetApp());
    if (!app) return;
    if (const auto timing = FrameTimingFromCpuShare(config.GetString("system/cpu_share")))
        app->SetFrameTiming(&*timing);
}

void KLibScenario::UpdateAutoSaveFolder() {
    if (!GetCurrentSpecialFolder()) return;
    m_autoSaveFolder = GetAutoSaveFolder(false);
    AppendPathSeparator(m_autoSaveFolder);
}

void KLibScenario::ApplyHistoryLimits(IKCDBNode& config) {
    // Without a backup there is nothing to tell a change by.
    if (!m_appliedConfig) return;
    const std::int32_t limit = config.GetLong("control/history_num");
    if (m_appliedConfig->GetLong("control/history_num") == limit) return;
    // The kept records stay; the next capture trims them by the new limit.
    m_historyLimit = limit;
    m_snapshot.historyLimit = limit;
}
