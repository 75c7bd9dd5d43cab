// The sequence loop and its three callers: the game run, a macro call and a
// memory replay; with the reset of a new game, the continual-effect tick and
// the save identifier.
#include "kernel/app_exception.h"
#include "kernel/string_util.h"
#include "platform/system/clock.h"
#include "platform/files/file_time.h"
#include "scenario/run_frame.h"
#include "scenario/scenario.h"

using klib_scenario::RunFrame;

namespace {

constexpr std::int32_t kSequenceRowComment = 0;
constexpr std::int32_t kSequenceRowLabel = 1;
constexpr std::int32_t kSequenceRowCommand = 2;
constexpr std::int32_t kSequenceMarksEnded = 2;
// Rows run this long without a page (a script looping on its commands) run
// one frame, so the window stays alive and a quit ends the loop. Measured on
// the performance counter: tests drive the millisecond tick by hand.
constexpr std::int64_t kPagelessRowsFrameNs = 100'000'000;

const char kMemoryFlag[] = "%memory%";

// Every value under "define" whose name begins with "arg" becomes "".
void ClearMacroArguments(IKCDBNode* defines) {
    if (!defines) return;
    defines->ForEachData([defines](IKCDBData* value) {
        const std::string name = value->GetName();
        if (name.compare(0, 3, "arg") == 0) defines->SetString(name, "");
    });
}

// Counts a macro call's level while it runs, whichever way it ends.
class MacroNestingCount {
public:
    explicit MacroNestingCount(std::int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~MacroNestingCount() { --m_depth; }
    MacroNestingCount(const MacroNestingCount&) = delete;
    MacroNestingCount& operator=(const MacroNestingCount&) = delete;

private:
    std::int32_t& m_depth;
};

}  // namespace

// What a macro call or a memory replay borrows from the player: the stack
// (set aside and emptied), the execution count, the capture flag and the
// director member. All of it comes back on every way out, and a director the
// nested loop attached is detached first, so an exception passing through
// (the quit) finds the outer run as it was.
class KLibScenario::NestedRunScope {
public:
    explicit NestedRunScope(KLibScenario& player)
        : m_player(player),
          m_director(player.m_director),
          m_execCount(player.m_execCount),
          m_captureEnabled(player.m_captureEnabled) {
        m_outerStack.swap(player.m_stack);
    }
    ~NestedRunScope() {
        DetachDirector();
        if (m_memorySet) m_player.SetFlag(kMemoryFlag, 0);
        m_player.m_stack.swap(m_outerStack);
        m_player.m_execCount = m_execCount;
        m_player.m_captureEnabled = m_captureEnabled;
        m_player.m_director = m_director;
    }
    NestedRunScope(const NestedRunScope&) = delete;
    NestedRunScope& operator=(const NestedRunScope&) = delete;

    // The director of the nested loop is attached only when none was attached
    // on entry; either way one frame follows.
    void AttachDirector(bool noDirectorOnEntry) {
        if (!noDirectorOnEntry) return;
        if (m_player.m_director) {
            m_attached = m_player.m_director;
            m_attached->Attach(&m_player);
        }
        RunFrame();
    }
    void DetachDirector(bool noDirectorOnEntry) {
        if (!noDirectorOnEntry) return;
        RunFrame();
        DetachDirector();
    }
    void SetMemory(std::int32_t value) {
        m_player.SetFlag(kMemoryFlag, value);
        m_memorySet = value != 0;
    }

private:
    void DetachDirector() {
        if (!m_attached) return;
        ref_ptr<IKScDirector> attached = std::move(m_attached);
        m_attached.Reset();
        attached->Detach();
    }

