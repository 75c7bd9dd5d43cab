// The real executable, started headless with its home, configuration and
// runtime folders in a temporary folder. A copy of it is installed in a
// folder of its own for each test, since the program works in its folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/app_entry.h"
#include "platform/desktop/command_channel.h"
#include "platform/text/cp932.h"
#include "platform/desktop/instance_lock.h"
#include "tests/engine/game_process.h"
#include "tests/fixtures/temp_home.h"


namespace {

namespace fs = std::filesystem;

constexpr int kSecondsAllowed = 60;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Finished {
    int status = -1;     // the exit status; -1 when it did not exit normally
    std::string errors;  // what it wrote to stderr
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Work());
        fs::create_directories(Elsewhere());
        fs::copy_file(BRIGHTKETTLE_EXE, Program());
        fs::create_directories(Runtime());
        fs::permissions(Runtime(), fs::perms::owner_all);
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        if (runtime) m_savedRuntime = runtime;
        // The test shares the program's runtime folder when it plays the
        // first instance.
        TempHome::Set("XDG_RUNTIME_DIR", Runtime().string());
    }

    void TearDown() override {
        if (m_savedRuntime)
            setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    // The program's folder, and a folder it is started from that is not its own.
    fs::path Work() const { return fs::path(home.Root()) / "work"; }
    fs::path Program() const { return Work() / "brightkettle"; }
    fs::path Elsewhere() const { return fs::path(home.Root()) / "elsewhere"; }
    fs::path Runtime() const { return fs::path(home.Root()) / "runtime"; }
    fs::path ConfigHome() const { return fs::path(home.Root()) / "config"; }
    fs::path UserConfig() const {
        return ConfigHome() / "Pellam Soft" / Utf8(u8"ブライトケトル 体験版") / "config.cfg";
    }

    // The environment of the program: ours, with its folders replaced and no
    // display.
    std::vector<std::string> Environment() const {
        const std::set<std::string> replaced = {"HOME",        "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                                "DISPLAY",     "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                "SDL_AUDIODRIVER"};
        std::set<std::string> dropped = replaced;
        for (const std::string& extra : extraEnvironment) dropped.insert(extra.substr(0, extra.find('=')));
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (!dropped.contains(text.substr(0, text.find('=')))) environment.push_back(text);
        }
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        environment.push_back("HOME=" + home.Home());
        environment.push_back("XDG_CONFIG_HOME=" + ConfigHome().string());
        environment.push_back("XDG_DATA_HOME=" + (fs::path(home.Root()) / "data").string());
        environment.push_back("XDG_RUNTIME_DIR=" + Runtime().string());
        environment.push_back("SDL_VIDEODRIVER=dummy");
        environment.push_back("SDL_AUDIODRIVER=dummy");
        return environment;
    }

    Finished Run(const std::vector<std::string>& arguments) const { return RunFrom(Work(), arguments); }

    // Variables ("NAME=value") that replace ours in the program's environment.
    std::vector<std::string> extraEnvironment;

    // Runs the program to its end. With a watcher, the watcher is asked every
    // 10 ms while the program runs (with its process id) until it answers
    // true.
    Finished RunFrom(const fs::path& startFolder, const std::vector<std::string>& arguments,
                     const std::function<bool(pid_t)>& watcher = nullptr) const {
        const fs::path errorsFile = fs::path(home.Root()) / "stderr.txt";
        ChildStart start;
        start.argv = {Program().string()};
        start.argv.insert(start.argv.end(), arguments.begin(), arguments.end());
        start.environment = Environment();
        start.folder = startFolder.string();
        start.output = (fs::path(home.Root()) / "stdout.txt").string();
        start.errors = errorsFile.string();
        const pid_t pid = StartChild(start);
        Finished finished;
        if (pid <= 0) return finished;

        int status = 0;
        bool watching = static_cast<bool>(watcher);
        for (int waited = 0;; ++waited) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (watching && watcher(pid)) watching = false;
            if (waited >= kSecondsAllowed * 100) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            usleep(10000);
        }
        if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
        finished.errors = ReadText(errorsFile);
        return finished;
    }

    TempHome home;

