// The game's application object: the engine application with the game's own
// start and stop steps, the game flow from start-up through the title loop
// to new games, loads and quitting, and the title screen. It owns the popup
// notice queue and, from the start of its main flow, the scenario player,
// which every other part of the game reaches through GetScenarioPlayer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/app.h"
#include "kernel/ref_ptr.h"

struct IKCDBDataLong;
struct IKScPlayer;
struct IKStream;
class AvgJumpList;
class AvgPopupMng2;
class WindowIconsAhead;
class KLibTimeCounter;

// Result codes of the title menu, and what the game flow does with each.
enum TitleResult : std::int32_t {
    kTitleNone = 0,
    kTitleNewGame = 1,      // "start", "newgame", "start_newgame"
    kTitleNewGame2 = 2,     // as 1
    kTitleContinue = 3,     // resume the "abort" save
    kTitleLoad = 4,         // the load screen
    kTitleNothing = 5,
    kTitleLoadFile = 6,     // the start option's path, else "loadfile"
    kTitleConfig = 7,       // the configuration dialog
    kTitleSoundConfig = 8,  // the configuration dialog at "sound"
    kTitleFadeOnly = 9,
    kTitleGallery = 10,
    kTitleExit = 16,
};

class AppClass : public KLibApp {
public:
    // Becomes the process's game application; the destructor clears that.
    AppClass();
    ~AppClass() override;

    // "open_savefolder" and "open_picturefolder" (the whole command line, as
    // written) set the save destination up, open that folder and return 0
    // without a window or any engine service; on a first run, where the
    // player is asked where saves go, the engine runs for the question's
    // dialogs and ends after it. Anything else runs the game.
    HRESULT Run() override;
    // The jump list (application identifier, command channel) made and
    // prepared, the engine's services, then the popup notice queue under the
    // root job (key 0), published, and the game shell the director opens the
    // system menu through.
    void Initialize() override;
    // The engine's part, the popup queue released and withdrawn, the history
    // thumbnails dropped, the game shell withdrawn.
    void Terminate() override;
    // The game flow: start-up settings, title opening, the start-up wait, the
    // start options or the resume, then the title loop until "exit"; for a
    // folder command only the first run's question and the folder. The quit
    // request's exception passes through.
    void Main() override;
    // The title opening: the brand logo with a greeting, the caution screen
    // and a fade to white; a new press shortens it.
    virtual void RunTitleIntro();
    // The opening's first picture starts decoding on a worker, so that the
    // opening finds it ready; called once the archives are mounted.
    void LoadTitleIntroAhead();
    // The title menu until a button or a command gives a result code. The
    // previous code only tells the first showing (0) from later ones.
    virtual std::int32_t RunTitleMenu(std::int32_t previousCode);

    void* GetWindowHandle() override;

    // One frame of the game: at most every 200 ms one forwarded command
    // read and carried out, the boss key, the return from boss mode, then
    // the engine's frame step.
    void DoFrame() override;
    // A forwarded command: "showactive" at any time; with a player the
    // title command at the title, else the named request; the two folders
    // opened. Any other text is ignored.
    void CarryOutCommand(const std::string& command);
    // The window blanked, minimised, muted and titled "無題".
    void EnterBossMode();
    // The jump list (borrowed); null when none was made.
    AvgJumpList* GetJumpList() const { return m_jumpList.get(); }
    // Holds the jump list (null lets it go); Initialize makes the game's.
    void SetJumpList(std::unique_ptr<AvgJumpList> list);

    // --- Steps of the game flow, public for the in-process game tests ---