    KLibScenario& m_player;
    ref_ptr<IKScDirector> m_director;
    std::deque<ScExecPtr> m_outerStack;
    std::int32_t m_execCount;
    bool m_captureEnabled;
    ref_ptr<IKScDirector> m_attached;
    bool m_memorySet = false;
};

HRESULT KLibScenario::RunSequence() {
    if (m_execCount == 1) {
        ResetPlayStates();
        m_sceneNotShown = true;
    }
    bool running = true;
    std::int64_t lastFrame = platform::PerformanceCounter();
    while (running && !m_stack.empty()) {
        if (platform::PerformanceCounter() - lastFrame >= kPagelessRowsFrameNs) {
            RunFrame();
            lastFrame = platform::PerformanceCounter();
        }
        switch (ReadRowSequence()) {
            case kSequenceRowComment:
                running = ReadRowMarks() != kSequenceMarksEnded;
                break;
            case kSequenceRowLabel:
                ReadRowLabel();
                running = ReadRowMarks() != kSequenceMarksEnded;
                break;
            case kSequenceRowCommand:
                running = RunCommandRow();
                break;
            default:
                running = RunPageRow();
                lastFrame = platform::PerformanceCounter();
                break;
        }
    }
    if (m_execCount == 1 && m_systemRoot) {
        m_systemRoot->SetLong("avg/auto_play/state", 0);
        m_systemRoot->SetLong("avg/skip_to_menu/state", 0);
    }
    return S_OK;
}

bool KLibScenario::RunCommandRow() {
    const ScriptFile* file = CurrentFrame()->file.Get();
    const std::int32_t row = CurrentFrame()->row;
    if (ExecSequenceCommand(false) == kScResultQuit) {
        ExitWithStoredCode();
        return false;
    }
    if (m_stack.empty()) return false;
    TickContinualEffects();
    // A command that moved the position (a jump, a call, a return) has put the
    // frame on the row to run next.
    const ScExecPtr* frame = CurrentFrame();
    if (frame->file.Get() != file || frame->row != row) return true;
    return ReadRowMarks() != kSequenceMarksEnded;
}

bool KLibScenario::RunPageRow() {
    const bool read = MarkLineRead();
    {
        const ScExecPtr* frame = CurrentFrame();
        // A row continued with "↓" is no capture point.
        if (frame->file->CellText(klib_scenario::kColumnLine, frame->row) != "↓") UpdateSnapshot("");
    }
    ReadRowPage();
    IKCDBNode* page = m_pageState.page.Get();
    if (m_sceneNotShown) {
        // The first page of a run has no page before it.
        m_pageState.previousPage = klib_scenario::NewSettingsNode();
        m_sceneNotShown = false;
    }
    if (read && page) page->SetLong("page_setting/page_skip/readflag", 1);

    // Without a director every page counts as presented.
    const KLIB_SC_SEQ_RESULT presented = m_director ? m_director->PresentPage() : 1;
    if (presented == kScResultQuit) {
        ExitWithStoredCode();
        return false;
    }
    TickContinualEffects();
    const bool running = ReadRowMarks() != kSequenceMarksEnded;
    // Every page with text is a new save point, the last one of a run too.
    page = m_pageState.page.Get();
    if (page) {
        IKCDBData* text = page->GetData("text/text");
        if (text && text->GetType() == CDB_TYPE_STRING && *static_cast<IKCDBDataString*>(text)->Get()) NewSaveUid();
    }
    return running;
}

void KLibScenario::ExitWithStoredCode() {
    const std::string code = m_systemRoot ? m_systemRoot->GetString("exit/code") : "";
    Exit(code.c_str(), false);
}

HRESULT KLibScenario::ReadRowPage() {
    m_pageState.PrepareNextPage();
    BuildPage(m_pageState.page.Get(), m_pageState.page.Get());
    return S_OK;
}

HRESULT KLibScenario::ResetPlayStates() {
    if (!m_systemRoot) return S_OK;
    for (const char* path : {"avg/auto_play/state", "avg/skip_to_menu/state", "avg/viewpoint/frametype"})
        m_systemRoot->SetLong(path, 0);
    return S_OK;
}

void KLibScenario::TickContinualEffects() {
    IKCDBNode* page = m_pageState.page.Get();
    if (!page) return;
    IKCDBNode* effects = page->GetOrCreateNode("effect/continual");
    if (!effects) return;
    effects->ForEachNode([](IKCDBNode* effect) {
        const auto age = static_cast<std::uint32_t>(effect->GetLong("sys/lifetime"));
        effect->SetLong("sys/lifetime", static_cast<std::int32_t>(age + 1u));
    });
}

void KLibScenario::NewSaveUid() {
    if (!m_local) return;
    const std::uint64_t now = platform::UtcFileTime();
    m_local->SetString("game/save/uid", FormatString("%08X%08X", static_cast<unsigned>(now & 0xFFFFFFFFu),
                                                     static_cast<unsigned>(now >> 32)));
}

// The execution count of a run: raised around the loop, and put back to its
// resting value whichever way the run ends. On an exception it stays raised
// until Run's handler has written the abort save, which writes only while a
// loop is running; a count left raised would keep every later run from its
// named requests and its reset of the play states.
class KLibScenario::RunCountScope {
public:
    explicit RunCountScope(std::int32_t& count) : m_count(count), m_resting(count) {}
    ~RunCountScope() { m_count = m_resting; }
    RunCountScope(const RunCountScope&) = delete;
    RunCountScope& operator=(const RunCountScope&) = delete;

private:
    std::int32_t& m_count;
    std::int32_t m_resting;
};

HRESULT KLibScenario::Run(IKScDirector* director) {
    SetFlag(kMemoryFlag, 0);
    m_abortSaveIsCurrent = false;
    SaveGlobalData();
    const RunCountScope countScope(m_execCount);
    try {
        RunFrame();
        if (director) {
            m_director.ResetCom(director);
            m_director->Attach(this);
        } else {
            m_director.Reset();
        }
        RunFrame();
        ++m_execCount;
        RunSequence();
        --m_execCount;
        RunFrame();
        if (m_director) m_director->Detach();
        m_director.Reset();
    } catch (const KLibAppQuitException&) {
        LeaveRunOnException(true);
        throw;
    } catch (...) {
        LeaveRunOnException(false);
        throw;
    }
    SaveGlobalData();
    return S_OK;
}

void KLibScenario::LeaveRunOnException(bool quit) {
    SaveGlobalData();
    // The count is still raised here when the exception came from inside the
    // loop, so the abort save writes exactly then. Any other exception may
    // have left broken state, which must not replace the last good abort save.
    if (quit) SaveAbort();
    if (ref_ptr<IKScDirector> director = std::move(m_director)) director->Detach();
    m_director.Reset();
    SaveGlobalData();
}

HRESULT KLibScenario::StartNewGame(const char* label) {
    // A new game starts with no loop running.
    m_execCount = 0;
    m_pageState.Reset();
    m_local = klib_scenario::NewSettingsNode();
    ResetLocalVariables();
    m_stack.clear();
    m_snapshot = Snapshot();
    m_playTimeStart = platform::TickMilliseconds();
    m_earlierPlayTime = 0;
    std::int32_t historyLimit = 0;
    if (IKCDBNode* config = GetConfigNode()) historyLimit = config->GetLong("control/history_num");
    SetHistoryLimit(historyLimit, historyLimit);
    SetFlag(kMemoryFlag, 0);
    if (!label) return S_OK;

    // A bad start label fails quietly: the check's report is not shown.
    const bool showErrors = m_showScriptErrors;
    m_showScriptErrors = false;
    const HRESULT checked = Go(label, true);
    m_stack.clear();
    m_showScriptErrors = showErrors;
    if (FAILED(checked)) return E_FAIL;
    return Go(label);
}

HRESULT KLibScenario::CallMacro(IKScDirector* director, const char* label, const std::vector<std::string>& args) {
    if (m_macroDepth >= kMostNestedMacros) {
        ErrorF("macro:マクロの呼び出しが深すぎます(%s)", label ? label : "");
        return S_OK;
    }
    const MacroNestingCount nesting(m_macroDepth);
    const bool noDirector = !m_director;
    NestedRunScope scope(*this);
    if (director) m_director.ResetCom(director);
    ++m_execCount;
    if (FAILED(EnterLabelEx(label, false))) return S_OK;

    ClearMacroArguments(m_local ? m_local->GetOrCreateNode("define") : nullptr);
    if (m_local) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string value = args[i];
            for (char& c : value)
                if (c == '\'') c = '"';
            m_local->SetString(FormatString("define/arg%d", static_cast<int>(i + 1)), value);
        }
    }
    // Pages inside a macro are no save points.
    m_captureEnabled = false;
    scope.AttachDirector(noDirector);
    RunSequence();
    scope.DetachDirector(noDirector);
    ClearMacroArguments(m_local ? m_local->FindNode("define") : nullptr);
    return S_OK;
}

HRESULT KLibScenario::RunMemory(IKScDirector* director, const char* label, bool mode) {
    const bool noDirector = !m_director;
    NestedRunScope scope(*this);
    if (director) m_director.ResetCom(director);
    if (FAILED(EnterLabelEx(label, false))) return S_OK;

    m_captureEnabled = true;
    scope.SetMemory(mode ? 1 : 2);
    scope.AttachDirector(noDirector);
    ++m_execCount;
    RunSequence();
    --m_execCount;
    scope.DetachDirector(noDirector);
    scope.SetMemory(0);
    return S_OK;
}
