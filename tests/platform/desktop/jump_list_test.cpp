// The jump list as a desktop entry: every action's command, read back by the
// desktop entry rules, gives the program and the link's command line; what
// cannot be written that way is left out; outside text never starts a key or
// a group; the files change only when their bytes do.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/system/exit_hold.h"
#include "platform/system/frame_timing.h"
#include "platform/desktop/jump_list.h"
#include "platform/desktop/process.h"
#include "tests/fixtures/temp_home.h"

namespace jump_list_test {

using platform::JumpListGroup;
using platform::JumpListLauncher;
using platform::JumpListLink;

// A value's escapes undone.
std::string Unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
    }
    return out;
}

// An Exec value split into arguments by the quoting rules, field codes
// undone ("%%" is a percent sign).
std::vector<std::string> SplitExec(const std::string& exec) {
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    bool any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            inQuotes = any = true;
        } else if (c == ' ') {
            if (any) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(current);
    for (std::string& arg : args) {
        std::string plain;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            plain += arg[i];
            if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '%') ++i;
        }
        arg = plain;
    }
    return args;
}

struct Entry {
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::vector<std::string> groupOrder;
};

Entry Parse(const std::string& text) {
    Entry entry;
    std::istringstream in(text);
    std::string line;
    std::string group;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            group = line.substr(1, line.size() - 2);
            entry.groupOrder.push_back(group);
            continue;
        }
        const std::size_t equals = line.find('=');
        entry.groups[group][line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entry;
}

// The command line an action starts the program with, as the game sees it.
std::string CommandOf(const std::string& execValue, const std::string& program) {
    std::vector<std::string> args = SplitExec(Unescape(execValue));
    if (args.empty() || args.front() != program) return "<wrong program>";
    std::vector<std::string> cp932;
    for (std::size_t i = 1; i < args.size(); ++i) cp932.push_back(platform::Utf8ToCp932(args[i]));
    return platform::BuildCommandLine(cp932);
}

JumpListLauncher Launcher() {
    JumpListLauncher launcher;
    launcher.appId = "Pellamsoft.K19.Demo.Web";
    launcher.name = "ブライトケトル 体験版";
    launcher.programPath = "/opt/bright kettle/表/brightkettle";
    launcher.workingFolder = "/opt/game";
    return launcher;
}

// Narrow literals are CP932 (the execution character set), as the game's.
JumpListLink Link(const std::string& title, const std::string& arguments, std::int32_t icon = -1,
                  bool stock = false) {
    return {platform::Cp932ToUtf16Exact(title, 255).value_or(u"?"), arguments, icon, stock};
}

// What the file holds for a CP932 literal.
std::string U(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

std::string IconPath(std::int32_t index) { return index == 0 ? "/icons/game.png" : ""; }

TEST(DesktopEntryTest, EveryActionStartsTheProgramWithItsLinksCommandLine) {
    const std::string program = U("/opt/bright kettle/表/brightkettle");
    const std::vector<std::string> commands = {
        "start_newgame",
        "load_abortdata",
        "load:n00/home/u/saves/表 1/save20170304050607.sav",
        "load:q 4/home/u/QUICKSAVE/qsave04.sav",
        "load:a00/home/u/$HOME `x` 50%/auto.sav",
        "load:n00/home/u/back\\slash/a.sav",
    };
    JumpListGroup tasks{u"タスク", true, {}};
    for (const std::string& command : commands) tasks.links.push_back(Link("task " + command, command));
    const std::optional<std::string> text = platform::DesktopEntryText(Launcher(), {tasks}, IconPath);
    ASSERT_TRUE(text);
    const Entry entry = Parse(*text);
    ASSERT_EQ(entry.groupOrder.size(), commands.size() + 1);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        const auto& action = entry.groups.at("Desktop Action a" + std::to_string(i + 1));
        EXPECT_EQ(CommandOf(action.at("Exec"), program), commands[i]);
        EXPECT_EQ(Unescape(action.at("Name")), U("task " + commands[i]));
    }
}

