// The game's window menu bar: the item tree, the enable and check states
// that follow the game's mode, the bound keys shown after the items, the
// screen-size line, the quick-slot and automatic-save submenus, and the
// commands. Next to it the manager job pops the bar up in full screen and
// marks the mode busy while a named request handler runs.
//
// Modes (the bar's user data): 0 start-up (no game has ended yet), 2 out of
// a game, 4 in a game, 6 in a scene replay; 1, 3 and 5 the same while a
// request handler runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "device/menubar.h"
#include "device/window/menubar_mng.h"

class AVGMenubar : public KLibMenubar {
public:
    // Keys of the slot time cache beside the slots 1 to 10.
    static constexpr std::int32_t kAbortKey = 10000;
    static constexpr std::int32_t kLastAutoKey = 20000;

    void Update() override;
    // Stores the mode, forgets the slot times (the next show rebuilds the
    // submenus) and refreshes the states.
    std::int32_t SetUserData(std::int32_t value) override;
    // The engine's hook on the window, then the item tree.
    void Attach(IKWindow* window) override;
    // The engine's show; after a show that rebuilt or installed the bar, the
    // submenus when their files changed, and the states.
    bool Show(bool show, void* window) override;
    // The name of the key bound to "control/<key>", else to
    // "control/second/<key>"; empty when none or no player.
    void FormatShortcut(std::string& label, const char* shortcut) override;

    void Build();
    void BuildQuickSlotMenus();
    // Write the status only when it changes.
    void SetItemEnabled(const char* path, bool enabled);
    void SetItemChecked(const char* path, bool checked);
    // The "abort" save's path (the last one listed) and its file time.
    void GetAbortSavePath(std::string& path, std::uint64_t* fileTime);
    // The current game's last automatic save: the "autosave" save whose
    // "game/uid" and "save/uid" match the game's.
    void GetLastAutoSavePath(std::string& path, std::uint64_t* fileTime);

    // Commands (the item's parameter and node).
    void OnNewGame(unsigned long, IKCDBNode*);
    void OnAbortGame(unsigned long, IKCDBNode*);
    void OnAutoPlay(unsigned long, IKCDBNode*);
    void OnSkip(unsigned long, IKCDBNode*);
    void OnHistory(unsigned long, IKCDBNode*);
    void OnConfig(unsigned long, IKCDBNode*);
    void OnScreenCapture(unsigned long, IKCDBNode*);
    void OnOpenPictureFolder(unsigned long, IKCDBNode*);
    void OnExit(unsigned long, IKCDBNode*);
    void OnSaveNow(unsigned long, IKCDBNode*);
    void OnSaveScreen(unsigned long, IKCDBNode*);
    void OnQuickSave(unsigned long slot, IKCDBNode*);
    void OnSaveConfig(unsigned long, IKCDBNode*);
    void OnLoadScreen(unsigned long, IKCDBNode*);
    void OnQuickLoad(unsigned long slot, IKCDBNode*);
    void OnQuickLoadLatest(unsigned long, IKCDBNode*);
    void OnLoadAutoSave(unsigned long index, IKCDBNode*);
    void OnLoadResume(unsigned long which, IKCDBNode*);
    void OnScreenMode(unsigned long fullScreen, IKCDBNode*);
    void OnResetWindowSize(unsigned long, IKCDBNode*);
    void OnHideWindow(unsigned long, IKCDBNode*);
    void OnMute(unsigned long, IKCDBNode*);
    void OnVolume(unsigned long, IKCDBNode*);
    void OnNone(unsigned long, IKCDBNode*) {}

    const std::map<std::int32_t, std::string>& GetAutoSavePaths() const { return m_autoSavePaths; }

private:
    void Add(const char* path, const char* shortcut, std::int32_t type,
             void (AVGMenubar::*handler)(unsigned long, IKCDBNode*), std::int32_t parameter);
    void UpdateScreenSizeLine(bool fullScreen);
    bool RefreshSlotTimes();
    void BuildQuickSlotItems(bool forLoading);
    void BuildAutoSaveItems();

    std::map<std::int32_t, std::uint64_t> m_slotTimes;
    std::map<std::int32_t, std::string> m_autoSavePaths;
    std::int32_t m_screenSizeKey = -1;
    std::int32_t m_lastClientWidth = -1;
    std::int32_t m_lastClientHeight = -1;
};

class AVGMenubarMng : public KLibMenubarMng {
public:
    AVGMenubarMng();
    // The engine's pop-up, then the busy variant of the mode while the
    // player runs a request handler.
    void Exec() override;
};

// The version box over the main window.
void ShowAboutBox(unsigned long = 0, IKCDBNode* = nullptr);
// The rights line of the version box and of "app/copyright".
inline constexpr char kCopyrightLine[] = "(C) Pellam Soft";
// The key name of a virtual-key code on a keyboard type; empty for none.
std::string MenuKeyName(std::uint32_t code, int keyboardType);

// Builds the game's bar and its manager and hands both to the window (which
// publishes the manager, hangs it under the root job and shows the bar).
// Nothing without a window.
void AttachGameWindowMenu(IKWindow* window);
