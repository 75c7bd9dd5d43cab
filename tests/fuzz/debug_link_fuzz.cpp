// The debug link from arbitrary bytes, fed as an authoring tool's connection
// would feed them: the input is the byte stream of one connection to the
// link's copy-data socket. The platform's listener cuts it into blocks and
// posts them to a window whose procedure is the player's copy-data hook;
// then the player's debug link runs, one queued message dispatched per
// frame, and it ends (the pause key) once nothing is left. The blocks run
// against a small script ("main") with pages, music, backgrounds and
// standing pictures, so "exec_from" finds rows and the scene above them.
//
// The blocks the window gets must be exactly the complete frames of the
// stream (a 4-byte little-endian length of 1 byte to 16 MiB, then the
// bytes), in order, up to the first frame out of range; anything else
// aborts.
#include <linux/sockios.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "data/cdb_node.h"
#include "data/mem_stream.h"
#include "device/window.h"
#include "kernel/app_base.h"
#include "kernel/app_exception.h"
#include "kernel/app_manager.h"
#include "kernel/ref_ptr.h"
#include "kernel/service_ids.h"
#include "platform/desktop/copy_data_channel.h"
#include "platform/window/message_queue.h"
#include "platform/window/native_window.h"
#include "platform/window/window_messages.h"
#include "scenario/debug_link.h"
#include "scenario/sc_player.h"
#include "scenario/scenario.h"
#include "tests/fixtures/null_devices.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_work_folder.h"
#include "tests/scenario/null_director.h"

