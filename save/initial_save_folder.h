// The first-run choice of the save folder: one dialog offers the default
// folder in the user's own data folder or a folder of the player's own; the
// second names that folder (typed, or picked in the folder browser) and
// checks it before it is taken. The answer goes to the game shell, which
// writes it as "config/savedest".
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

// The answer of a cancelled choice.
inline constexpr char kExitGameAnswer[] = "<exitgame>";

class KLibSpecialFolder;

// (The game shell reaches it through its services, under its own name.)
// Runs the two dialogs over the owner window, offering the default folder of
// the user folders given (the game's own, whether or not the game runs yet):
// empty for the default folder, the chosen folder, or "<exitgame>". Without
// anyone to answer (no display) the default at once. A dialog that cannot be
// shown ends the choice instead of asking again: with the default folder
// where there is one, else as cancelled (its message shown).
namespace save {
std::string ChooseInitialSaveFolder(const KLibSpecialFolder& folders, void* owner);
}  // namespace save

// The user's Documents or Saved Games kind is available (none without user
// folders).
bool HasDefaultUserFolder(const KLibSpecialFolder* folders);
// The default folder as it is shown ("/" separators); empty when none.
std::string DefaultSaveFolderText(const KLibSpecialFolder* folders);
// Writes the default folder into the edit control (nothing for a null one).
void FillDefaultFolderPath(void* edit, const KLibSpecialFolder* folders);

// Every check of a folder the player named, in order, each failure shown in
// its message box over the owner; true when the folder may be the save
// root. A missing folder is offered for creation.
bool CheckChosenSaveFolder(void* owner, const std::string& path);
// Whether the folder browser lets a selected folder be taken.
bool IsSelectableSaveFolder(const std::string& path);

class Dlg_IsDefault : public KLibDialog {
public:
    static constexpr std::uint32_t kResourceId = 212;
    static constexpr int kStartButton = 1019;
    static constexpr int kCustomizeButton = 1020;
    static constexpr int kText = 1021;

    explicit Dlg_IsDefault(void* parent);
    HRESULT OnCreate(void* dialog) override;
    std::int32_t GetTipWidth() override { return 600; }

    static std::intptr_t IsDefaultDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
    static void RegisterTemplate();
};

class Dlg_Customize : public KLibDialog {
public:
    static constexpr std::uint32_t kResourceId = 211;
    static constexpr int kDefaultRadio = 1014;
    static constexpr int kPathField = 1015;
    static constexpr int kBrowseButton = 1016;
    static constexpr int kOwnRadio = 1017;
    static constexpr int kDefaultText = 1018;

    // The default folder it offers is that of the user folders (none
    // without).
    Dlg_Customize(void* parent, const KLibSpecialFolder* folders);
    HRESULT OnCreate(void* dialog) override;
    std::int32_t GetTipWidth() override { return 600; }

    static std::intptr_t CustomizeDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
    static void RegisterTemplate();

private:
    // The user folders of the dialog's window; null when it has none.
    static const KLibSpecialFolder* FoldersOf(void* window);

    const KLibSpecialFolder* m_folders;
};
