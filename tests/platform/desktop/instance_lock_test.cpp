// The runtime folder, the instance lock and the command channel.
#include "platform/desktop/instance_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/desktop/command_channel.h"
#include "platform/files/runtime_folder.h"
#include "platform/desktop/spawn.h"
#include "tests/fixtures/temp_home.h"
#include "tests/platform/files/open_descriptors.h"

namespace {

namespace fs = std::filesystem;

// The lock file takes this name unchanged, upper case included, plus ".lock".
constexpr char kLockName[] = "Test_APP";
// With the escapes undone this reads \\.\mailslot\test\slot name\cmdline. The blank in it must
// survive into the socket's path.
constexpr char kMailslot[] = "\\\\.\\mailslot\\test\\slot name\\cmdline";

// Gives each test a runtime folder of its own inside the temporary home, so no lock or socket of a
// running program or of another test is met.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        // Copied before the variable changes, since the pointer getenv gave may not outlive that.
        // An empty optional means the variable was unset, which differs from set but empty.
        if (runtime) m_saved = runtime;
        fs::create_directories(Runtime());
        // The mode of a new folder depends on the umask, so it is set outright to 0700.
        fs::permissions(Runtime(), fs::perms::owner_all);
        TempHome::Set("XDG_RUNTIME_DIR", Runtime().string());
    }
    void TearDown() override {
        if (m_saved)
            setenv("XDG_RUNTIME_DIR", m_saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    fs::path Runtime() const { return fs::path(home.Root()) / "runtime"; }

    // What another process gets when it asks for the lock.
    static platform::InstanceLock::State StateInAnotherProcess() {
        // The answer comes back as the child's exit status, which keeps only eight bits; the State
        // values must fit in 0 to 255. _exit skips destructors, so the child's copies of the
        // parent's lock objects never run theirs.
        const pid_t child = fork();
        if (child == 0) {
            platform::InstanceLock lock;
            _exit(static_cast<int>(lock.Acquire(kLockName)));
        }
        int status = 0;
        // Once this returns the child is gone, and a lock it took is gone with it. The callers
        // rely on that when they take the lock next.
        waitpid(child, &status, 0);
        return static_cast<platform::InstanceLock::State>(WEXITSTATUS(status));
    }

    TempHome home;

private:
    std::optional<std::string> m_saved;
};

TEST_F(RuntimeTest, TheLockIsHeldAgainstOtherProcessesUntilReleased) {
    using State = platform::InstanceLock::State;
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(kLockName), State::Acquired);
    EXPECT_TRUE(fs::exists(Runtime() / "Test_APP.lock"));
    EXPECT_EQ(StateInAnotherProcess(), State::HeldElsewhere);
    // Another holder in this same process counts as another instance too.
    platform::InstanceLock second;
    EXPECT_EQ(second.Acquire(kLockName), State::HeldElsewhere);
    lock.Release();
    EXPECT_EQ(StateInAnotherProcess(), State::Acquired);
    // The probe got the lock and ended, so it is free again. An object that was refused before can
    // simply try again.
    EXPECT_EQ(second.Acquire(kLockName), State::Acquired);
}

// A program we start never inherits the lock, and a holder that ended
// leaves it free.
TEST_F(RuntimeTest, NeitherAStartedProgramNorAnEndedOneKeepsTheLock) {
    using State = platform::InstanceLock::State;
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(kLockName), State::Acquired);
    // The sleeper runs longer than the next checks take, so a descriptor it had inherited would
    // still be open when the lock is probed.
    const int sleeper = platform::StartProgram({"sleep", "5"});
    // The kill below needs this too: a pid of 0 or -1 would signal a whole set of processes
    // instead of one.
    ASSERT_GT(sleeper, 0);
    lock.Release();
    EXPECT_EQ(StateInAnotherProcess(), State::Acquired);
    kill(sleeper, SIGKILL);

    const pid_t holder = fork();
    if (holder == 0) {
        platform::InstanceLock held;
        _exit(held.Acquire(kLockName) == State::Acquired ? 0 : 1);  // ends without releasing
    }
    int status = 0;
    waitpid(holder, &status, 0);
    // Shows that the child really held the lock; without that, the Acquire after it would prove
    // nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(lock.Acquire(kLockName), State::Acquired);
}