TEST(DesktopEntryTest, TheLauncherGroupNamesTheProgramItsClassAndItsActionsInOrder) {
    JumpListGroup recent{u"最近のセーブ", false, {Link("save", "load:n00/s.sav", 2)}};
    JumpListGroup tasks{u"タスク", true,
                        {Link("new", "start_newgame", 0), Link("folder", "open_savefolder", 266, true),
                         Link("pictures", "open_picturefolder", 127, true), Link("other stock", "x", 5, true)}};
    const std::optional<std::string> text = platform::DesktopEntryText(Launcher(), {recent, tasks}, IconPath);
    ASSERT_TRUE(text);
    const Entry entry = Parse(*text);
    const auto& main = entry.groups.at("Desktop Entry");
    EXPECT_EQ(main.at("Type"), "Application");
    EXPECT_EQ(main.at("Name"), U("ブライトケトル 体験版"));
    EXPECT_EQ(SplitExec(Unescape(main.at("Exec"))), std::vector<std::string>{U("/opt/bright kettle/表/brightkettle")});
    EXPECT_EQ(main.at("Path"), "/opt/game");
    EXPECT_EQ(main.at("Icon"), "/icons/game.png");
    EXPECT_EQ(main.at("StartupWMClass"), "Pellamsoft.K19.Demo.Web");
    EXPECT_EQ(main.at("Terminal"), "false");
    // The user tasks come first, whatever the order of the groups.
    EXPECT_EQ(main.at("Actions"), "a1;a2;a3;a4;a5;");
    EXPECT_EQ(entry.groups.at("Desktop Action a1").at("Icon"), "/icons/game.png");
    EXPECT_EQ(entry.groups.at("Desktop Action a2").at("Icon"), "folder");
    EXPECT_EQ(entry.groups.at("Desktop Action a3").at("Icon"), "folder-pictures");
    EXPECT_EQ(entry.groups.at("Desktop Action a4").count("Icon"), 0u);
    EXPECT_EQ(entry.groups.at("Desktop Action a5").at("Name"), "save");
    // Index 2 has no file here: no key rather than an empty one.
    EXPECT_EQ(entry.groups.at("Desktop Action a5").count("Icon"), 0u);
}

TEST(DesktopEntryTest, LinksThatDoNotComeBackUnchangedAreLeftOut) {
    struct Case {
        const char* arguments;
        bool kept;
    };
    const Case cases[] = {
        {"load:n00/a b/c.sav", true},
        {"load:n00/a  b/c.sav", false},  // two blanks in a row
        {"load:n00/a\tb.sav", false},    // a tab
        {"load:n00/a\"b.sav", false},    // a double quote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        JumpListGroup tasks{u"タスク", true, {Link("first", "start_newgame"), Link("odd", c.arguments)}};
        const Entry entry = Parse(*platform::DesktopEntryText(Launcher(), {tasks}, IconPath));
        EXPECT_EQ(entry.groups.at("Desktop Entry").at("Actions"), c.kept ? "a1;a2;" : "a1;");
    }
    // An invalid CP932 byte in the command does not convert.
    JumpListGroup tasks{u"タスク", true, {{u"bad", std::string("load:n00/\x81\x20.sav"), -1, false}}};
    EXPECT_EQ(Parse(*platform::DesktopEntryText(Launcher(), {tasks}, IconPath)).groups.at("Desktop Entry").count("Actions"),
              0u);
}

TEST(DesktopEntryTest, OutsideTextNeverStartsAKeyOrAGroup) {
    struct Case {
        std::u16string title;
        bool kept;
        std::string name;  // as written
    };
    const Case cases[] = {
        {u"50% 「[Desktop Entry]」", true, U("50% 「[Desktop Entry]」")},
        {u"line\nExec=rm -rf ~", true, "line\\nExec=rm -rf ~"},
        {u"tab\there", true, "tab\\there"},
        {u"bell\a", false, ""},
    };
    for (const Case& c : cases) {
        JumpListGroup tasks{u"タスク", true, {{c.title, "start_newgame", -1, false}}};
        const std::string text = *platform::DesktopEntryText(Launcher(), {tasks}, IconPath);
        const Entry entry = Parse(text);
        EXPECT_EQ(entry.groupOrder.size(), c.kept ? 2u : 1u);
        if (c.kept) {
            EXPECT_EQ(entry.groups.at("Desktop Action a1").at("Name"), c.name);
        }
    }
    // A percent sign in a command is no field code.
    JumpListGroup tasks{u"タスク", true, {Link("p", "load:n00/100%/a%u.sav")}};
    const Entry entry = Parse(*platform::DesktopEntryText(Launcher(), {tasks}, IconPath));
    const std::string exec = entry.groups.at("Desktop Action a1").at("Exec");
    EXPECT_NE(exec.find("100%%/a%%u.sav"), std::string::npos) << exec;
}

TEST(DesktopEntryTest, ACustomCategoryShowsItsFirstTenLinks) {
    JumpListGroup recent{u"最近のセーブ", false, {}};
    for (int i = 0; i < 30; ++i) recent.links.push_back(Link("save " + std::to_string(i), "load:n00/" + std::to_string(i)));
    const Entry entry = Parse(*platform::DesktopEntryText(Launcher(), {recent}, IconPath));
    EXPECT_EQ(entry.groupOrder.size(), 11u);
    EXPECT_EQ(entry.groups.at("Desktop Action a10").at("Name"), "save 9");
}

class DesktopEntryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.SetUserFolders();
        launcher = Launcher();
        launcher.programPath = "/usr/bin/true";
        launcher.icons = {{0, 256, "png-256", {}}, {2, 16, "png-16", {}}};
    }
    std::string EntryPath() const { return home.Root() + "/data/applications/Pellamsoft.K19.Demo.Web.desktop"; }

    TempHome home;
    JumpListLauncher launcher;
    std::vector<JumpListGroup> groups{{u"タスク", true, {Link("new", "start_newgame", 0), Link("n", "load:n00/a", 2)}}};
};

TEST_F(DesktopEntryFileTest, WritesThePrivateEntryAndTheIconsOnlyWhenTheyChange) {
    std::unique_ptr<platform::JumpListBackend> backend = platform::MakeDesktopEntryJumpList();
    backend->Prepare(launcher);
    std::vector<std::u16string> removed{u"x"};
    EXPECT_TRUE(backend->BeginList(removed));
    EXPECT_TRUE(removed.empty());
    ASSERT_TRUE(backend->CommitList(groups));
    struct stat facts {};
    ASSERT_EQ(stat(EntryPath().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    const std::string bigIcon = home.Root() + "/data/icons/hicolor/256x256/apps/Pellamsoft.K19.Demo.Web.png";
    const std::string saveIcon = home.Root() + "/data/icons/hicolor/16x16/apps/Pellamsoft.K19.Demo.Web-103.png";
    EXPECT_TRUE(std::filesystem::exists(bigIcon));
    EXPECT_TRUE(std::filesystem::exists(saveIcon));
    std::ifstream in(EntryPath());
    std::stringstream text;
    text << in.rdbuf();
    const Entry entry = Parse(text.str());
    EXPECT_EQ(entry.groups.at("Desktop Entry").at("Icon"), bigIcon);
    EXPECT_EQ(entry.groups.at("Desktop Action a2").at("Icon"), saveIcon);

    // The same lists again: the file is not replaced.
    const auto inode = facts.st_ino;
    ASSERT_TRUE(backend->CommitList(groups));
    ASSERT_EQ(stat(EntryPath().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_ino, inode);
    // Another list: replaced through a new file.
    groups[0].links.pop_back();
    ASSERT_TRUE(backend->CommitList(groups));
    ASSERT_EQ(stat(EntryPath().c_str(), &facts), 0);
    EXPECT_NE(facts.st_ino, inode);
    EXPECT_FALSE(std::filesystem::exists(EntryPath() + ".tmp$"));
}

// Icons made on demand: made for a missing file and for one older than the
// program, not for one written since; an icon whose making fails is left out.
TEST_F(DesktopEntryFileTest, IconsAreMadeOnlyWhenTheirFileIsMissingOrOlderThanTheProgram) {
    int made = 0;
    launcher.icons = {{0, 256, {}, [&made] { ++made; return std::string("made-256"); }},
                      {2, 16, {}, [&made] { ++made; return std::string(); }}};
    std::unique_ptr<platform::JumpListBackend> backend = platform::MakeDesktopEntryJumpList();
    backend->Prepare(launcher);
    const std::string bigIcon = home.Root() + "/data/icons/hicolor/256x256/apps/Pellamsoft.K19.Demo.Web.png";
    const std::string saveIcon = home.Root() + "/data/icons/hicolor/16x16/apps/Pellamsoft.K19.Demo.Web-103.png";
    const auto entryText = [this] {
        std::ifstream in(EntryPath());
        std::stringstream text;
        text << in.rdbuf();
        return Parse(text.str());
    };
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    ASSERT_TRUE(backend->CommitList(groups));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(bytesOf(bigIcon), "made-256");
    EXPECT_FALSE(std::filesystem::exists(saveIcon));
    Entry entry = entryText();
    EXPECT_EQ(entry.groups.at("Desktop Action a1").at("Icon"), bigIcon);
    EXPECT_EQ(entry.groups.at("Desktop Action a2").count("Icon"), 0u);

    // Written since the program was: kept as it is.
    made = 0;
    ASSERT_TRUE(backend->CommitList(groups));
    EXPECT_EQ(made, 1) << "only the icon that has no file";
    EXPECT_EQ(entryText().groups.at("Desktop Action a1").at("Icon"), bigIcon);

    // Older than the program: made again.
    std::ofstream(bigIcon, std::ios::binary | std::ios::trunc) << "stale";
    const timespec old[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, bigIcon.c_str(), old, 0), 0);
    made = 0;
    ASSERT_TRUE(backend->CommitList(groups));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(bytesOf(bigIcon), "made-256");
}

// The icons the first commit writes are made from Prepare on, on another
// thread, each once; when the making fails there, the commit makes them
// itself, as if nothing had run ahead.
TEST_F(DesktopEntryFileTest, IconsAreMadeAheadOnAWorkerAndACommitRedoesWhatFailedThere) {
    const std::string bigIcon = home.Root() + "/data/icons/hicolor/256x256/apps/Pellamsoft.K19.Demo.Web.png";
    const std::string saveIcon = home.Root() + "/data/icons/hicolor/16x16/apps/Pellamsoft.K19.Demo.Web-103.png";
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool failAhead : {false, true}) {
        std::filesystem::remove_all(home.Root() + "/data/icons");
        std::mutex lock;
        std::vector<std::pair<std::string, bool>> calls;  // icon, made on the calling thread
        const auto maker = [&, failAhead](std::string bytes) {
            return [&, failAhead, bytes] {
                const bool onCaller = std::this_thread::get_id() == caller;
                {
                    std::lock_guard hold(lock);
                    calls.emplace_back(bytes, onCaller);
                }
                if (failAhead && !onCaller) throw std::runtime_error("no icon");
                return bytes;
            };
        };
        launcher.icons = {{0, 256, {}, maker("made-256")}, {2, 16, {}, maker("made-16")}};
        std::unique_ptr<platform::JumpListBackend> backend = platform::MakeDesktopEntryJumpList();
        backend->Prepare(launcher);
        ASSERT_TRUE(backend->CommitList(groups)) << failAhead;
        std::ifstream big(bigIcon, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(big), {}), "made-256") << failAhead;
        std::ifstream save(saveIcon, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(save), {}), "made-16") << failAhead;
        const std::vector<std::pair<std::string, bool>> expected =
            failAhead ? std::vector<std::pair<std::string, bool>>{{"made-256", false}, {"made-256", true}, {"made-16", true}}
                      : std::vector<std::pair<std::string, bool>>{{"made-256", false}, {"made-16", false}};
        EXPECT_EQ(calls, expected) << failAhead;
    }
}