private:
    std::optional<std::string> m_savedRuntime;
};

// A second start hands its command line to the first one (which the test
// plays: it holds the lock and listens) and ends with 0.
TEST_F(ProgramTest, ASecondStartForwardsItsCommandLineByteForByte) {
    platform::InstanceLock first;
    ASSERT_EQ(first.Acquire(kInstanceMutexName), platform::InstanceLock::State::Acquired);
    platform::CommandChannelServer server;
    ASSERT_TRUE(server.Listen(kCommandMailslot));

    struct Row {
        std::vector<std::string> arguments;
        std::string forwarded;
    };
    const Row rows[] = {
        {{}, "showactive"},
        {{"load:n00", "C:\\x y.sav"}, "load:n00 \"C:\\x y.sav\""},
        {{"-v", "abc"}, "-v abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.forwarded);
        const Finished finished = Run(row.arguments);
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(finished.errors.find(Utf8(u8"について")), std::string::npos);
        const std::optional<platform::CommandChannelServer::Received> received = server.Read();
        ASSERT_TRUE(received);
        EXPECT_EQ(received->text, row.forwarded);
        EXPECT_EQ(received->size, row.forwarded.size() + 1);
        EXPECT_FALSE(received->longer);
    }
    EXPECT_FALSE(fs::exists(ConfigHome() / "Pellam Soft"));
}

// A copy of the game runs on the same data home from another runtime folder
// (another session; the test plays it, holding the data home's lock): a
// second start cannot reach its command channel, says that the game is
// already running, and ends with 0 before touching any save or setting.
TEST_F(ProgramTest, ASecondStartOnTheSameDataHomeSaysTheGameIsRunning) {
    TempHome::Set("XDG_DATA_HOME", (fs::path(home.Root()) / "data").string());
    platform::InstanceLock first;
    ASSERT_EQ(first.AcquireInDataHome(kInstanceMutexName), platform::InstanceLock::State::Acquired);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"load:n00", "x.sav"}}) {
        const Finished finished = Run(arguments);
        EXPECT_EQ(finished.status, 0);
        EXPECT_NE(finished.errors.find(Utf8(u8"ゲームは既に起動しています。")), std::string::npos) << finished.errors;
    }
    EXPECT_FALSE(fs::exists(ConfigHome() / "Pellam Soft"));
    EXPECT_FALSE(fs::exists(fs::path(home.Root()) / "data" / "Pellam Soft"));

    // Once that copy has ended, a start runs as usual.
    first.Release();
    EXPECT_EQ(first.Acquire(kInstanceMutexName), platform::InstanceLock::State::Acquired);
    const Finished forwarded = Run({});
    EXPECT_EQ(forwarded.status, 0);
    EXPECT_EQ(forwarded.errors.find(Utf8(u8"ゲームは既に起動しています。")), std::string::npos);
}

TEST_F(ProgramTest, TheVersionBoxAloneAnswersYesHeadless) {
    const Finished finished = Run({"-v", "abc"});
    EXPECT_EQ(finished.status, 0);
    EXPECT_NE(finished.errors.find("arg = ' abc'"), std::string::npos);
    EXPECT_NE(finished.errors.find(Utf8(u8"ブライトケトル 体験版 について")), std::string::npos);
    EXPECT_FALSE(fs::exists(ConfigHome() / "Pellam Soft"));
}

// A start-up that cannot go on is a failure: the box, a line naming where
// the file was looked for, and a non-zero status.
TEST_F(ProgramTest, WithoutAnyConfigurationTheProgramEndsWithItsBoxAndFails) {
    const Finished finished = RunFrom(Elsewhere(), {});
    EXPECT_EQ(finished.status, 1);
    EXPECT_NE(finished.errors.find(
                  Utf8(u8"アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。")),
              std::string::npos);
    EXPECT_NE(finished.errors.find("\"config.org\" in " + Work().string()), std::string::npos) << finished.errors;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.Root()))
        EXPECT_NE(entry.path().filename(), "config.cfg") << entry.path();
}