// The data home's lock finds a copy whatever its runtime folder: one
// started with another runtime folder takes its own runtime lock, but not
// the data home's. The data home is made when missing; a FIFO in the lock's
// place is refused without waiting.
TEST_F(RuntimeTest, TheDataHomesLockIsSharedAcrossRuntimeFolders) {
    using State = platform::InstanceLock::State;
    const fs::path data = fs::path(home.Root()) / "data" / "share";
    // Set before the fork, so parent and child look in the same data home.
    TempHome::Set("XDG_DATA_HOME", data.string());
    platform::InstanceLock lock;
    ASSERT_EQ(lock.AcquireInDataHome(kLockName), State::Acquired);
    EXPECT_TRUE(fs::is_regular_file(data / "Test_APP.lock"));

    const fs::path otherRuntime = fs::path(home.Root()) / "other-runtime";
    fs::create_directories(otherRuntime);
    fs::permissions(otherRuntime, fs::perms::owner_all);
    const pid_t child = fork();
    if (child == 0) {
        // Changes the child's environment alone; the parent keeps its runtime folder.
        setenv("XDG_RUNTIME_DIR", otherRuntime.c_str(), 1);
        platform::InstanceLock runtime;
        platform::InstanceLock dataHome;
        const bool own = runtime.Acquire(kLockName) == State::Acquired;
        const bool shared = dataHome.AcquireInDataHome(kLockName) == State::HeldElsewhere;
        _exit(own && shared ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    lock.Release();

    // mkfifo fails on a path that exists, so the regular lock file has to go first.
    fs::remove(data / "Test_APP.lock");
    // Opening one end of a FIFO normally blocks until the other end is opened. A lock that waited
    // would hang here instead of answering Failed.
    ASSERT_EQ(mkfifo((data / "Test_APP.lock").c_str(), 0600), 0);
    EXPECT_EQ(lock.AcquireInDataHome(kLockName), State::Failed);
}

TEST_F(RuntimeTest, TheLockAndTheChannelAreClosedOnExec) {
    // Descriptors the test program already had are left out of the comparison.
    const std::set<int> before = OpenDescriptors();
    platform::InstanceLock lock;
    ASSERT_EQ(lock.Acquire(kLockName), platform::InstanceLock::State::Acquired);
    platform::CommandChannelServer server;
    ASSERT_TRUE(server.Listen(kMailslot));
    const std::set<int> opened = DescriptorsOpenedSince(before);
    // One for the lock and one for the socket; anything else left open on the way would raise the
    // count.
    EXPECT_EQ(opened.size(), 2u);
    for (const int descriptor : opened) EXPECT_TRUE(IsCloseOnExec(descriptor)) << descriptor;
}

// A runtime folder that is set but unusable is an error, not a reason to go elsewhere. The
// variable names a regular file, below which not even root can make anything.
TEST_F(RuntimeTest, AnUnusableRuntimeFolderFails) {
    std::ofstream(fs::path(home.Root()) / "file") << "x";
    TempHome::Set("XDG_RUNTIME_DIR", home.Root() + "/file");
    platform::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(kLockName), platform::InstanceLock::State::Failed);
    EXPECT_FALSE(platform::CommandChannelPath(kMailslot, true));
}

// The /tmp fallback must be a private folder of this user.
TEST_F(RuntimeTest, APrivateFolderIsRefusedWithTheWrongOwnerOrMode) {
    const std::string made = home.Root() + "/made";
    ASSERT_TRUE(platform::PreparePrivateFolder(made));
    // The mask drops the set-id and sticky bits, leaving the nine access bits to compare with
    // 0700.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);

    const std::string wide = home.Root() + "/wide";
    fs::create_directory(wide);
    fs::permissions(wide, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_FALSE(platform::PreparePrivateFolder(wide));

    // The link leads to the folder accepted above, so only its being a link can cause the refusal.
    const std::string link = home.Root() + "/link";
    fs::create_directory_symlink(made, link);
    EXPECT_FALSE(platform::PreparePrivateFolder(link));

    // Only root can give a folder away. Its mode is the right 0700, so the owner alone decides.
    if (getuid() == 0) {
        const std::string foreign = home.Root() + "/foreign";
        fs::create_directory(foreign);
        fs::permissions(foreign, fs::perms::owner_all);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(platform::PreparePrivateFolder(foreign));
    }
}

TEST_F(RuntimeTest, TheChannelPathLiesInPrivateFoldersBelowTheRuntimeFolder) {
    const std::optional<std::string> path = platform::CommandChannelPath(kMailslot, true);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (Runtime() / "mailslot/test/slot name/cmdline").string());
    EXPECT_EQ(fs::status(Runtime() / "mailslot/test/slot name").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_FALSE(platform::CommandChannelPath("no mailslot", false));
    EXPECT_FALSE(platform::CommandChannelPath("\\\\.\\..\\escape", false));
    // 200 characters are fine for a file name but exceed sun_path, which holds 108 bytes on Linux.
    EXPECT_FALSE(platform::CommandChannelPath("\\\\.\\mailslot\\" + std::string(200, 'x'), false));
}

TEST_F(RuntimeTest, SendingWithoutAServerFails) {
    EXPECT_FALSE(platform::SendToCommandChannel(kMailslot, "showactive"));
}

TEST_F(RuntimeTest, OneDatagramIsOneMessageAndIsConsumedWhole) {
    platform::CommandChannelServer server;
    ASSERT_TRUE(server.Listen(kMailslot));
    EXPECT_FALSE(server.HasMessage());
    // With nothing queued, Read answers empty at once instead of waiting.
    EXPECT_FALSE(server.Read());

    const std::string longText(3000, 'L');
    ASSERT_TRUE(platform::SendToCommandChannel(kMailslot, longText));
    // The length is given because the constructor would otherwise stop at the NUL: 3 + 1 + 5 = 9
    // characters.
    ASSERT_TRUE(platform::SendToCommandChannel(kMailslot, std::string("two\0parts", 9)));
    ASSERT_TRUE(platform::SendToCommandChannel(kMailslot, ""));

    EXPECT_TRUE(server.HasMessage());
    std::optional<platform::CommandChannelServer::Received> received = server.Read();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->text, std::string(1023, 'L'));
    // The size counts what was sent, 3000 characters and a closing NUL, although the text was cut
    // to 1023.
    EXPECT_EQ(received->size, 3001u);
    EXPECT_TRUE(received->longer);

    // Gives the second message, so the uncopied rest of the first was discarded with it.
    received = server.Read();
    ASSERT_TRUE(received);
    // The text ends at the first NUL, while the size still counts all 9 characters and the closing
    // one.
    EXPECT_EQ(received->text, "two");
    EXPECT_EQ(received->size, 10u);
    EXPECT_FALSE(received->longer);

    received = server.Read();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->text, "");
    // An empty text still sends its closing NUL, which tells it apart from no message.
    EXPECT_EQ(received->size, 1u);
    EXPECT_FALSE(server.HasMessage());
}

