// The debug link: rows sent by an authoring tool of the same user, run at
// once while the game waits, as a small script of their own or as the loaded
// scenario started at a line.
#include "scenario/debug_link.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/mem_stream.h"
#include "device/input.h"
#include "device/sound.h"
#include "device/window.h"
#include "kernel/error_reporter.h"
#include "kernel/if_singleton.h"
#include "kernel/root_job.h"
#include "kernel/service_ids.h"
#include "platform/desktop/copy_data_channel.h"
#include "platform/text/cp932.h"
#include "platform/system/debug_output.h"
#include "platform/window/native_window.h"
#include "scenario/cell_parser.h"
#include "scenario/run_frame.h"
#include "scenario/status_display.h"

using klib_scenario::DebugBlock;
using klib_scenario::DebugScene;
using klib_scenario::RunFrame;

namespace {

constexpr std::int32_t kStatusKey = 10000;
constexpr std::uint32_t kMiddleButton = 4;
constexpr std::uint32_t kBackspace = 8;
constexpr std::uint32_t kPause = 19;
// The bytes of the window title that are kept. SetUp reads into a buffer of two bytes more, so a
// title of 1024 bytes can still arrive and is then cut by KeptTitle.
constexpr std::size_t kTitleLimit = 1023;
constexpr char kWaitText[] = "デバグ情報待ちうけ中です。\n \n中ボタンで、待ち受け画面に戻ります";
constexpr char kExecThis[] = "exec_this\r\n";
constexpr char kBeginLine[] = "begin\r\n";
constexpr char kExecFrom[] = "exec_from,";

// Without an input service nothing counts as released, so the callers simply go on.
bool Released(std::uint32_t action) {
    IKInput* input = KLibIfSingleton<IKInput>::Get(IID_IKInput);
    return input && (input->GetAction(action) & kActionReleased) != 0;
}

// The position must not lie past the end of the text, or compare throws. A text too short for the
// word just does not match.
bool StartsWith(const std::string& text, std::size_t at, const char* word) {
    return text.compare(at, std::strlen(word), word) == 0;
}

// "end" and CR LF at the position, letters in any case.
bool IsEndLine(const std::string& text, std::size_t at) {
    // The subtraction is unsigned, so the position must be within the text; CollectBody asks only
    // while characters are left. Five bytes are "end" with its CR LF, so a row such as "end,1" is
    // an ordinary row.
    if (text.size() - at < 5) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        // Setting bit 0x20 turns a capital ASCII letter into its small one: 'E' 0x45 becomes 'e'
        // 0x65.
        const char c = static_cast<char>(text[at + i] | 0x20);
        if (c != "end"[i]) return false;
    }
    return text[at + 3] == '\r' && text[at + 4] == '\n';
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The rows from the position to the "end" line, each run of CR and LF one
// CR LF; false when the text ends first.
bool CollectBody(const std::string& text, std::size_t at, std::string& body) {
    // The position is at the start of a row on every pass, so "end" inside a row ends nothing.
    // "a", CR LF, CR LF, "b", CR LF, "end", CR LF gives the two rows "a" and "b": the blank one
    // between them disappears. On false the body still holds the rows read so far.
    while (at < text.size()) {
        if (IsEndLine(text, at)) return true;
        while (at < text.size() && !IsLineEnd(text[at])) body += text[at++];
        if (at == text.size()) return false;
        while (at < text.size() && IsLineEnd(text[at])) ++at;
        body += "\r\n";
    }
    return false;
}

// Reads "file,line" from just behind "exec_from,". Without a comma the whole rest is the file and
// the line stays 0; without digits after the comma the line stays 0 too.
DebugBlock ReadExecFrom(const std::string& text, std::size_t at) {
    DebugBlock block;
    block.kind = DebugBlock::kExecFrom;
    const std::size_t comma = text.find(',', at);
    block.file = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (comma == std::string::npos) return block;
    std::size_t digits = comma + 1;
    while (digits < text.size() && (text[digits] == ' ' || text[digits] == '\t')) ++digits;
    const char* start = text.c_str() + digits;
    char* end = nullptr;
    // Parsing stops at the first character that is no digit, so the line end and the end marker
    // behind the number do no harm: "12" followed by CR LF reads as 12.
    const long value = std::strtol(start, &end, 10);
    if (end == start) return block;
    // The link seeks the row before the line: a number that has no 32-bit
    // row before it (a long's ends included) is a bad command, not a row.
    if (value <= INT32_MIN || value > INT32_MAX) {
        block.kind = DebugBlock::kBadCommand;
        block.file.clear();
        return block;
    }
    block.line = static_cast<std::int32_t>(value);
    return block;
}

// The title as the link keeps it: at most 1023 bytes, never half a
// character.
std::string KeptTitle(const char* title) {
    // Whether a byte is the first or second half of a character shows only when counting from the
    // start, hence the walk. With a lead byte at offset 1022 the next character would end at 1024,
    // past the limit, so 1022 bytes are kept.
    std::string kept = title;
    if (kept.size() <= kTitleLimit) return kept;
    std::size_t end = 0;
    while (end < kept.size()) {
        const std::size_t next = end + (platform::IsLeadByte(static_cast<unsigned char>(kept[end])) ? 2 : 1);
        if (next > kTitleLimit) break;
        end = next;
    }
    return kept.substr(0, end);
}

}  // namespace