// The shipped defaults are copied to the user folder; the window opens and
// the game reaches its title, having written the first run's save
// destination into the copy, until SIGTERM ends it without the quit
// question, status 0.
// Started from any folder, the program finds its files beside itself.
TEST_F(ProgramTest, TheShippedConfigurationIsCopiedAndTheRunEndsOnSigterm) {
    const fs::path shipped = fs::path(BRIGHTKETTLE_EXE).parent_path() / "config.org";
    ASSERT_TRUE(fs::exists(shipped));
    fs::copy_file(shipped, Work() / "config.org");
    fs::copy_file(fs::path(BRIGHTKETTLE_EXE).parent_path() / "data.kac", Work() / "data.kac");
    std::string copied;
    const Finished finished = RunFrom(Elsewhere(), {}, [&](pid_t pid) {
        std::error_code error;
        if (!fs::exists(UserConfig(), error) || !GameProcess::ProcessCatchesSignal(pid, SIGTERM)) return false;
        copied = ReadText(UserConfig());
        if (copied.find("savedest=<savedgame>") == std::string::npos) return false;
        kill(pid, SIGTERM);
        return true;
    });
    EXPECT_EQ(finished.status, 0) << finished.errors;
    // Every shipped line is in the copy, which gained the save destination.
    std::istringstream lines(ReadText(shipped));
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(copied.find(line), std::string::npos) << line;
    EXPECT_EQ(finished.errors.find(Utf8(u8"終了してもよろしいですか？")), std::string::npos) << finished.errors;
}

// "open_savefolder" sets the save destination up (the first run's key is
// written) and hands the user folder to the desktop's opener; no game runs,
// and the program ends with status 0. The opener here records what it got.
TEST_F(ProgramTest, OpenSaveFolderHandsTheUserFolderToTheOpenerAndEnds) {
    fs::copy_file(fs::path(BRIGHTKETTLE_EXE).parent_path() / "config.org", Work() / "config.org");
    const fs::path bin = fs::path(home.Root()) / "bin";
    const fs::path record = fs::path(home.Root()) / "opened.txt";
    fs::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = getenv("PATH");
    extraEnvironment = {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")};

    const Finished finished = Run({"open_savefolder"});
    EXPECT_EQ(finished.status, 0) << finished.errors;
    for (int waited = 0; waited < 5000 && !fs::exists(record); waited += 10) usleep(10000);
    const fs::path userFolder = fs::path(home.Root()) / "data" / "Pellam Soft" / Utf8(u8"ブライトケトル 体験版");
    std::string opened = ReadText(record);
    opened = opened.substr(0, opened.find('\n'));
    while (opened.size() > 1 && opened.back() == '/') opened.pop_back();
    EXPECT_EQ(opened, userFolder.string());
    EXPECT_NE(ReadText(UserConfig()).find("savedest=<savedgame>"), std::string::npos);
    // No game ran: no log of the game's devices.
    EXPECT_EQ(finished.errors.find(Utf8(u8"終了してもよろしいですか？")), std::string::npos) << finished.errors;
}

// A folder command whose folder cannot be opened says so and fails: with no
// opener on PATH, and with an opener that fails (status 4, as xdg-open's
// "the action failed"), each command ends with status 1 and the message (on
// stderr, there being no display) names the reason and the folder.
TEST_F(ProgramTest, AFolderCommandThatCannotOpenItsFolderSaysSoAndFails) {
    struct Case {
        const char* command;
        const char* opener;  // the fake opener's script; null for none on PATH
        const char8_t* reason;
        const char8_t* folder;
    };
    const Case cases[] = {
        {"open_savefolder", nullptr, u8"フォルダーを開くプログラム (xdg-open) が見つかりません。",
         u8"/ブライトケトル 体験版"},
        {"open_picturefolder", nullptr, u8"フォルダーを開くプログラム (xdg-open) が見つかりません。", u8"/screenshot"},
        {"open_savefolder", "#!/bin/sh\nexit 4\n", u8"xdg-open がエラーで終了しました (終了コード 4)。",
         u8"/ブライトケトル 体験版"},
    };
    fs::copy_file(fs::path(BRIGHTKETTLE_EXE).parent_path() / "config.org", Work() / "config.org");
    const fs::path bin = fs::path(home.Root()) / "bin";
    fs::create_directories(bin);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.opener ? " failing opener" : " no opener"));
        fs::remove(bin / "xdg-open");
        if (c.opener) {
            std::ofstream(bin / "xdg-open") << c.opener;
            fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        }
        // Only the test's own folder: no opener the machine has installed.
        extraEnvironment = {"PATH=" + bin.string()};
        const Finished finished = Run({c.command});
        EXPECT_EQ(finished.status, 1) << finished.errors;
        EXPECT_NE(finished.errors.find(Utf8(u8"[フォルダーを開く] フォルダーを開けませんでした。")), std::string::npos)
            << finished.errors;
        EXPECT_NE(finished.errors.find(Utf8(c.reason)), std::string::npos) << finished.errors;
        EXPECT_NE(finished.errors.find(Utf8(c.folder)), std::string::npos) << finished.errors;
    }
}

