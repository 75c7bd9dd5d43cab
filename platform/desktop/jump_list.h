// The taskbar jump list in its Linux form: a freedesktop desktop entry with
// one action per link, written into the user's applications folder, which
// the desktop's menus and docks show beside the launcher. A recording
// backend (tests) and a null one stand beside it.
//
// The game keeps the model (categories, order, flags); a backend only gets
// the finished lists at each commit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One link: the program started with the arguments (CP932 command-line
// text). Icon: -1 none; with stockIcon false an index of the program's own
// icons, else a stock icon of the system's shell library.
struct JumpListLink {
    std::u16string title;
    std::string arguments;
    std::int32_t iconIndex = -1;
    bool stockIcon = false;
};

// The user tasks, or a custom category under its heading.
struct JumpListGroup {
    std::u16string name;
    bool userTasks = false;
    std::vector<JumpListLink> links;
};

// One of the program's own icons as a PNG file's bytes, or the way to make
// them: the program draws and encodes its icons, which costs every start
// while the files written at an earlier one are still there, so `makePng`
// runs only when the icon's file is missing or older than the program.
// Empty bytes leave the icon out.
struct JumpListIcon {
    std::int32_t index = 0;
    std::int32_t size = 0;
    std::string png;
    std::function<std::string()> makePng;
};

// What every link shares. Paths are CP932, as the engine keeps them.
struct JumpListLauncher {
    std::string appId;         // ASCII: the entry's and the icons' file names, the window class
    std::string name;          // CP932: the launcher's name
    std::string programPath;   // CP932, absolute
    std::string workingFolder; // CP932
    std::vector<JumpListIcon> icons;
};

class JumpListBackend {
public:
    virtual ~JumpListBackend() = default;
    virtual void Prepare(const JumpListLauncher& launcher) = 0;
    // Starts a list; the titles of links the user removed go into `removed`.
    // False when no list can be built.
    virtual bool BeginList(std::vector<std::u16string>& removed) = 0;
    // The groups in order; false when the list could not be stored.
    virtual bool CommitList(const std::vector<JumpListGroup>& groups) = 0;
    // Waits until every list handed over is stored; false when one of them
    // could not be, and no commit has said so yet.
    virtual bool FinishCommits() { return true; }
};

// Writes "<data home>/applications/<appId>.desktop" and the icons under
// "<data home>/icons/hicolor/<n>x<n>/apps/", each only when its bytes
// change, through a temporary file and a rename.
std::unique_ptr<JumpListBackend> MakeDesktopEntryJumpList();
// Accepts nothing: every list fails.
std::unique_ptr<JumpListBackend> MakeNullJumpList();
// Hands each list on to `inner` on a worker thread, in the order given, so
// the caller never waits for the files (a first run syncs each one to
// disk); Prepare and BeginList run at once, after the lists handed over
// before them. A list that could not be written is reported late: CommitList
// answers false when a list handed over earlier failed since the last
// answer (and FinishCommits when one still unreported did). The process's
// exit and the backend's end wait for every list handed over, so none is
// lost to a quit right after a commit.
std::unique_ptr<JumpListBackend> CommitOnAWorker(std::unique_ptr<JumpListBackend> inner);
// The desktop entry backend committing on a worker, or what a test installed.
std::unique_ptr<JumpListBackend> MakeJumpListBackend();
// Tests hand their own backend to every later MakeJumpListBackend (an empty
// maker restores the desktop entry).
void SetJumpListBackendForTesting(std::function<std::unique_ptr<JumpListBackend>()> maker);

// Keeps every list it is given.
class RecordingJumpList : public JumpListBackend {
public:
    struct Record {
        JumpListLauncher launcher;
        std::vector<std::vector<JumpListGroup>> commits;
        std::vector<std::u16string> removedToReport;
        bool failCommits = false;
        int begun = 0;
    };
    explicit RecordingJumpList(std::shared_ptr<Record> record) : m_record(std::move(record)) {}
    void Prepare(const JumpListLauncher& launcher) override { m_record->launcher = launcher; }
    bool BeginList(std::vector<std::u16string>& removed) override {
        ++m_record->begun;
        removed = m_record->removedToReport;
        return true;
    }
    bool CommitList(const std::vector<JumpListGroup>& groups) override {
        m_record->commits.push_back(groups);
        return !m_record->failCommits;
    }

private:
    std::shared_ptr<Record> m_record;
};

// The entry's whole text (UTF-8) for the groups; links that cannot be
// written are left out. None when the launcher itself cannot be written.
// `iconPath` names the file of one of the program's icons by index (empty
// for none).
std::optional<std::string> DesktopEntryText(const JumpListLauncher& launcher,
                                            const std::vector<JumpListGroup>& groups,
                                            const std::function<std::string(std::int32_t)>& iconPath);
// One Exec argument as the entry writes it, before the value's escapes.
std::string QuoteExecArgument(const std::string& utf8);
// A value with the entry's escapes; none when it holds another control
// character.
std::optional<std::string> EscapeEntryValue(const std::string& utf8);

// The process's own program file, CP932; empty when unreadable (the
// current folder is platform/files/file_copy.h's CurrentFolder).
std::string ProgramFilePath();
// Names the windows made later after the application identifier (the X11
// and Wayland window classes), so the desktop groups them with the entry.
void SetApplicationWindowClass(const std::string& appId);

}  // namespace platform
