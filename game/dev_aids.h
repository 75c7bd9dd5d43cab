// Development aids of the game shell, for scenario writers testing their
// work with the game itself: the script check in seven modes, the scenario
// test loop over the development link, the table conversion tool and the
// lookup of additional-content packages. Nothing in the program starts
// them: they are kept for the game's makers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kernel/unknown.h"

struct IKCDBNode;

// One check mode: its menu label and the two levels it writes.
struct ScriptCheckMode {
    const char* label;
    std::int32_t fileLevel;
    std::int32_t textLevel;
};

inline constexpr ScriptCheckMode kScriptCheckModes[] = {
    {"text:厳密　file:厳密", 100, 100},
    {"text:厳密　file:ボイス以外存在チェック", 10, 100},
    {"text:厳密　file:基本", 1, 100},
    {"text:厳密　file:なし", 0, 100},
    {"text:基本　file:厳密", 100, 0},
    {"text:基本　file:ボイス以外のファイルチェック", 10, 0},
    {"text:基本　file:なし", 0, 0},
};

inline constexpr std::int32_t kScriptCheckMenuKey = 20;
inline constexpr char kCheckFileLevelPath[] = "check_avg/behavior/check_fileexist";
inline constexpr char kCheckTextLevelPath[] = "check_avg/behavior/check_text";

// The seven modes and "×終了" in a selection menu; each mode runs its check
// and the menu comes back. Ends on "×終了" or a cancel. 0.
HRESULT RunScriptCheckMenu();
// One check of every loaded script with a director of its own at the two
// levels; the report "debug.txt" is written in the working folder.
void RunScriptCheck(std::int32_t fileLevel, std::int32_t textLevel);
// The development link, one director per pass, the protagonist's names
// prepared (asking for them on the first pass when `askName`). Returns only
// through the quit request's exception.
[[noreturn]] void RunScenarioTestLoop(bool askName);

// The table tool's folder browser: owner window, title and flags; true with
// the chosen folder. The platform's folder picker unless another is set; an
// empty one puts the picker back.
using ExportFolderBrowser =
    std::function<bool(void* owner, const char* title, std::uint32_t flags, std::string& folder)>;
void SetExportFolderBrowser(ExportFolderBrowser browser);

inline constexpr char kTableToolSourceLabel[] = "CSV読み込み元パス：";
inline constexpr char kTableToolBrowseTitle[] = "BCSを出力するフォルダを指定してください";
// Folders of the file system only, an edit box, the new style.
inline constexpr std::uint32_t kTableToolBrowseFlags = 0x51;
inline constexpr std::int32_t kTableToolTextKey = 80000;
// A chosen path this long or longer counts as no choice.
inline constexpr std::size_t kLongestBrowsePath = 260;

// Shows where the tables are read from ("archive/scenario" of the
// configuration file), asks for a folder and hands it to the player's
// folder export.
void RunTableConversionTool();

// The add-on of the product code: its folder from the configuration file's
// "extra" section, recorded under `node`'s "additional/<code>" with the
// three archive names when at least one of them is there. 0, else E_FAIL.
HRESULT LocateAdditionalContent(IKCDBNode* node, const std::string& productCode);
