// The game's application object. Its main flow is, for now, the least the
// game needs to play: the start-up settings (player, archive mounts, the
// common font set, the system tree, the interface sounds), then one new game
// run with the game's director from the entry label; then the program ends.
// Each step sits in the function the full game shell will complete in place
// (title, resume, menu bar and jump list come with it).
#pragma once

#include <cstdint>

#include "kernel/app.h"
#include "kernel/ref_ptr.h"

struct IKScPlayer;
class AvgPopupMng2;

class AppClass : public KLibApp {
public:
    // Becomes the process's game application; the destructor clears that.
    AppClass();
    ~AppClass() override;

    // The engine's services, then the popup notice queue under the root job
    // (key 0), published.
    void Initialize() override;
    // The engine's part, then the popup queue released and withdrawn.
    void Terminate() override;

    // The start-up settings; when they fail, nothing more. Otherwise one new
    // game run. Returns when the run has ended (the quit request's exception
    // passes through).
    void Main() override;

    // --- Steps of the main flow, public for the in-process game tests ---

    // Makes the scenario player, mounts "data.kac", loads the common font
    // set, writes the system tree, initialises the player with it, registers
    // the interface sounds and clears "%memory%". The player's
    // initialisation result (negative: the game cannot run).
    HRESULT InitGameSettings();
    // The font sets the game registers at start-up: the common one.
    void LoadGameFontSets();
    // One new game at the entry label ("k19_kettle_trial", or a one-shot
    // "avg/exec/entrypoint" of the system tree) with a new game director.
    // S_OK when the game ran; E_FAIL (after a message box) when the label
    // cannot start one.
    HRESULT RunGame();
    // "se/se_select01.wav" under sound-effect handle 0, "se/se_confirm01.wav"
    // under 1, one voice each. 0.
    HRESULT LoadSystemSounds();

    // The scenario player of the game (borrowed); null until one is set.
    IKScPlayer* GetScenarioPlayer() override;
    // Holds the player (null lets it go).
    void SetScenarioPlayer(IKScPlayer* player);
    // The popup notice queue (borrowed); null outside Initialize..Terminate.
    AvgPopupMng2* GetPopupMng() const;

private:
    ref_ptr<AvgPopupMng2> m_popupMng;
    ref_ptr<IKScPlayer> m_player;
};

// The process's game application (borrowed), or null.
AppClass* GetAppClass();

// The label a new game starts at when the system tree names none.
inline constexpr const char kBuiltinEntryLabel[] = "k19_kettle_trial";
