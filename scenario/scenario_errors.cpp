// Script errors and state dumps.
#include <cstdarg>

#include "data/file_stream.h"
#include "kernel/error_reporter.h"
#include "kernel/string_util.h"
#include "scenario/scenario.h"

namespace {

void WriteText(IKStream* stream, const std::string& text) {
    stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

// A text value of the node, or the empty text; nothing is created.
std::string TextOf(IKCDBNode* node, const char* path) {
    // The type is checked before the cast because the node may hold a value of another kind under
    // the same path.
    if (!node) return std::string();
    IKCDBData* value = node->GetData(path);
    if (!value || value->GetType() != CDB_TYPE_STRING) return std::string();
    return static_cast<IKCDBDataString*>(value)->Get();
}

// A null node writes nothing, not even the header, so a missing section leaves no empty heading in
// the dump.
void DumpNode(IKStream* stream, const char* header, IKCDBNode* node) {
    if (!node) return;
    WriteText(stream, header);
    node->DebugDump(stream, 0);
}

constexpr std::size_t kDumpedHistoryLines = 10;

}  // namespace

// Gives the place of the running frame, ending in a blank so a message can follow directly. Row 12
// with line number 340 in a.csv gives "file[a.csv(12):340] "; a frame without a file uses the
// "mem" form, and no frame gives the empty text.
std::string KLibScenario::ScriptPositionPrefix() {
    const ScExecPtr* frame = CurrentFrame();
    if (!frame) return std::string();
    if (frame->file) return FormatString("file[%s(%d):%d] ", frame->file->name.c_str(), frame->row, frame->lineNo);
    return FormatString("mem[(%d):%d] ", frame->row, frame->lineNo);
}

// The log receives the message whether or not errors are shown; m_showScriptErrors governs only
// the box.
void KLibScenario::ReportScriptError(const char* message) {
    const std::string text = ScriptPositionPrefix() + (message ? message : "");
    if (m_scriptLog) WriteText(m_scriptLog.Get(), text + "\r\n");
    // The text goes in as an argument, never as the format, so a percent sign in a message or file
    // name is printed as it is.
    if (m_showScriptErrors) g_errorReporter.Show("%s", text.c_str());
}

void KLibScenario::SetScriptLog(IKStream* stream, bool showErrors) {
    if (stream)
        m_scriptLog.ResetCom(stream);
    else
        m_scriptLog.Reset();
    m_showScriptErrors = showErrors;
}

// Formats first and then reports, so the message gains the script position and reaches the log.
void KLibScenario::ErrorF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    ReportScriptError(text.c_str());
}

// Unlike ErrorF, this shows the box regardless of m_showScriptErrors, adds no script position and
// writes nothing to the log. AppendFile uses it for faults in a table being loaded.
void KLibScenario::ErrorBoxF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    g_errorReporter.Show("%s", text.c_str());
}

// Opening with "wb" empties an existing file, so each dump replaces the one before.
HRESULT KLibScenario::DumpStateToFile(const char* path, std::uint32_t flags) {
    ref_ptr<KLibFileStream> stream = ref_ptr<KLibFileStream>::New();
    if (!stream->Open(path, "wb")) return E_FAIL;
    return DumpState(stream.Get(), flags);
}

// Each flag adds its own section, and the order of the sections is fixed by the code, not by the
// caller.
HRESULT KLibScenario::DumpState(IKStream* stream, std::uint32_t flags) {
    if (!stream) return E_FAIL;
    if (flags & kScDumpSequence) {
        WriteText(stream, "\n[シーケンス情報]\n");
        // The title comes from the local data, not from a frame, so it is read once and repeated
        // on every line.
        const std::string title = TextOf(m_local.Get(), "game/chapter/title");
        for (std::size_t i = 0; i < m_stack.size(); ++i) {
            const ScExecPtr& frame = m_stack[i];
            // The last element is the top of the stack. Two frames print as "[  00]" and then
            // "[★01]".
            const bool top = i + 1 == m_stack.size();
            const int index = static_cast<int>(i);
            WriteText(stream, top ? FormatString("[★%02d] ラベル:", index) : FormatString("[  %02d] ラベル:", index));
            WriteText(stream, frame.pos.labelKey);
            WriteText(stream, FormatString(" 行番号:%d", frame.lineNo));
            WriteText(stream, " （章タイトル:\"" + title + "\"） \n");
        }
    }
    if (flags & kScDumpPage) DumpNode(stream, "\n[現在のページ情報]\n", m_pageState.page.Get());
    if (flags & kScDumpPrevPage) DumpNode(stream, "\n[一つ前のページ情報]\n", m_pageState.previousPage.Get());
    if (flags & kScDumpHistory) {
        WriteText(stream, "\n[ヒストリー要約]\n");
        // From the front of the history, where the newest page is.
        for (std::size_t i = 0; i < m_history.size() && i < kDumpedHistoryLines; ++i) {
            IKCDBNode* entry = m_history[i].Get();
            WriteText(stream, FormatString("[%02d]", static_cast<int>(i)) + TextOf(entry, "text/name") + "　" +
                                  TextOf(entry, "text/text") + "\n");
        }
    }
    if (flags & kScDumpLocal) DumpNode(stream, "\n[ローカルCDB]\n", m_local.Get());
    if (flags & kScDumpGlobal) DumpNode(stream, "\n[グローバルCDB]\n", m_globalData.Get());
    if (flags & kScDumpProject) DumpNode(stream, "\n[テーブルCDB]\n", m_project.Get());
    if (flags & kScDumpSystem) DumpNode(stream, "\n[システムCDB]\n", m_systemRoot.Get());
    return S_OK;
}
