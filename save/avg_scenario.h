// The game's scenario player: the engine's player with what the game adds.
// An automatic save shows its notice (or that it failed); setting "%sysmode%" brings the window
// menu up to date; applying the configuration makes the save folders again;
// every game gets the local variables "%namemod%" and "%addin_exist%"; the
// project mounts the add-ins listed under "additional" of the system tree;
// the global data is saved with the player's own mute while boss mode has
// muted the game.
#pragma once

#include <string>

#include "kernel/interface_mng.h"
#include "platform/system/local_time.h"
#include "scenario/scenario.h"

class AvgScenario : public KLibScenario {
public:
    ~AvgScenario() override { Clear(); }

    HRESULT AutoSavePoint() override;
    HRESULT SaveAbort() override;
    void SetFlag(const char* name, std::int32_t value) override;
    HRESULT ApplyConfig(bool cancelled) override;
    HRESULT InitLocalVariables() override;
    HRESULT InitProject() override;
    HRESULT SaveGlobalData() override;

    // The notice an automatic save shows, and the one shown in its place
    // when the save was due and could not be written.
    static constexpr const char* kAutoSaveNotice = "オートセーブしました。";
    static constexpr const char* kAutoSaveFailedNotice = "オートセーブに失敗しました。";
    // The jump list's task that resumes the aborted game, and its title at
    // a local time.
    static constexpr const char* kResumeArgument = "load_abortdata";
    static std::string ResumeTaskTitle(const platform::LocalDateTime& now);
};

// Mounts one add-in of "additional": its tables into the player's scenario
// node, then its archives after the game's own in "scenario", "pic" and
// "voice".
void MountAdditionalArchives(KLibScenario& player, IKCDBNode& addin);

// Registers AvgScenario's factory under the player's class identifier. The
// first registration of an identifier stays, so the top calls this before
// the engine's own player registers.
HRESULT RegisterAvgScenarioFactory(IKInterfaceMng& mng);