// The desktop entry's actions read back: each Exec's words, quotes taken off
// (the entry quotes a word that holds a reserved character).
std::vector<std::string> ExecWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            word += exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !word.empty()) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.empty()) words.push_back(word);
    return words;
}

// The value of a key in a group of the entry ("" when missing).
std::string EntryValue(const std::string& entry, const std::string& group, const std::string& key) {
    std::istringstream lines(entry);
    bool inGroup = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '[') inGroup = line == "[" + group + "]";
        if (inGroup && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// The jump list as a desktop entry and commands forwarded between two starts:
// the first instance, at its title, has written its entry (the three tasks,
// each action starting the program with its command); a second start with
// "open_savefolder" ends with 0 at once and the first hands the user folder
// to the opener; a second start without arguments ends with 0 too. Once the
// first has ended (SIGTERM), "open_picturefolder" opens the capture folder
// without a window.
TEST_F(ProgramTest, TheFirstInstanceWritesItsEntryAndServesTheFolderASecondStartAsksFor) {
    const fs::path shipped = fs::path(BRIGHTKETTLE_EXE).parent_path();
    fs::copy_file(shipped / "config.org", Work() / "config.org");
    fs::copy_file(shipped / "data.kac", Work() / "data.kac");
    const fs::path bin = fs::path(home.Root()) / "bin";
    const fs::path record = fs::path(home.Root()) / "opened.txt";
    fs::create_directories(bin);
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << ".part'\nmv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = getenv("PATH");
    extraEnvironment = {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")};
    const fs::path applications = fs::path(home.Root()) / "data" / "applications";
    const fs::path userFolder = fs::path(home.Root()) / "data" / "Pellam Soft" / Utf8(u8"ブライトケトル 体験版");
    auto firstLine = [&] {
        std::string opened = ReadText(record);
        opened = opened.substr(0, opened.find('\n'));
        while (opened.size() > 1 && opened.back() == '/') opened.pop_back();
        return opened;
    };
    auto entryFile = [&]() -> std::optional<fs::path> {
        std::error_code error;
        if (!fs::is_directory(applications, error)) return std::nullopt;
        for (const fs::directory_entry& file : fs::directory_iterator(applications, error))
            if (file.path().extension() == ".desktop") return file.path();
        return std::nullopt;
    };

    std::string entry;
    Finished forwarded;
    Finished plain;
    std::string openedByFirst;
    const Finished first = RunFrom(Elsewhere(), {}, [&](pid_t pid) {
        // At the title: the save destination written, the entry there, the
        // channel served (the lock is held once SIGTERM is caught).
        std::error_code error;
        if (!fs::exists(UserConfig(), error) || !GameProcess::ProcessCatchesSignal(pid, SIGTERM)) return false;
        if (ReadText(UserConfig()).find("savedest=<savedgame>") == std::string::npos) return false;
        const std::optional<fs::path> file = entryFile();
        if (!file) return false;
        entry = ReadText(*file);
        forwarded = RunFrom(Elsewhere(), {"open_savefolder"});
        // The first instance polls its channel on its frames: wait for the
        // opener's record rather than for a time.
        for (int waited = 0; waited < 30000 && !fs::exists(record); waited += 10) usleep(10000);
        openedByFirst = firstLine();
        fs::remove(record, error);
        plain = RunFrom(Elsewhere(), {});
        kill(pid, SIGTERM);
        return true;
    });
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(forwarded.status, 0);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(openedByFirst, userFolder.string());

    ASSERT_FALSE(entry.empty()) << "no desktop entry in " << applications;
    EXPECT_EQ(EntryValue(entry, "Desktop Entry", "Type"), "Application");
    EXPECT_EQ(ExecWords(EntryValue(entry, "Desktop Entry", "Exec")).front(), Program().string());
    struct Task {
        const char8_t* title;
        const char* command;
    };
    const Task tasks[] = {{u8"ゲームを最初から始める", "start_newgame"},
                          {u8"セーブデータのフォルダーを開く", "open_savefolder"},
                          {u8"スクリーンキャプチャーのフォルダーを開く", "open_picturefolder"}};
    std::istringstream ids(EntryValue(entry, "Desktop Entry", "Actions"));
    std::vector<std::string> actions;
    for (std::string id; std::getline(ids, id, ';');)
        if (!id.empty()) actions.push_back(id);
    ASSERT_EQ(actions.size(), std::size(tasks)) << entry;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::string group = "Desktop Action " + actions[i];
        EXPECT_EQ(EntryValue(entry, group, "Name"), Utf8(tasks[i].title)) << entry;
        EXPECT_EQ(ExecWords(EntryValue(entry, group, "Exec")),
                  (std::vector<std::string>{Program().string(), tasks[i].command}))
            << entry;
    }

    const Finished pictures = RunFrom(Elsewhere(), {"open_picturefolder"});
    EXPECT_EQ(pictures.status, 0) << pictures.errors;
    for (int waited = 0; waited < 10000 && !fs::exists(record); waited += 10) usleep(10000);
    EXPECT_EQ(firstLine(), (userFolder / "screenshot").string());
    EXPECT_EQ(pictures.errors.find(Utf8(u8"終了してもよろしいですか？")), std::string::npos) << pictures.errors;
}

// What the game reads at start, laid wrongly: each start says so in its own
// message and never waits on what lies there.
class StartFilesTest : public ProgramTest {
protected:
    static constexpr double kToldWithinSeconds = 10;

    fs::path Shipped() const { return fs::path(BRIGHTKETTLE_EXE).parent_path(); }
    fs::path SaveFolder() const {
        return fs::path(home.Root()) / "data" / "Pellam Soft" / Utf8(u8"ブライトケトル 体験版");
    }
    fs::path ErrorsFile() const { return fs::path(home.Root()) / "stderr.txt"; }

    // The shipped configuration and archive beside the program, and no user
    // folders yet.
    void InstallAfresh() {
        for (const fs::path& path : {ConfigHome(), fs::path(home.Root()) / "data", Work() / "data.kac",
                                     Work() / "config.org"})
            fs::remove_all(path);
        fs::copy_file(Shipped() / "config.org", Work() / "config.org");
        fs::copy_file(Shipped() / "data.kac", Work() / "data.kac");
    }

    static double MonotonicSeconds() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }

    // The boxes the headless program showed: its stderr lines "[caption] text".
    static int BoxesIn(const std::string& errors) {
        std::istringstream lines(errors);
        int boxes = 0;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] == '[') ++boxes;
        return boxes;
    }
};

