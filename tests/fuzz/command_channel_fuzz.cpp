// Datagrams on the command channel (a second start of the program forwards
// its command line there) from arbitrary bytes: each input is sent as one
// datagram to the channel the game's jump list serves, read as the frame
// step reads it, and carried out by the game's command table twice, at the
// title and in a game. The dispatch is stubbed: the player is a fake that
// records requests, starting programs (the folder window) is a recorder, and
// there is no window to bring forward.
//
// The read must give the datagram's text up to its first NUL, or nothing for
// a datagram longer than the read takes, and exactly one message per
// datagram; anything else aborts.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "game/app_class.h"
#include "game/jump_list.h"
#include "kernel/app_entry.h"
#include "kernel/ref_ptr.h"
#include "platform/desktop/command_channel.h"
#include "platform/desktop/spawn.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"
#include "tests/ui/fake_sc_player.h"

namespace command_channel_fuzz {

// A command line is short; past the read's limit every datagram is refused
// the same way.
constexpr std::size_t kLargestDatagram = 4 * 1024;

[[noreturn]] void Fail(const char* what) { FuzzFail("command_channel_fuzz", what); }

// The runtime folder the channel's socket lives in and the home the save
// folders would be looked for in, both this run's own.
void MakeWorkFolder() {
    const std::string& folder = MakeFuzzWorkFolder("command_channel_fuzz");
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
}

struct Game {
    ref_ptr<AppClass> app;
    ref_ptr<FakeScPlayer> player;
    AvgJumpList* jumpList = nullptr;
    sockaddr_un channel{};
};

Game& TheGame() {
    static Game game;
    return game;
}

void StartGame() {
    Game& game = TheGame();
    platform::SetStartProgramHookForTesting([](const std::vector<std::string>&) { return true; });
    SetInstanceLockHeldForTesting(true);
    game.app = ref_ptr<AppClass>::New();
    AppDescription description;
    description.maker = "fuzz";
    description.product = "command channel";
    game.app->SetAppInfo(&description, nullptr);
    game.player = ref_ptr<FakeScPlayer>::New();
    game.app->SetScenarioPlayer(game.player.Get());
    auto jumpList = std::make_unique<AvgJumpList>(u"Fuzz.Command.Channel");
    game.jumpList = jumpList.get();
    game.app->SetJumpList(std::move(jumpList));
    if (!game.jumpList->IsServingCommands()) Fail("the game serves no command channel");

    const std::optional<std::string> path = platform::CommandChannelPath(kCommandMailslot, false);
    if (!path || path->size() >= sizeof game.channel.sun_path) Fail("no path for the command channel");
    game.channel.sun_family = AF_UNIX;
    std::memcpy(game.channel.sun_path, path->c_str(), path->size() + 1);
}

// The bytes as one datagram, as a second start sends its command line.
bool SendDatagram(const std::uint8_t* data, std::size_t size) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_un& channel = TheGame().channel;
    const ssize_t sent = sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&channel),
                                sizeof channel);
    close(fd);
    return sent == static_cast<ssize_t>(size);
}

// What the game should read of the datagram.
std::string ExpectedCommand(const std::uint8_t* data, std::size_t size) {
    if (size > platform::CommandChannelServer::kLargestText) return {};
    const auto* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, '\0', size);
    return std::string(text, nul ? static_cast<const char*>(nul) : text + size);
}

void CarryOut(const std::string& command, bool atTitle) {
    Game& game = TheGame();
    game.player->system->SetLong("titlescreen/exec", atTitle ? 1 : 0);
    game.app->CarryOutCommand(command);
}

}  // namespace command_channel_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace command_channel_fuzz;
    SilenceMessageBoxes();
    MakeWorkFolder();
    StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace command_channel_fuzz;
    if (size > kLargestDatagram) return 0;
    AvgJumpList& jumpList = *TheGame().jumpList;
    if (!SendDatagram(data, size)) Fail("the datagram cannot be sent");
    if (!jumpList.HasCommand()) Fail("a datagram sent is not seen");
    const std::string command = jumpList.ReadCommand();
    if (command != ExpectedCommand(data, size)) Fail("the command read is not the datagram's text");
    if (jumpList.HasCommand()) Fail("one datagram gave two messages");
    CarryOut(command, true);
    CarryOut(command, false);
    return 0;
}