namespace klib_scenario {

bool IsDebugBlock(const std::string& received) {
    // Cut at the first NUL, so an end marker behind a NUL does not count.
    const std::string text = received.substr(0, std::strlen(received.c_str()));
    const std::size_t begin = std::strlen(kDebugBegin);
    // The search starts behind the begin marker. What follows the marker is not looked at here;
    // ReadDebugBlock is the stricter one and wants CR LF there.
    return StartsWith(text, 0, kDebugBegin) && text.find(kDebugEnd, begin) != std::string::npos;
}

// A block is the begin marker line, then a command. The fresh block is kBadData, which is what a
// text without the marker line returns; any later failure gets a kind of its own, since RunBlock
// ends the link on the first but keeps waiting after the others.
DebugBlock ReadDebugBlock(const std::string& data) {
    DebugBlock block;
    const std::string header = std::string(kDebugBegin) + "\r\n";
    if (!StartsWith(data, 0, header.c_str())) return block;
    const std::size_t at = header.size();
    if (StartsWith(data, at, kExecThis)) {
        const std::size_t begin = at + std::strlen(kExecThis);
        if (!StartsWith(data, begin, kBeginLine)) {
            block.kind = DebugBlock::kNoBegin;
            return block;
        }
        block.kind = CollectBody(data, begin + std::strlen(kBeginLine), block.body) ? DebugBlock::kExecThis
                                                                                     : DebugBlock::kNoEnd;
        // CollectBody may have gathered rows before the text ran out; a block without its end
        // carries none of them.
        if (block.kind == DebugBlock::kNoEnd) block.body.clear();
        return block;
    }
    if (StartsWith(data, at, kExecFrom)) return ReadExecFrom(data, at + std::strlen(kExecFrom));
    block.kind = DebugBlock::kBadCommand;
    return block;
}

}  // namespace klib_scenario

// While a block runs, the posted "quit" is what ends it, and the stop flag it leaves is cleared by
// the next Wait. While the link waits, the flag ends the link itself. The same button therefore
// leads first from the run to the waiting screen, then out of it.
void KLibScenario::DebugJob::Exec() {
    // Each of the two is tested and acted on by itself.
    if (Released(kBackspace)) {
        m_player->PostRequest("quit", nullptr);
        stop = true;
    }
    if (Released(kMiddleButton)) {
        m_player->PostRequest("quit", nullptr);
        stop = true;
    }
}

// Takes a block from the window's messages and leaves it in m_debugData, where Wait finds it.
// Other messages and texts that are no block change nothing, and the answer is 0 in every case.
std::intptr_t KLibScenario::OnCopyData(void*, UINT message, std::uintptr_t, std::intptr_t lParam,
                                       KLibWindowCallbackInfo&) {
    if (message != platform::WM_COPYDATA || lParam == 0) return 0;
    const auto* record = reinterpret_cast<const platform::COPYDATASTRUCT*>(lParam);
    if (!record->lpData || record->cbData == 0) return 0;
    // Copied before anything looks at it: the sender's bytes live only
    // while the message is dispatched.
    std::string text(static_cast<const char*>(record->lpData), record->cbData);
    if (!klib_scenario::IsDebugBlock(text)) return 0;
    // Cut at the NUL just as IsDebugBlock judged it, so nothing behind it reaches the parser. A
    // block not yet taken by Run is replaced by the newer one.
    m_debugData = text.substr(0, std::strlen(text.c_str()));
    // Ends a block that is still running, so the new one gets its turn. If the link was only
    // waiting, Run clears this request before the block starts.
    PostRequest("quit", nullptr);
    return 0;
}

