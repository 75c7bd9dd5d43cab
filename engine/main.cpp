// Program entry of the game executable.
#include <cstdio>
#include <thread>

#include "engine/builtin_class_table.h"
#include "engine/game_shell_services.h"
#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/app.h"
#include "kernel/app_entry.h"
#include "kernel/startup_tables.h"
#include "pixel/pixel_library.h"
#include "platform/system/exit_hold.h"
#include "platform/fonts/font_service.h"
#include "platform/desktop/jump_list.h"
#include "platform/system/memory_pages.h"
#include "platform/desktop/process.h"
#include "platform/message_boxes/sdl_message_box.h"
#include "platform/window/sdl_setup.h"
#include "save/avg_scenario.h"
#include "save/name_dialog_commands.h"
#include "scenario/scenario_factory.h"
#include "screens/extra_screens.h"

// The engine's entry. The instance handles and the show flag have no meaning
// on this platform.
int WinMain(void*, void*, const char* commandLine, int) {
    ProgramParts parts;
    parts.makeApp = [] { return static_cast<KLibApp*>(new AppClass); };
    parts.registerScenarioFactory = [] {
        // The game's player first: the first registration of an identifier
        // stays.
        if (IKInterfaceMng* mng = GetInterfaceMng()) RegisterAvgScenarioFactory(*mng);
        RegisterScenarioFactory();
        // The screens and services the game's director and shell reach
        // through the interface manager.
        if (IKInterfaceMng* mng = GetInterfaceMng()) {
            PublishExtraScreens(*mng);
            PublishSaveCommands(*mng);
            PublishGameShellServices(*mng);
        }
    };
    return RunProgramEntry(commandLine ? commandLine : "", parts);
}

int main(int argc, char** argv) {
    // Frame-sized pictures come and go with every scene: each gets pages of
    // its own that go back to the system when it is freed.
    platform::KeepLargeBlocksApart();
    // The window system starts before any thread of ours does. Its set-up may
    // start a helper program by forking (the session bus's autolaunch, where
    // no session bus is named); a fork while another thread holds a lock the
    // child needs before its exec leaves the child stuck, and the game
    // waiting on it forever before its first frame. Its X11 driver reads the
    // window class as it starts, so the class is named first.
    platform::PrepareSdlEnvironment();
    platform::SetApplicationWindowClass(kJumpListAppId);
    platform::StartSdl();
    // Reading the font configuration, opening the default fonts' face and
    // listing the installed families (for the font maker) take a few
    // milliseconds the window's set-up does not need: they run beside it,
    // and the first font (the menu strip's, before the first present) and the
    // font maker wait for them only if they are late.
    // A fatal error meanwhile waits for it before the registry goes.
    std::jthread fontSetUp(platform::HoldExitDuring([] {
        platform::PrepareSystemFace(kDefaultFontFace);
        platform::PrepareJapaneseFontFamilies();
    }));
    // The pixel library's lookup tables take a few milliseconds and depend on
    // nothing read later: built on a worker while the configuration is read
    // and the window made; the first picture waits for them if they are late.
    StartPixelTables();
    // The start-up set was built before this entry ran; naming it here keeps it in the program.
    GetStartupTables();
    // Every relative path of the game ("config.org", "data.kac", ...) is
    // beside the executable, as a game started from its shortcut finds them.
    if (!platform::ChangeToExecutableFolder())
        std::fputs("brightkettle: cannot make the program's folder the working folder\n", stderr);
    InstallEngineBuiltinClasses();
    platform::SelectMessageBoxBackend();
    platform::SaveArguments(argc, argv);
    const std::string commandLine = platform::RawCommandLine();
    return WinMain(nullptr, nullptr, commandLine.c_str(), 1);
}
