// The game's taskbar jump list and the receiving end of the command channel.
//
// The list is a model of categories with their entries (links to the program
// with a command line), rebuilt as a whole at every commit and handed to the
// platform's jump-list service (a desktop entry with actions on Linux). The
// category "タスク" is committed as the user tasks, every other one as a
// custom category in the order of first use.
//
// The command channel is served only while this process holds the instance
// lock: a second start forwards its command line there, and the frame step
// reads one command per poll.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/unknown.h"

namespace platform {
class CommandChannelServer;
class JumpListBackend;
struct JumpListIcon;
}  // namespace platform

// Flags of AddItem; a value without these bits appends at the back.
inline constexpr std::uint32_t kJumpListKeep = 0x2;       // same title there: add nothing
inline constexpr std::uint32_t kJumpListReplace = 0x4;    // same title there: remove those first
inline constexpr std::uint32_t kJumpListStockIcon = 0x10; // the icon index names a stock icon
inline constexpr std::uint32_t kJumpListFront = 0x1000;   // insert at the front

inline constexpr char kJumpListTasks[] = "タスク";
inline constexpr char16_t kJumpListTasksW[] = u"タスク";
inline constexpr char kJumpListAppId[] = "Pellamsoft.K19.Demo.Web";

class AvgJumpList : public KLibObject {
public:
    struct Item {
        std::u16string title;
        std::string arguments;  // CP932
        std::int32_t iconIndex = -1;
        std::string iconFile;   // empty: the program's own icons; else "shell32.dll"
    };

    // Sets the process's application identifier (the window class) and
    // serves the command channel when the instance lock is held.
    explicit AvgJumpList(const std::u16string& appId);
    ~AvgJumpList() override;

    // The launcher's name and the program's icons, handed on at Prepare.
    void SetLauncher(const std::string& name, std::vector<platform::JumpListIcon> icons);
    // Reads the program path and the working folder and makes the list
    // service; the categories start empty.
    void Prepare();

    bool IsAvailable() const { return m_available; }
    bool IsServingCommands() const;
    // True when a command waits on the channel.
    bool HasCommand();
    // The next command up to its first NUL; empty when none waits or it was
    // longer than 1023 bytes.
    std::string ReadCommand();

    // Category and title in CP932; not added when either does not convert or
    // needs more than 255 UTF-16 units.
    void AddItem(const char* category, const char* title, const char* arguments, std::int32_t iconIndex,
                 std::uint32_t flags);
    void AddItemW(const std::u16string& category, const std::u16string& title, const char* arguments,
                  std::int32_t iconIndex, std::uint32_t flags);
    // Removes every item with exactly these arguments from every category:
    // 0 when any was removed, else 1.
    std::int32_t RemoveItem(const char* arguments);
    void RemoveItemByTitle(const std::u16string& category, const std::u16string& title);
    // The category and its items go; its place in the order stays.
    void RemoveCategory(const char* name);
    bool HasItem(const char* category, const char* title) const;
    // Rebuilds the whole list from the categories: 0, or E_FAIL when the
    // list is unavailable or could not be stored. The service may store the
    // list after the call (the desktop entry is written on a worker): a
    // failure to store it is then answered, and logged, by the next commit
    // (or by FinishCommits).
    HRESULT Commit();
    // Waits until every list committed is stored: 0, or E_FAIL (logged)
    // when one could not be and no commit has said so.
    HRESULT FinishCommits();

    // The items of a category (empty when none), for tests and callers that
    // look before they add.
    std::vector<Item> GetItems(const std::u16string& category) const;
    const std::vector<std::u16string>& GetCategoryOrder() const { return m_order; }

private:
    void LogCommitFailure();

    bool m_available = false;
    std::unique_ptr<platform::CommandChannelServer> m_channel;
    std::u16string m_appId;
    std::string m_launcherName;
    std::vector<platform::JumpListIcon> m_icons;
    std::string m_programPath;
    std::string m_workingFolder;
    std::unique_ptr<platform::JumpListBackend> m_backend;
    std::map<std::u16string, std::vector<Item>> m_categories;
    std::vector<std::u16string> m_order;
};

// The application's jump list (borrowed), or null.
AvgJumpList* GetJumpList();

// The program's icons the list names, as PNG files made when the list
// writes them: index 0 the game's icon (256 x 256), 2, 3 and 4 the normal,
// quick and automatic saves (16 x 16). An icon that cannot be encoded is
// left out.
std::vector<platform::JumpListIcon> JumpListProgramIcons();

// Rebuilds the tasks ("タスク": new game, the resume while an "abort" save
// exists, the two folders), the recent saves, and commits.
void UpdateJumpListTasks();
// Replaces "最近のセーブ" with the newest saves; commits nothing.
void UpdateJumpListRecentSaves();