// What a backend behind the worker saw: each list with the thread that
// wrote it, and how many lists had ended when each list began; while
// `refuse` is set, a list is seen but answered as not stored.
struct SeenLists {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    bool refuse = false;
    std::vector<std::vector<JumpListGroup>> commits;
    std::vector<std::thread::id> writers;
    std::vector<std::size_t> endedAtBegin;

    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// Records what it is given; a commit waits while the lists are not open.
class SeeingJumpList : public platform::JumpListBackend {
public:
    explicit SeeingJumpList(SeenLists& seen) : m_seen(seen) {}
    void Prepare(const JumpListLauncher&) override {}
    bool BeginList(std::vector<std::u16string>&) override {
        std::lock_guard lock(m_seen.mutex);
        m_seen.endedAtBegin.push_back(m_seen.commits.size());
        return true;
    }
    bool CommitList(const std::vector<JumpListGroup>& groups) override {
        std::unique_lock lock(m_seen.mutex);
        m_seen.opened.wait(lock, [this] { return m_seen.open; });
        m_seen.commits.push_back(groups);
        m_seen.writers.push_back(std::this_thread::get_id());
        return !m_seen.refuse;
    }

private:
    SeenLists& m_seen;
};

std::vector<JumpListGroup> NumberedList(int number) {
    return {{u"タスク", true, {Link("task " + std::to_string(number), "start_newgame")}}};
}

// The caller hands the lists over and goes on; they are written in the
// order given, off the caller's thread, each list begun after the ones
// before it ended, and all of them before the backend is gone.
TEST(JumpListOnAWorkerTest, ListsAreWrittenInOrderOffTheCallersThreadBeforeTheBackendGoes) {
    SeenLists seen;
    std::unique_ptr<platform::JumpListBackend> backend =
        platform::CommitOnAWorker(std::make_unique<SeeingJumpList>(seen));
    backend->Prepare(Launcher());
    std::vector<std::u16string> removed;
    for (int number = 0; number < 3; ++number) {
        ASSERT_TRUE(backend->BeginList(removed));
        ASSERT_TRUE(backend->CommitList(NumberedList(number)));
    }
    backend.reset();
    ASSERT_EQ(seen.commits.size(), 3u);
    for (int number = 0; number < 3; ++number) {
        EXPECT_EQ(seen.commits[number][0].links[0].title, NumberedList(number)[0].links[0].title);
        EXPECT_NE(seen.writers[number], std::this_thread::get_id());
    }
    EXPECT_EQ(seen.endedAtBegin, (std::vector<std::size_t>{0, 1, 2}));
}

// A list the worker could not write is answered late, and once: by the
// commit after it (whose list begins once the one before has ended) or by
// FinishCommits, which waits for the lists handed over.
TEST(JumpListOnAWorkerTest, AListThatCouldNotBeWrittenIsReportedOnceByWhatFollows) {
    SeenLists seen;
    std::unique_ptr<platform::JumpListBackend> backend =
        platform::CommitOnAWorker(std::make_unique<SeeingJumpList>(seen));
    backend->Prepare(Launcher());
    const auto commit = [&](int number, bool refused) {
        std::vector<std::u16string> removed;
        EXPECT_TRUE(backend->BeginList(removed));
        {
            std::lock_guard lock(seen.mutex);
            seen.refuse = refused;
        }
        return backend->CommitList(NumberedList(number));
    };
    EXPECT_TRUE(commit(0, true)) << "nothing is known of list 0 yet";
    EXPECT_FALSE(commit(1, false)) << "list 0 was not stored";
    EXPECT_TRUE(commit(2, true)) << "list 1 was stored";
    EXPECT_FALSE(backend->FinishCommits()) << "list 2 was not stored";
    EXPECT_TRUE(backend->FinishCommits()) << "a failure is answered once";
    EXPECT_TRUE(commit(3, false));
    EXPECT_TRUE(backend->FinishCommits());
    backend.reset();
    EXPECT_EQ(seen.commits.size(), 4u);
}

// A quit right after a commit still finds the list written: the exit waits
// for the list being written.
TEST(JumpListOnAWorkerTest, TheExitWaitsForAListStillBeingWritten) {
    SeenLists seen;
    seen.open = false;
    std::unique_ptr<platform::JumpListBackend> backend =
        platform::CommitOnAWorker(std::make_unique<SeeingJumpList>(seen));
    backend->Prepare(Launcher());
    std::vector<std::u16string> removed;
    ASSERT_TRUE(backend->BeginList(removed));
    ASSERT_TRUE(backend->CommitList(NumberedList(7)));
    // Opened a while later, so that an exit that did not wait would come
    // back before the list is written.
    std::thread opener([&seen] {
        platform::Sleep(20);
        seen.Open();
    });
    ASSERT_TRUE(platform::WaitForHeldWork());
    {
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.commits.size(), 1u);
    }
    opener.join();
}