// Everything the link set up, taken down on every way out: the job, the
// hook, the channel and the title.
class KLibScenario::DebugLinkRun {
public:
    DebugLinkRun(KLibScenario& player, IKScDirector* director) : m_player(player), m_director(director) {}
    ~DebugLinkRun() { TakeDown(); }
    DebugLinkRun(const DebugLinkRun&) = delete;
    DebugLinkRun& operator=(const DebugLinkRun&) = delete;

    // Alternates between waiting for a block and running it until one of the two says to end, then
    // takes the link down and starts the player's own scenario afresh.
    void Run() {
        SetUp();
        for (;;) {
            if (!Wait()) break;
            m_player.m_pageState.Reset();
            // The "quit" posted when the block arrived is still pending; left there, it would be
            // waiting for the very run it was meant to make way for.
            m_player.ClearPendingRequest();
            // Taken out before the run, so that a block arriving meanwhile fills m_debugData again
            // and the next Wait returns at once.
            const std::string data = std::move(m_player.m_debugData);
            // A moved-from string has no guaranteed content, and Wait takes anything not empty for
            // a new block.
            m_player.m_debugData.clear();
            if (!RunBlock(data)) break;
            if (IKMusicMng* music = KLibIfSingleton<IKMusicMng>::Get(IID_IKMusicMng)) music->Stop(0);
            RunFrame();
        }
        m_job->Detach();
        RunFrame();
        // Done before the restart, so the new game begins with the old title and without the hook.
        // The destructor repeats it harmlessly and covers the ways out by exception.
        TakeDown();
        m_player.InitProject();
        m_player.OpenScenarioFiles(false);
        m_player.StartNewGame(nullptr);
    }

private:
    void SetUp() {
        m_window = KLibIfSingleton<IKWindow>::Get(IID_IKWindow);
        if (m_window) {
            char title[kTitleLimit + 2] = {};
            // If the title cannot be read, m_title stays empty, and that is what TakeDown puts
            // back.
            if (SUCCEEDED(m_window->GetText(title, sizeof title))) m_title = KeptTitle(title);
            m_window->SetText(klib_scenario::kDebugLinkTitle);
            m_hook = MakeCallback(&m_player, &KLibScenario::OnCopyData);
            m_window->AddHook(m_hook.Get());
            if (m_window->GetHandle()) Listen();
        }
        m_job = ref_ptr<DebugJob>::New(&m_player);
        if (KLibRootJob* root = KLibIfSingleton<KLibRootJob>::Get(IID_KLibRootJob)) root->AddChild(m_job.Get(), 0);
        RunFrame();
    }

    // A channel that cannot be opened is only reported to the debug output; the link goes on with
    // the window hook in place.
    void Listen() {
        using Result = platform::CopyDataListener::Result;
        const Result result =
            m_listener.Listen(klib_scenario::kDebugLinkTitle, static_cast<platform::HWND>(m_window->GetHandle()));
        if (result == Result::NameTaken)
            platform::WriteDebugOutput("debug link: another program listens as KLibScenarioTest; no channel\n");
        else if (result == Result::Failed)
            platform::WriteDebugOutput("debug link: the channel could not be opened\n");
    }

    void TakeDown() {
        m_listener.Close();
        if (m_job) m_job->Detach();
        // The hook doubles as the mark that the title was changed. It is reset below, so a second
        // call does not touch the title again.
        if (m_window && m_hook) {
            m_window->RemoveHook(m_hook.Get());
            m_window->SetText(m_title.c_str());
        }
        m_hook.Reset();
    }