// A socket left by an instance that ended is replaced; anything else at
// that path is not.
TEST_F(RuntimeTest, ListeningReplacesOnlyAStaleSocket) {
    {
        platform::CommandChannelServer first;
        ASSERT_TRUE(first.Listen(kMailslot));
    }
    const std::string path = *platform::CommandChannelPath(kMailslot, true);
    const int stale = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind refuses a path that exists, so this also shows that the first server removed its socket
    // file when it was destroyed.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a socket does not remove its file, which stays behind with nobody listening.
    close(stale);
    platform::CommandChannelServer server;
    EXPECT_TRUE(server.Listen(kMailslot));
    // Frees the path; a socket file there could not be opened as a plain file below.
    server.Close();

    std::ofstream(path) << "not a socket";
    EXPECT_FALSE(server.Listen(kMailslot));
    EXPECT_TRUE(fs::is_regular_file(path));
}

// A datagram another user sends is dropped unread.
TEST_F(RuntimeTest, DatagramsOfAnotherUserAreDropped) {
    if (getuid() != 0) GTEST_SKIP() << "needs to send as another user";
    platform::CommandChannelServer server;
    ASSERT_TRUE(server.Listen(kMailslot));
    // Sending needs search permission on the folders above the socket and write permission on the
    // socket itself. The loop therefore opens every level from the socket up to and including the
    // home's root.
    const std::string path = *platform::CommandChannelPath(kMailslot, false);
    // Let the other user reach the socket.
    for (fs::path level = path; level != fs::path(home.Root()).parent_path(); level = level.parent_path())
        chmod(level.c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Exit
        // status 2 tells this failure from a failed send.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(platform::SendToCommandChannel(kMailslot, "foreign") ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The sender is told of success, so the datagram did reach the queue and its absence later is
    // the server's doing.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(platform::SendToCommandChannel(kMailslot, "own"));
    // The foreign datagram was queued first, so a single Read has to pass over it to return "own".
    const std::optional<platform::CommandChannelServer::Received> received = server.Read();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->text, "own");
    EXPECT_FALSE(server.HasMessage());
}

}  // namespace