    // Makes the scenario player, mounts "data.kac", loads the font sets,
    // sets the save destination up, gives the window its icons, writes the
    // system tree, initialises the player with it (the result returned at the
    // end, the remaining steps running whatever it is), resets the game
    // state, mounts "archive/add", notices a first run, registers the
    // interface sounds and clears "%memory%".
    HRESULT InitGameSettings();
    // The gallery's character codes into the start-up tables' two lists.
    void FillGalleryCharacterCodes();
    // The five font sets the game's screens draw with.
    void LoadGameFontSets();
    // The user folder from "config/savedest", asking on a first run; the save
    // folders made. 0; E_FAIL when no folder could be set (nothing made, the
    // key not written).
    HRESULT SetupSaveDestination(ConfigInfo& config);
    // Whether the configuration remembers where saves go ("config/savedest"
    // not empty): a start then asks nothing.
    bool HasSaveDestination();
    // One game: a new one (null or empty path) at the entry label, or the
    // save at the path; further passes follow at once for a load chosen
    // during play and for a new game asked for in game. S_OK when it ran;
    // E_FAIL after the message box when it could not start.
    HRESULT RunGame(const char* savePath);
    // RunGame for a save path from outside the game (the start option
    // "load:", a forwarded or window-menu "loadfile"; never empty): only a
    // save directly in a save folder is loaded (OpenOutsideSaveFileStream);
    // any other path shows the load failure and runs nothing.
    HRESULT RunOutsideSave(const char* savePath);
    // "se/se_select01.wav" under sound-effect handle 0, "se/se_confirm01.wav"
    // under 1, one voice each. 0.
    HRESULT LoadSystemSounds();
    // The window menu bar; none in this edition yet. 0.
    HRESULT InstallWindowMenu();
    // Clears the player (saving the global data) and lets it go. 0.
    HRESULT ReleaseScenarioPlayer();
    // Carries one result code out; false for "exit", which ends the flow.
    bool CarryOutTitleResult(std::int32_t code, std::string& startLoadPath);

    // The scenario player of the game (borrowed); null until one is set.
    IKScPlayer* GetScenarioPlayer() override;
    // Holds the player (null lets it go).
    void SetScenarioPlayer(IKScPlayer* player);
    // The popup notice queue (borrowed); null outside Initialize..Terminate.
    AvgPopupMng2* GetPopupMng() const;

protected:
    // A quit while a game runs writes its abort save first; when that cannot
    // be written the player is asked whether to quit all the same.
    bool ConfirmQuit() override;

private:
    enum class FolderCommand { None, Save, Picture };

    // The save destination set up (asking on a first run) and, unless that
    // failed or the player cancelled, the command's folder opened; a folder
    // that did not open (the player told) fails the run.
    void OpenCommandFolder(void* owner);
    void WaitForStartUp(KLibTimeCounter& startTimer);
    // RunGame with the save opened by `open` (none for a new game).
    HRESULT RunGameOpening(const char* savePath, ref_ptr<IKStream> (*open)(const char*));
    // The start option of the command line, else the resume check: the
    // code to carry out first, or 0 for the title.
    std::int32_t TakeStartOption(std::string& startLoadPath);
    std::int32_t CheckResume();
    void ShowResumeNotice();
    void GiveWindowIcons();
    void MountAddedArchives();
    void NoticeFirstRun();
    void PollCommand();
    void LeaveBossModeWhenRestored();
    void ShowWindowInFront();
    void SetViewOffset(bool hidden);
    void RefreshWindowMenu();

    FolderCommand m_folderCommand = FolderCommand::None;
    bool m_folderNotOpened = false;
    ref_ptr<AvgPopupMng2> m_popupMng;
    ref_ptr<IKScPlayer> m_player;
    std::unique_ptr<AvgJumpList> m_jumpList;
    std::unique_ptr<KLibTimeCounter> m_pollTimer;
    // "bossmode/active" of the player's system tree, looked up once per player.
    ref_ptr<IKCDBDataLong> m_bossActive;
    // Since boss mode was entered in this run, and whether the window has
    // been seen minimised since.
    std::unique_ptr<KLibTimeCounter> m_bossTimer;
    bool m_bossMinimised = false;
    // The window icons' pixels, drawn on a worker from Initialize on.
    std::unique_ptr<WindowIconsAhead> m_iconsAhead;
    void* m_bigIcon = nullptr;
    void* m_smallIcon = nullptr;
};

// The process's game application (borrowed), or null.
AppClass* GetAppClass();

// The game application's logical screen size; 1920 x 1080 without one.
void LogicalScreenSize(std::int32_t& width, std::int32_t& height);

// The gallery's characters, in the order of its tabs.
inline constexpr std::int32_t kGalleryCharacterCodes[] = {'r', 's', 'h', 'm'};

// The label a new game starts at when the system tree names none.
inline constexpr const char kBuiltinEntryLabel[] = "k19_kettle_trial";
// Boss mode in the player's system tree: 1 while it is on, and the mute the
// player had when it began (boss mode mutes through "sound/mute", which the
// global data must never keep: the saved data holds this one meanwhile).
inline constexpr char kBossModeActivePath[] = "bossmode/active";
inline constexpr char kBossModeMutePath[] = "bossmode/mute";

// The exit code with which an in-game "return" asks for a new game.
inline constexpr const char kAbortForNewGame[] = "@@_Abort_for_Newgame_";