    // False when the link is to end.
    bool Wait() {
        // Clears the flag left by a button that ended the previous run; otherwise the link would
        // end here instead of waiting.
        m_job->stop = false;
        bool paused = false;
        {
            // The inner scope destroys the waiting text before the RunFrame below it, so a frame
            // passes without the text before the block runs.
            klib_scenario::StatusDisplay status(kStatusKey, 640, 480, true);
            status.Append(kWaitText);
            while (!m_job->stop && m_player.m_debugData.empty()) {
                RunFrame();
                if (Released(kPause)) {
                    paused = true;
                    break;
                }
            }
        }
        RunFrame();
        // Pause and the stop flag win over a block that arrived in the same frame.
        return !paused && !m_job->stop;
    }

    // False when the link is to end.
    bool RunBlock(const std::string& data) {
        const DebugBlock block = klib_scenario::ReadDebugBlock(data);
        switch (block.kind) {
            case DebugBlock::kBadData: g_errorReporter.Show("異常データ"); return false;
            case DebugBlock::kNoBegin: g_errorReporter.Show("コマンドエラー(0)"); return true;
            case DebugBlock::kNoEnd: g_errorReporter.Show("コマンドエラー(1)"); return true;
            case DebugBlock::kBadCommand: g_errorReporter.Show("異常コマンド"); return true;
            case DebugBlock::kExecThis: RunRows(block.body); return true;
            case DebugBlock::kExecFrom: return RunFrom(block.file, block.line);
        }
        return true;
    }

    void BringToFront() {
        m_foreground = platform::GetForegroundWindow();
        if (m_window) platform::SetForegroundWindow(static_cast<platform::HWND>(m_window->GetHandle()));
    }
    // Giving the foreground to another program is not possible here; our
    // own window that was in front is raised again.
    void GiveForegroundBack() {
        if (m_foreground) platform::SetForegroundWindow(m_foreground);
    }

    // Copies the "namemod" branch of the system root into the local node. Both callers do this
    // after StartNewGame and before any row runs; if either side is absent, nothing is copied.
    void CopyNames() {
        IKCDBNode* system = m_player.GetSystemRoot();
        IKCDBNode* names = system ? system->FindNode("namemod") : nullptr;
        IKCDBNode* local = m_player.GetLocalNode();
        if (!names || !local) return;
        if (IKCDBNode* target = local->GetOrCreateNode("namemod")) target->Copy(names);
    }

    void RunRows(const std::string& body) {
        BringToFront();
        ref_ptr<KLibMemStream> rows = ref_ptr<KLibMemStream>::New();
        rows->Write(body.data(), static_cast<std::uint32_t>(body.size()));
        // Writing leaves the position behind the last byte, and the table is to be read from the
        // first.
        rows->Seek(0);
        m_player.InitProject();
        m_player.ClearScriptTables();
        m_player.OpenScenarioFiles(true);
        m_player.AppendFile(rows.Get(), "tmp");
        m_player.StartNewGame(nullptr);
        // The table name is the one given to AppendFile. If no "@" or "&" label stands at row 1,
        // SeekFileRow falls back on the nearest label above, else on the table's first label in
        // key order.
        m_player.SeekFileRow("tmp", 1);
        CopyNames();
        m_player.Run(m_director);
        m_player.RemoveFile("tmp");
        GiveForegroundBack();
    }

    bool RunFrom(const std::string& file, std::int32_t line) {
        BringToFront();
        m_player.InitProject();
        m_player.OpenScenarioFiles(false);
        m_player.StartNewGame(nullptr);
        CopyNames();
        m_player.SeekFileRow(file.c_str(), line - 1);
        // No frame means there is nothing to run, and the link ends.
        if (m_player.m_stack.empty()) return false;
        WriteScene(m_player.SceneAbove());

        RunFrame();
        // Declared before the director is attached, so that every way out from here detaches it
        // and drops the player's reference.
        struct DetachOnExit {
            KLibScenario& player;
            IKScDirector* director;
            ~DetachOnExit() {
                if (director) director->Detach();
                player.m_director.Reset();
            }
        } detach{m_player, m_director};
        m_player.m_director.Reset();
        if (m_director) {
            m_player.m_director.ResetCom(m_director);
            m_director->Attach(&m_player);
        }
        RunFrame();
        if (m_director) m_director->PresentPage();
        RunFrame();
        {
            const std::int32_t count = m_player.m_execCount;
            // CheckContinualEffects judges only entries carrying the current count, so during this
            // run the entries of the resting count are left alone.
            m_player.m_execCount = count + 1;
            struct CountBack {
                std::int32_t& count;
                std::int32_t resting;
                // Writes back the remembered value instead of subtracting one, so the count is
                // right whatever the run did to it, and also after an exception.
                ~CountBack() { count = resting; }
            } countBack{m_player.m_execCount, count};
            m_player.RunSequence();
        }
        RunFrame();
        GiveForegroundBack();
        return true;
    }