// The program's own backend writes the entry on its worker: there once the
// backend is gone.
TEST_F(DesktopEntryFileTest, TheProgramsBackendHasWrittenTheEntryOnceItIsGone) {
    std::unique_ptr<platform::JumpListBackend> backend = platform::MakeJumpListBackend();
    backend->Prepare(launcher);
    std::vector<std::u16string> removed;
    ASSERT_TRUE(backend->BeginList(removed));
    ASSERT_TRUE(backend->CommitList(groups));
    backend.reset();
    EXPECT_TRUE(std::filesystem::exists(EntryPath()));
}

// A file where the applications folder belongs: no folder can be made
// there, whoever runs the test.
TEST_F(DesktopEntryFileTest, AnApplicationsFolderThatCannotBeMadeFailsTheCommit) {
    std::filesystem::create_directories(home.Root() + "/data");
    std::ofstream(home.Root() + "/data/applications") << "not a folder";
    std::unique_ptr<platform::JumpListBackend> backend = platform::MakeDesktopEntryJumpList();
    backend->Prepare(launcher);
    EXPECT_FALSE(backend->CommitList(groups));
    // The program's backend writes on its worker: the failure comes back
    // once the list is done.
    std::unique_ptr<platform::JumpListBackend> program = platform::MakeJumpListBackend();
    program->Prepare(launcher);
    EXPECT_TRUE(program->CommitList(groups));
    EXPECT_FALSE(program->FinishCommits());
}

TEST_F(DesktopEntryFileTest, TheWrittenEntryPassesTheValidatorWhenOneIsInstalled) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) GTEST_SKIP() << "no validator";
    std::unique_ptr<platform::JumpListBackend> backend = platform::MakeDesktopEntryJumpList();
    backend->Prepare(launcher);
    ASSERT_TRUE(backend->CommitList(groups));
    EXPECT_EQ(std::system(("desktop-file-validate '" + EntryPath() + "'").c_str()), 0);
}

}  // namespace jump_list_test
