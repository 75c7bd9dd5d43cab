#include "platform/desktop/jump_list.h"

#include <SDL.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/text/cp932.h"
#include "platform/system/exit_hold.h"
#include "platform/files/file.h"
#include "platform/files/file_copy.h"
#include "platform/files/folders.h"
#include "platform/files/regular_read.h"
#include "platform/text/os_path.h"
#include "platform/desktop/process.h"

namespace platform {
namespace {

// A desktop shows every action it is given; the taskbar shows ten entries
// of a custom category by default, so the entry keeps that many.
constexpr std::size_t kLinksPerCategory = 10;

// The stock icons of the shell library the game names, in the freedesktop
// icon naming.
const char* StockIconName(std::int32_t index) {
    switch (index) {
    case 266: return "folder";
    case 127: return "folder-pictures";
    default: return nullptr;
    }
}

bool IsReservedInExec(char c) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    return kReserved.find(c) != std::string_view::npos;
}

// The OS form of an engine path, when it survives the trip there and back.
std::optional<std::string> ExactOsPath(const std::string& cp932) {
    if (cp932.empty()) return std::nullopt;
    std::optional<std::string> utf8 = Cp932ToUtf8Exact(cp932);
    if (!utf8) return std::nullopt;
    return ToOsPath(cp932);
}

std::optional<std::string> ExactEngineName(const std::string& utf8) {
    const std::string cp932 = FromOsName(utf8);
    if (ToOsPath(cp932) != utf8) return std::nullopt;
    return cp932;
}

// The Exec value of the program with these arguments (CP932 command-line
// text), when the command line comes back unchanged from the pieces.
std::optional<std::string> ExecValue(const std::string& programOsPath, const std::string& arguments) {
    const std::vector<std::string> pieces = SplitCommandLine(arguments);
    if (BuildCommandLine(pieces) != arguments) return std::nullopt;
    std::string exec = QuoteExecArgument(programOsPath);
    for (const std::string& piece : pieces) {
        std::optional<std::string> utf8 = Cp932ToUtf8Exact(piece);
        if (!utf8) return std::nullopt;
        exec += ' ';
        exec += QuoteExecArgument(*utf8);
    }
    return EscapeEntryValue(exec);
}

std::optional<std::string> TitleValue(const std::u16string& title) {
    std::optional<std::string> utf8 = Utf16ToUtf8(title);
    if (!utf8) return std::nullopt;
    return EscapeEntryValue(*utf8);
}

std::string IconFileName(const std::string& appId, std::int32_t index) {
    return index == 0 ? appId + ".png" : appId + "-" + std::to_string(101 + index) + ".png";
}

bool ReadWholeFile(const std::string& osPath, std::string& bytes) {
    // An entry or an icon is small; anything larger is not ours to compare.
    constexpr std::size_t kLargestEntryFile = 16 * 1024 * 1024;
    std::optional<std::string> read = ReadRegularOsFile(osPath, kLargestEntryFile);
    if (!read) return false;
    bytes = std::move(*read);
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the file through a temporary file beside it and a rename, only
// when its bytes differ; the old file stays whole on any failure.
bool WriteFileIfChanged(const std::string& osPath, const std::string& bytes, mode_t mode) {
    std::string old;
    if (ReadWholeFile(osPath, old) && old == bytes) {
        // The same bytes: only a looser mode is mended.
        chmod(osPath.c_str(), mode);
        return true;
    }
    const std::string temporary = osPath + ".tmp$";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return false;
    const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), osPath.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    SyncFolderOfOsPath(osPath);
    return true;
}

bool MakeOsFolders(const std::string& osFolder) {
    std::string path;
    std::size_t pos = 0;
    while (pos <= osFolder.size()) {
        const std::size_t slash = osFolder.find('/', pos + 1);
        path = osFolder.substr(0, slash);
        if (!path.empty() && mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
        pos = slash;
    }
    struct stat facts {};
    return stat(osFolder.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

class DesktopEntryJumpList : public JumpListBackend {
public:
    // The icons the first commit will write are drawn and encoded from here
    // on a worker: at start-up the program sets the window and the game up
    // meanwhile, and the commit only waits for what is left.
    void Prepare(const JumpListLauncher& launcher) override {
        m_launcher = launcher;
        m_madeAhead = {};
        m_made.clear();
        const std::optional<std::string> dataHome = DataHomeOsFolder();
        if (!dataHome || m_launcher.appId.empty()) return;
        std::vector<JumpListIcon> toMake;
        for (const JumpListIcon& icon : m_launcher.icons)
            if (icon.png.empty() && icon.makePng && !IsNewerThanProgram(IconOsPath(*dataHome, icon)))
                toMake.push_back(icon);
        if (toMake.empty()) return;
        try {
            // The icons are drawn with the game's pictures: the exit waits for
            // them.
            m_madeAhead = std::async(std::launch::async, HoldExitDuring([toMake = std::move(toMake)] {
                std::map<std::int32_t, std::string> made;
                for (const JumpListIcon& icon : toMake) made[icon.index] = icon.makePng();
                return made;
            }));
        } catch (const std::system_error&) {
            // No thread to be had: the commit makes them itself.
        }
    }

    // A desktop entry offers no removal of single actions.
    bool BeginList(std::vector<std::u16string>& removed) override {
        removed.clear();
        return true;
    }

    bool CommitList(const std::vector<JumpListGroup>& groups) override {
        const std::optional<std::string> dataHome = DataHomeOsFolder();
        if (!dataHome || m_launcher.appId.empty()) return false;
        std::map<std::int32_t, std::string> iconPaths;
        for (const JumpListIcon& icon : m_launcher.icons) {
            const std::string folder = IconOsFolder(*dataHome, icon);
            const std::string path = IconOsPath(*dataHome, icon);
            if (!MakeOsFolders(folder)) return false;
            if (icon.png.empty() && icon.makePng) {
                if (!IsNewerThanProgram(path)) {
                    const std::string png = MadePng(icon);
                    if (png.empty()) continue;
                    if (!WriteFileIfChanged(path, png, 0644)) return false;
                }
            } else if (icon.png.empty()) {
                continue;
            } else if (!WriteFileIfChanged(path, icon.png, 0644)) {
                return false;
            }
            iconPaths[icon.index] = path;
        }
        const auto iconPath = [&iconPaths](std::int32_t index) {
            const auto found = iconPaths.find(index);
            return found == iconPaths.end() ? std::string() : found->second;
        };
        const std::optional<std::string> text = DesktopEntryText(m_launcher, groups, iconPath);
        const std::string folder = *dataHome + "/applications";
        if (!text || !MakeOsFolders(folder)) return false;
        // The actions hold the player's save paths and names.
        return WriteFileIfChanged(folder + "/" + m_launcher.appId + ".desktop", *text, 0600);
    }

private:
    static std::string IconOsFolder(const std::string& dataHome, const JumpListIcon& icon) {
        const std::string size = std::to_string(icon.size);
        return dataHome + "/icons/hicolor/" + size + "x" + size + "/apps";
    }
    std::string IconOsPath(const std::string& dataHome, const JumpListIcon& icon) const {
        return IconOsFolder(dataHome, icon) + "/" + IconFileName(m_launcher.appId, icon.index);
    }

    // The icon's bytes: made on the worker Prepare started (each taken
    // once), else made now.
    std::string MadePng(const JumpListIcon& icon) {
        if (m_madeAhead.valid()) {
            try {
                m_made = m_madeAhead.get();
            } catch (...) {
                m_made.clear();  // what the worker did not make is made here
            }
        }
        const auto found = m_made.find(icon.index);
        if (found == m_made.end()) return icon.makePng();
        std::string png = std::move(found->second);
        m_made.erase(found);
        return png;
    }

    // A regular file at least as new as the program file (false when either
    // cannot be read).
    bool IsNewerThanProgram(const std::string& osPath) const {
        const std::optional<std::string> program = ExactOsPath(m_launcher.programPath);
        struct stat icon {};
        struct stat made {};
        if (!program || stat(osPath.c_str(), &icon) != 0 || !S_ISREG(icon.st_mode) ||
            stat(program->c_str(), &made) != 0)
            return false;
        if (icon.st_mtim.tv_sec != made.st_mtim.tv_sec) return icon.st_mtim.tv_sec > made.st_mtim.tv_sec;
        return icon.st_mtim.tv_nsec >= made.st_mtim.tv_nsec;
    }

    JumpListLauncher m_launcher;
    // A backend that goes waits here for the worker still making icons.
    std::future<std::map<std::int32_t, std::string>> m_madeAhead;
    std::map<std::int32_t, std::string> m_made;
};

class NullJumpList : public JumpListBackend {
public:
    void Prepare(const JumpListLauncher&) override {}
    bool BeginList(std::vector<std::u16string>&) override { return false; }
    bool CommitList(const std::vector<JumpListGroup>&) override { return false; }
};

std::mutex g_makerLock;
std::function<std::unique_ptr<JumpListBackend>()> g_testMaker;

}  // namespace

std::string QuoteExecArgument(const std::string& utf8) {
    bool reserved = utf8.empty();
    for (char c : utf8) reserved = reserved || IsReservedInExec(c);
    std::string out;
    if (reserved) out += '"';
    for (char c : utf8) {
        if (reserved && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
        // The launcher replaces field codes; a plain percent sign is doubled.
        if (c == '%') out += '%';
    }
    if (reserved) out += '"';
    return out;
}

std::optional<std::string> EscapeEntryValue(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (byte < 0x20 || byte == 0x7F) return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<std::string> DesktopEntryText(const JumpListLauncher& launcher,
                                            const std::vector<JumpListGroup>& groups,
                                            const std::function<std::string(std::int32_t)>& iconPath) {
    const std::optional<std::string> program = ExactOsPath(launcher.programPath);
    const std::optional<std::string> nameUtf8 = Cp932ToUtf8Exact(launcher.name);
    if (!program || !nameUtf8) return std::nullopt;
    const std::optional<std::string> name = EscapeEntryValue(*nameUtf8);
    const std::optional<std::string> exec = EscapeEntryValue(QuoteExecArgument(*program));
    const std::optional<std::string> appId = EscapeEntryValue(launcher.appId);
    if (!name || !exec || !appId) return std::nullopt;

    // User tasks first, then the custom categories in their order.
    std::vector<const JumpListLink*> links;
    for (int pass = 0; pass < 2; ++pass) {
        for (const JumpListGroup& group : groups) {
            if (group.userTasks != (pass == 0)) continue;
            const std::size_t limit = group.userTasks ? group.links.size() : kLinksPerCategory;
            for (std::size_t i = 0; i < group.links.size() && i < limit; ++i) links.push_back(&group.links[i]);
        }
    }

    std::string actions;
    std::string groupsText;
    int number = 0;
    for (const JumpListLink* link : links) {
        const std::optional<std::string> title = TitleValue(link->title);
        const std::optional<std::string> command = ExecValue(*program, link->arguments);
        if (!title || !command) continue;
        std::string icon;
        if (link->iconIndex != -1) {
            if (link->stockIcon) {
                if (const char* stock = StockIconName(link->iconIndex)) icon = stock;
            } else if (std::optional<std::string> path = EscapeEntryValue(iconPath(link->iconIndex))) {
                icon = *path;
            }
        }
        const std::string id = "a" + std::to_string(++number);
        actions += id + ";";
        groupsText += "\n[Desktop Action " + id + "]\nName=" + *title + "\nExec=" + *command + "\n";
        if (!icon.empty()) groupsText += "Icon=" + icon + "\n";
    }

    std::string text = "[Desktop Entry]\nType=Application\nName=" + *name + "\nExec=" + *exec + "\n";
    if (std::optional<std::string> folder = ExactOsPath(launcher.workingFolder)) {
        if (std::optional<std::string> path = EscapeEntryValue(*folder)) text += "Path=" + *path + "\n";
    }
    if (std::optional<std::string> icon = EscapeEntryValue(iconPath(0)); icon && !icon->empty())
        text += "Icon=" + *icon + "\n";
    text += "StartupWMClass=" + *appId + "\nTerminal=false\n";
    if (!actions.empty()) text += "Actions=" + actions + "\n";
    return text + groupsText;
}

std::unique_ptr<JumpListBackend> MakeDesktopEntryJumpList() { return std::make_unique<DesktopEntryJumpList>(); }

std::unique_ptr<JumpListBackend> MakeNullJumpList() { return std::make_unique<NullJumpList>(); }

std::unique_ptr<JumpListBackend> MakeJumpListBackend() {
    std::lock_guard<std::mutex> lock(g_makerLock);
    return g_testMaker ? g_testMaker() : CommitOnAWorker(MakeDesktopEntryJumpList());
}

void SetJumpListBackendForTesting(std::function<std::unique_ptr<JumpListBackend>()> maker) {
    std::lock_guard<std::mutex> lock(g_makerLock);
    g_testMaker = std::move(maker);
}

std::string ProgramFilePath() {
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) return {};
    return ExactEngineName(std::string(buffer, static_cast<std::size_t>(length))).value_or(std::string());
}

void SetApplicationWindowClass(const std::string& appId) {
    // SDL's X11 driver reads the class from the environment when video
    // starts; the Wayland one when a window is made.
    setenv("SDL_VIDEO_X11_WMCLASS", appId.c_str(), 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", appId.c_str(), 1);
    SDL_SetHint("SDL_VIDEO_X11_WMCLASS", appId.c_str());
    SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", appId.c_str());
}

}  // namespace platform