namespace debug_link_fuzz {

// A block of rows is a few kilobytes; the stream is kept to that order.
constexpr std::size_t kLargestStream = 64 * 1024;
// A link still running after this many frames is ended by a quit, and a run
// after this many pages by its director.
constexpr int kMostFrames = 400;
constexpr int kMostPages = 64;
constexpr std::uint32_t kPauseKey = 19;
// The listener's reader thread reads the stream as it is scheduled: the wait
// for it lasts as long as it makes progress, and only this long without any
// (a reader truly stuck) ends the run.
constexpr int kStreamPollMs = 100;
constexpr int kMostStalledPolls = 600;

// ASCII only, as the save targets' script (the fuzz build keeps literals in
// UTF-8). The rows above a line carry music, a background and cloths.
constexpr const char kLinkScript[] =
    "%line%,%seq%,%music%,%bg%,%st0_name%,%st1_name%,%text%\r\n"
    "1,@first,,,,,\r\n"
    "2,,\"9,50\",7,\"hana,red\",,far\r\n"
    "3,@start,,,,,\r\n"
    "4,,\"3,80\",,\"hana,blue\",,a\r\n"
    "5,$nop,,,,,\r\n"
    "6,,4,12,,\"mio,school\",b\r\n"
    "7,\"$gosub S,back\",,,,,\r\n"
    "8,*back,,,,,\r\n"
    "9,,,,\"hana,green\",,c\r\n"
    "10,$exit done,,,,,\r\n"
    "11,&S,,,,,\r\n"
    "12,,,,,,in the call\r\n"
    "13,$return,,,,,\r\n";

[[noreturn]] void Fail(const char* what) { FuzzFail("debug_link_fuzz", what); }

// The player with the script as its project and no writes to the disk.
class LinkPlayer : public KLibScenario {
public:
    ~LinkPlayer() override { Clear(); }
    HRESULT InitProject() override {
        m_project = klib_scenario::NewSettingsNode();
        return m_project ? S_OK : E_FAIL;
    }
    HRESULT OpenScenarioFiles(bool macroFilesOnly) override {
        ClearScriptTables();
        if (macroFilesOnly) return S_OK;
        ref_ptr<KLibMemStream> script = ref_ptr<KLibMemStream>::New();
        script->Write(kLinkScript, static_cast<std::uint32_t>(std::strlen(kLinkScript)));
        script->Seek(0);
        return AppendFile(script.Get(), "main");
    }
    HRESULT SaveGlobalData() override { return S_OK; }
    HRESULT SaveAbort() override { return S_OK; }
};

// Ends a run as the game's director does when "quit" is posted.
class QuitHandler final : public KLibCounted<KLibScRequestHandler> {
public:
    KLIB_SC_SEQ_RESULT Invoke(const char*, const char*, IKScPlayer*) override { return kScResultQuit; }
};

// Shows pages until the budget of the input is spent.
class BudgetDirector final : public NullDirector {
public:
    HRESULT Attach(IKScPlayer* player) override {
        if (player) player->RegisterRequest("quit", ref_ptr<QuitHandler>::New().Get());
        return S_OK;
    }
    KLIB_SC_SEQ_RESULT PresentPage() override { return ++pages >= kMostPages ? kScResultQuit : 1; }
    int pages = 0;
};

using PauseKey = ReleasedActionInput;

// Each frame hands the window one queued message; with none left the pause
// key is released, which ends the link's wait.
class LinkApp final : public KLibAppBase {
public:
    explicit LinkApp(PauseKey& keys) : m_keys(keys) {}
    void DoFrame() override {
        m_keys.released = 0;
        platform::Message message;
        if (platform::PeekMessage(message, nullptr, true))
            platform::DispatchMessage(message);
        else
            m_keys.released = kPauseKey;
        if (++m_frames > kMostFrames) Quit(0);
        KLibAppBase::DoFrame();
    }

private:
    PauseKey& m_keys;
    int m_frames = 0;
};

struct Link {
    std::string runtime;
    ref_ptr<LinkPlayer> player;
    ref_ptr<BudgetDirector> director;
    ref_ptr<PauseKey> keys;
    platform::HWND window = nullptr;
    std::optional<platform::CopyDataListener> listener;
    std::vector<std::string> delivered;
    bool linkRunning = false;
};

Link& TheLink() {
    static Link link;
    return link;
}

void RemoveRuntimeFolder() {
    TheLink().listener.reset();
    std::error_code ignored;
    if (!TheLink().runtime.empty()) std::filesystem::remove_all(TheLink().runtime, ignored);
}

platform::LRESULT WindowProcedure(platform::HWND window, UINT message, platform::WPARAM wParam,
                                  platform::LPARAM lParam) {
    if (message != platform::WM_COPYDATA) return platform::DefWindowProc(window, message, wParam, lParam);
    Link& link = TheLink();
    const auto* record = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
    link.delivered.emplace_back(static_cast<const char*>(record->lpData), record->cbData);
    if (link.linkRunning) {
        KLibWindowCallbackInfo info;
        link.player->OnCopyData(window, message, wParam, lParam, info);
    }
    return 0;
}

void StartLink() {
    Link& link = TheLink();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string runtime = "/tmp/debug_link_fuzz.XXXXXX";
    if (!mkdtemp(runtime.data())) Fail("no runtime folder");
    link.runtime = runtime;
    std::atexit(RemoveRuntimeFolder);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    link.keys = ref_ptr<PauseKey>::New();
    GetInterfaceMng()->RegisterInstance(IID_IKInput, link.keys.Get());
    ref_ptr<IKCDBNode> system = ref_ptr<KLibCDBNode>::New();
    system->SetString("app/name", "debug link fuzz");
    system->SetLong("global_savedata/init", 1);
    link.player = ref_ptr<LinkPlayer>::New();
    if (FAILED(link.player->Init(system.Get(), false))) Fail("the player cannot be initialised");
    link.director = ref_ptr<BudgetDirector>::New();

    link.window = platform::CreateNativeWindow("debug link", 0, 0, 0, 64, 64, WindowProcedure);
    if (!link.window) Fail("no window for the copy-data channel");
    link.listener.emplace();
    if (link.listener->Listen(klib_scenario::kDebugLinkTitle, link.window) !=
        platform::CopyDataListener::Result::Listening)
        Fail("the copy-data channel cannot be listened on");
}

std::uint32_t Little32(const std::uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The complete frames of the stream, up to the first one out of range.
std::vector<std::string> FramesOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> frames;
    std::size_t at = 0;
    while (size - at >= 4) {
        const std::uint32_t length = Little32(data + at);
        if (length == 0 || length > platform::kLargestCopyData || size - at - 4 < length) break;
        frames.emplace_back(reinterpret_cast<const char*>(data + at + 4), length);
        at += 4 + length;
    }
    return frames;
}

// Bytes sent on the connection that the listener has not read yet.
std::size_t UnreadBytes(int fd) {
    int queued = 0;
    if (ioctl(fd, SIOCOUTQ, &queued) != 0) Fail("the connection's queue cannot be read");
    return queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

// Sends the stream on one connection and waits until the listener has read
// all of it (it closes the connection at the end of the stream, or at a
// frame out of range): every block it will deliver is then queued. The wait
// goes on while the listener reads on; only a minute with no byte read and
// no close ends the run.
void SendStream(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::string> path = platform::CopyDataChannelPath(klib_scenario::kDebugLinkTitle, false);
    sockaddr_un address{};
    if (!path || path->size() >= sizeof address.sun_path) Fail("no path for the copy-data channel");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Fail("the copy-data channel takes no connection");
    // The listener may close the connection before the rest is sent.
    for (std::size_t at = 0; at < size;) {
        const ssize_t sent = send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += static_cast<std::size_t>(sent);
    }
    shutdown(fd, SHUT_WR);
    std::size_t unread = UnreadBytes(fd);
    for (int stalled = 0;;) {
        pollfd watched{fd, POLLIN, 0};
        const int ready = poll(&watched, 1, kStreamPollMs);
        if (ready < 0 && errno != EINTR) Fail("the connection cannot be watched");
        if (ready > 0) {
            char ignored[64];
            if (recv(fd, ignored, sizeof ignored, 0) <= 0) break;
            continue;
        }
        const std::size_t left = UnreadBytes(fd);
        stalled = left < unread ? 0 : stalled + 1;
        unread = left;
        if (stalled >= kMostStalledPolls) Fail("the listener read nothing of the stream for a minute");
    }
    close(fd);
}

void RunLink() {
    Link& link = TheLink();
    ref_ptr<LinkApp> app = ref_ptr<LinkApp>::New(*link.keys);
    RegisterAppWithManager(app.Get());
    link.director->pages = 0;
    link.linkRunning = true;
    try {
        link.player->DebugLink(link.director.Get());
    } catch (const KLibAppQuitException&) {
    }
    link.linkRunning = false;
    ClearCurrentApp();
    // What the link left unread goes, so that the next input starts clean.
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, true)) platform::DispatchMessage(message);
}

}  // namespace debug_link_fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartEngineForFuzzing();
    debug_link_fuzz::StartLink();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace debug_link_fuzz;
    if (size > kLargestStream) return 0;
    Link& link = TheLink();
    link.delivered.clear();
    SendStream(data, size);
    RunLink();
    if (link.delivered != FramesOf(data, size)) Fail("the blocks delivered are not the stream's frames");
    return 0;
}