// A FIFO as the main archive, the global save data or the user's
// configuration is refused at once as a file that cannot be read: within
// 10 s the start shows that file's message (a FIFO nobody writes to held
// each of them for ever, SIGTERM unanswered). Without the archive or the
// configuration the start ends with 1; past the global data's message it
// goes on to the title, which ends on SIGTERM, and the FIFO is kept aside
// as a damaged file is.
TEST_F(StartFilesTest, AFifoWhereTheGameReadsAtStartIsToldWithinTenSeconds) {
    struct Row {
        const char* name;
        fs::path place;
        const char8_t* message;
        bool runsOn;
    };
    const Row rows[] = {
        {"data.kac", Work() / "data.kac", u8"data.kac を読み込めませんでした。", false},
        {"gsave.dat", SaveFolder() / "gsave.dat", u8"グローバルセーブデータを読み込めませんでした。", true},
        {"config.cfg", UserConfig(), u8"アプリケーション設定ファイルが読み込めませんでした。", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstallAfresh();
        fs::create_directories(row.place.parent_path());
        fs::remove(row.place);
        ASSERT_EQ(mkfifo(row.place.c_str(), 0600), 0);

        const double start = MonotonicSeconds();
        double toldAfter = -1;
        bool waitedTooLong = false;
        const Finished finished = RunFrom(Work(), {}, [&](pid_t pid) {
            if (toldAfter < 0) {
                if (ReadText(ErrorsFile()).find(Utf8(row.message)) != std::string::npos)
                    toldAfter = MonotonicSeconds() - start;
                else if (MonotonicSeconds() - start > kToldWithinSeconds)
                    waitedTooLong = true;
                if (waitedTooLong) kill(pid, SIGKILL);
                if (toldAfter < 0) return waitedTooLong;
            }
            if (!row.runsOn) return true;
            if (!GameProcess::ProcessCatchesSignal(pid, SIGTERM)) return false;
            kill(pid, SIGTERM);
            return true;
        });
        // A start that ended between two looks was told by its end.
        if (toldAfter < 0 && !waitedTooLong && finished.errors.find(Utf8(row.message)) != std::string::npos)
            toldAfter = MonotonicSeconds() - start;
        EXPECT_FALSE(waitedTooLong) << "no message within " << kToldWithinSeconds << " s:\n" << finished.errors;
        EXPECT_GE(toldAfter, 0) << finished.errors;
        EXPECT_LE(toldAfter, kToldWithinSeconds);
        EXPECT_EQ(finished.status, row.runsOn ? 0 : 1) << finished.errors;
        // The title's SIGTERM ends the game without a question: the FIFO's
        // own message is the one box of every row.
        EXPECT_EQ(BoxesIn(finished.errors), 1) << finished.errors;
        if (row.runsOn) {
            EXPECT_TRUE(fs::is_fifo(fs::path(row.place.string() + ".damaged")));
        }
    }
}

// A main archive that is missing, not a file, cut short or whose header does
// not read is said once, with its place, and the start ends with 1 before any
// picture is asked for (the pictures' own boxes, one per picture, never come).
TEST_F(StartFilesTest, AMainArchiveThatCannotBeReadIsSaidOnceAndTheStartFails) {
    const std::string whole = ReadText(Shipped() / "data.kac");
    ASSERT_GT(whole.size(), 4800u);
    auto write = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> lay;
    };
    const Row rows[] = {
        {"missing", [](const fs::path&) {}},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
        {"cut to 1 %", [&](const fs::path& path) { write(path, whole.substr(0, whole.size() / 100)); }},
        {"its header damaged",
         [&](const fs::path& path) { write(path, std::string(48, '\0') + whole.substr(48)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InstallAfresh();
        fs::remove(Work() / "data.kac");
        row.lay(Work() / "data.kac");
        const Finished finished = Run({});
        EXPECT_EQ(finished.status, 1) << finished.errors;
        EXPECT_EQ(BoxesIn(finished.errors), 1) << finished.errors;
        EXPECT_NE(finished.errors.find(Utf8(u8"[エラー] data.kac を読み込めませんでした。\n") +
                                       (Work() / "data.kac").string() + "\n"),
                  std::string::npos)
            << finished.errors;
        EXPECT_EQ(finished.errors.find(Utf8(u8"ファイルがオープンできません")), std::string::npos);
    }
}

}  // namespace