    void WriteScene(const DebugScene& scene) {
        IKCDBNode* page = m_player.GetPageNode();
        if (!page) return;
        if (!scene.background.empty()) {
            // A text that does not start with a number becomes 0. An empty background or music
            // leaves the page's own values as they are.
            page->SetLong("plane/bg/no", std::atoi(scene.background.c_str()));
            page->SetLong("plane/bg/plane_info/alpha", 255);
        }
        if (!scene.music.empty()) {
            page->SetLong("music/no", std::atoi(scene.music.c_str()));
            page->SetLong("music/volume", std::atoi(scene.volume.c_str()));
        }
        for (const auto& [name, cloth] : scene.cloths) page->SetString(("cloth_info/" + name).c_str(), cloth.c_str());
    }

    KLibScenario& m_player;
    IKScDirector* m_director;
    IKWindow* m_window = nullptr;
    std::string m_title;
    ref_ptr<IKWindowHook> m_hook;
    ref_ptr<DebugJob> m_job;
    platform::CopyDataListener m_listener;
    platform::HWND m_foreground = nullptr;
};

// Walks up from the current row, itself included, to the enclosing "@" or "&" label. The nearest
// row wins for each value, so whatever is found first is not overwritten further up.
klib_scenario::DebugScene KLibScenario::SceneAbove() {
    DebugScene scene;
    const ScExecPtr* frame = CurrentFrame();
    if (!frame || !frame->file) return scene;
    const ScriptFile& file = *frame->file;
    bool musicFound = false;
    for (std::int32_t row = frame->row; row >= 1; --row) {
        const std::string seq = file.CellText(klib_scenario::kColumnSeq, row);
        if (!seq.empty()) {
            if (seq[0] == '@' || seq[0] == '&') break;
            // A row with any other text in this column, a local label for instance, adds nothing
            // but does not stop the walk.
            continue;
        }
        const std::string music = ReplaceDefines(file.CellText(klib_scenario::kColumnMusic, row).c_str());
        // A flag is needed because a cell such as ",5" counts as found although its first field is
        // empty.
        if (!musicFound && !music.empty()) {
            const std::vector<std::string> fields = SplitAtCommas(music.c_str());
            scene.music = fields.empty() ? std::string() : fields[0];
            // "12,-3" gives music "12" and volume "-3"; "12" alone gives volume "0".
            scene.volume = fields.size() > 1 ? fields[1] : "0";
            musicFound = true;
        }
        const std::string background = ReplaceDefines(file.CellText(klib_scenario::kColumnBg, row).c_str());
        if (scene.background.empty()) scene.background = background;
        for (std::int32_t slot = 0; slot < klib_scenario::kStandSlotCount; ++slot) {
            const auto column = static_cast<klib_scenario::ScriptColumn>(klib_scenario::kColumnStandName0 + slot);
            if (file.columns[column] == klib_scenario::kNoColumn) break;
            const std::string cell = file.CellText(column, row);
            const std::size_t comma = cell.find(',');
            if (comma == std::string::npos) continue;
            // Only the first comma splits: "a,b,c" stores "b,c" under "a". An existing name is
            // kept by emplace, so the lower row wins, and within a row the earlier slot.
            scene.cloths.emplace(cell.substr(0, comma), cell.substr(comma + 1));
        }
    }
    return scene;
}

HRESULT KLibScenario::DebugLink(IKScDirector* director) {
    // Returns only when the link has ended; the temporary's destructor then runs before the S_OK.
    DebugLinkRun(*this, director).Run();
    return S_OK;
}
