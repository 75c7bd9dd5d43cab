#include "kernel/startup_tables.h"

#include <algorithm>

StartupTables::StartupTables()
    : waitCursorPatterns{{0, {"parts/frame/waitcur.png"}},
                         {1,
                          {"parts/frame/waitcur.png", "parts/frame/waitcur_auto.png",
                           "parts/frame/waitcur_auto2.png"}}},
      titleCommands{"start", "load", "omake", "config", "exit"},
      givenNames{"レヴァ", "ソラネ", "ヒズリ", "マネ"},
      nameSymbols{"＜", "＞", "＠", "＝", "≪", "≫"},
      systemLog("system.log"),
      deviceLog("device.log") {}

StartupTables::~StartupTables() {
    // A hook may register another; each runs once.
    while (!teardownHooks.empty()) {
        void (*hook)() = teardownHooks.back();
        teardownHooks.pop_back();
        if (hook) hook();
    }
}

void RegisterStartupTeardown(void (*hook)()) {
    std::vector<void (*)()>& hooks = GetStartupTables().teardownHooks;
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

StartupTables& GetStartupTables() {
    static StartupTables tables;
    return tables;
}

LogFile& SystemLog() { return GetStartupTables().systemLog; }

LogFile& DeviceLog() { return GetStartupTables().deviceLog; }

namespace {

// Builds the set during static initialisation, so it exists before the
// program entry runs whether or not anything used it earlier.
[[maybe_unused]] StartupTables& g_builtBeforeEntry = GetStartupTables();

}  // namespace
