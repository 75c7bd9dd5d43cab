// The script check: every row of every loaded script run in check mode, the
// files the data tables name looked for, and the table entries no page uses,
// all written to "debug.txt" in the working folder, which is then opened with
// the desktop's program for it.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/atomic_file_stream.h"
#include "data/mem_stream.h"
#include "data/stream_mng.h"
#include "device/input.h"
#include "image/bg_mng.h"
#include "kernel/error_reporter.h"
#include "kernel/if_singleton.h"
#include "kernel/service_ids.h"
#include "kernel/string_util.h"
#include "kernel/time_counter.h"
#include "platform/files/folders.h"
#include "scenario/authoring_scope.h"
#include "scenario/run_frame.h"
#include "scenario/sc_actions.h"
#include "scenario/scenario.h"
#include "scenario/status_display.h"

using klib_scenario::RunFrame;
using klib_scenario::ScriptColumn;

namespace {

constexpr char kReportPath[] = "debug.txt";
constexpr std::int32_t kStatusKey = 100000;
// Both levels are minimums for the configured number: 0 runs the script check alone, 1 to 9 add
// the search for unused entries, and 10 or more also look for the files.
constexpr std::int32_t kFilesLevel = 10;
constexpr std::int32_t kUnusedLevel = 1;
constexpr std::uint32_t kReportRetryMs = 1000;
constexpr std::int32_t kRowsPerFrame = 1000;
constexpr std::int32_t kUsageRowsPerFrame = 200;
constexpr char kOk[] = "・・・・OK!";
constexpr char kErrorCount[] = "・・・・エラー件数 %d/%d";

IKInput* Input() { return KLibIfSingleton<IKInput>::Get(IID_IKInput); }

// Reacts to the release of the action and not to its press, and gives false while there is no
// input service.
bool CancelReleased() {
    IKInput* input = Input();
    return input && (input->GetAction(KLIB_SC_ACTION_CANCEL) & kActionReleased) != 0;
}

// The cell with spaces, tabs, CR, LF and form feeds cut off both ends.
std::string Trimmed(const std::string& text) {
    constexpr char kBlanks[] = " \t\r\n\f";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    // Both positions are inclusive, hence the + 1: in " #a " they are 1 and 2, which gives the
    // length 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string StringAt(IKCDBNode* node, const char* path) {
    const char* text = node->GetString(path);
    return text ? text : "";
}

// The children of a project table in the tree's order.
std::vector<IKCDBNode*> Entries(IKCDBNode* project, const char* table) {
    // Collects the pointers first, so that callers can run frames and do slow work per entry
    // without being inside the walk of the tree. A missing project or table gives an empty list.
    std::vector<IKCDBNode*> entries;
    if (IKCDBNode* node = project ? project->FindNode(table) : nullptr)
        node->ForEachNode([&entries](IKCDBNode* entry) { entries.push_back(entry); });
    return entries;
}

// A picture the game would load: through the picture manager when there is
// one, as the game loads it (other extensions included), else as a file.
bool PictureLoads(const std::string& path) {
    // Only the result code matters; the picture's reference is dropped on return.
    if (IKBgMng* pictures = KLibIfSingleton<IKBgMng>::Get(IID_IKBgMng)) {
        ref_ptr<IKBg> picture;
        return SUCCEEDED(pictures->Load(path.c_str(), reinterpret_cast<IKBg**>(picture.GetOutAddress()), 5));
    }
    return OpenStreamByPath(path.c_str()).IsValid();
}

bool StreamOpens(const std::string& path) { return OpenStreamByPath(path.c_str()).IsValid(); }

// A usage record of the unused-file section.
struct Usage {
    std::string name;
    bool used = false;
};

// Compares the exact text with the node names, so a cell "012" does not mark the entry "12". A
// name without a record is ignored.
void MarkUsed(std::vector<Usage>& records, const std::string& name) {
    if (name.empty()) return;
    const auto found =
        std::find_if(records.begin(), records.end(), [&name](const Usage& record) { return record.name == name; });
    if (found != records.end()) found->used = true;
}

}  // namespace

// One run of the check. It works on the player's own stack, page state and script log, moving the
// current frame from row to row, and shows its progress on the status display while the findings
// go to the report. It is nested in the player because it needs the private members.
class KLibScenario::ScriptChecker {
public:
    ScriptChecker(KLibScenario& player, IKScDirector* director)
        : m_player(player), m_director(director), m_status(kStatusKey, 640, 480, false) {}

    void Run() {
        IKCDBNode* system = m_player.m_systemRoot.Get();
        // Without a system tree the level is 0, which leaves only the script check.
        const std::int32_t level = system ? system->GetLong("check_avg/behavior/check_fileexist") : 0;
        if (system) system->GetLong("check_avg/behavior/check_text");
        // Comes before anything is changed in the player, so a user who gives up here leaves its
        // stack as it was.
        if (!OpenReport()) return;

        AuthoringScope scope(m_player);
        // An extra entry for the check, so that moving between files does not start from an empty
        // stack.
        m_player.m_stack.emplace_back();
        CheckScripts();
        if (level >= kFilesLevel) CheckFilesExist();
        if (level >= kUnusedLevel) CheckUnusedFiles();
        Finish();
    }

private:
    // False when the user gave up on a report that cannot be made.
    bool OpenReport() {
        bool noticeShown = false;
        while (!m_report->Open(kReportPath)) {
            if (!noticeShown) {
                m_status.Append("エラー出力ファイルがオープンできません。開いている場合は閉じてください。\n");
                noticeShown = true;
            }
            // A new counter for each attempt: the open is tried about once a second, while frames
            // go on running and the cancel action is looked at after each of them. The notice is
            // shown only after the first failure.
            KLibTimeCounter waited;
            while (waited.GetTime() < kReportRetryMs) {
                RunFrame();
                if (CancelReleased()) return false;
            }
        }
        return true;
    }

    void Write(const std::string& text) {
        m_report->Write(text.data(), static_cast<std::uint32_t>(text.size()));
    }
    // The format is argument 2 for the attribute because the hidden this pointer counts as
    // argument 1.
    void WriteF(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        Write(FormatStringV(format, args));
        va_end(args);
    }
    // No errors give the OK text even when nothing was counted; 2 errors in 40 entries show as
    // 2/40.
    void AppendCount(std::int32_t errors, std::int32_t total) {
        if (errors == 0)
            m_status.Append(kOk);
        else
            m_status.AppendF(kErrorCount, errors, total);
        m_status.Append("\n");
    }

    // A fresh script log with the box off, the page reset: what a row
    // reports lands in the log alone.
    ref_ptr<KLibMemStream> BeginRow(ScriptFile& file, std::int32_t row) {
        // Running a row can move the player to another file or leave it without a frame. The file
        // is entered again in that case, so that the row number set below applies to the file
        // being checked.
        ScExecPtr* frame = m_player.CurrentFrame();
        if (!frame || frame->file.Get() != &file) {
            EnterFile(file);
            // Fetched again because entering the file may have changed the stack the old pointer
            // led into.
            frame = m_player.CurrentFrame();
        }
        if (frame) frame->row = row;
        ref_ptr<KLibMemStream> log = ref_ptr<KLibMemStream>::New();
        m_player.SetScriptLog(log.Get(), false);
        m_player.m_pageState.Reset();
        return log;
    }

    void EnterFile(const ScriptFile& file) {
        if (m_player.m_stack.empty()) m_player.m_stack.emplace_back();
        // Each file is entered through a label made from its index, for example "__label_3__" for
        // index 3.
        m_player.EnterLabelEx(FormatString("__label_%d__", file.fileIndex).c_str(), false);
    }

    void CheckScripts() {
        Write("§スクリプトエラーチェック\r\n");
        m_status.Append("スクリプトエラーチェック");
        RunFrame();
        std::int32_t visited = 0;
        std::int32_t erroneous = 0;
        for (auto& [index, file] : m_player.m_files) {
            m_status.Append("\nfile:");
            m_status.Append(file->name.c_str());
            EnterFile(*file);
            // Set anew for each file, so a "#macro_begin" without its end does not switch off the
            // check in the next file.
            bool checking = true;
            for (std::int32_t row = 1; row < file->RowCount(); ++row) {
                // Counts over all files and tests the value before adding, so a frame runs at the
                // first row and then at each 1000th after it.
                if (visited++ % kRowsPerFrame == 0) RunFrame();
                ref_ptr<KLibMemStream> log = BeginRow(*file, row);
                const std::string line = file->CellText(klib_scenario::kColumnLine, row);
                CheckRow(*file, row, checking);
                // The log is new for each row, so its size alone tells whether this row reported
                // something. A row with three messages still counts as one erroneous row.
                if (log->GetSize() == 0) continue;
                ++erroneous;
                WriteF("■[エラー発生:%8d行目(%s)]\r\n", row, line.c_str());
                Write(Contents(*log));
            }
        }
        // Detaches the last row's log but keeps the box off while the count is shown; the box
        // comes back after the next frame.
        m_player.SetScriptLog(nullptr, false);
        AppendCount(erroneous, visited);
        RunFrame();
        m_player.SetScriptLog(nullptr, true);
    }

    void CheckRow(ScriptFile& file, std::int32_t row, bool& checking) {
        // Has to run for every row, as the kind it returns chooses the branch below and the
        // reading itself may log errors.
        const std::int32_t kind = m_player.ReadRowSequence();
        const std::string seq = file.CellText(klib_scenario::kColumnSeq, row);
        if (!seq.empty() && seq[0] == '#') {
            const std::string marker = Trimmed(seq);
            // Commands and pages between the two markers are not run, while labels there are still
            // read. Rows whose sequence cell begins with "#" end here, whether or not they are one
            // of the markers.
            if (marker == "#macro_begin") checking = false;
            if (marker == "#macro_end") checking = true;
            return;
        }
        if (kind == 1) {
            m_player.ReadRowLabel();
            m_player.MarkLineRead();
        } else if (kind == 2 && checking) {
            // The check's director is in place only while this command runs. Without one the
            // command runs with the player's director empty.
            m_player.m_director.Reset();
            if (m_director) m_player.m_director.ResetCom(m_director);
            m_player.ExecSequenceCommand(true);
            m_player.m_director.Reset();
        } else if (kind == 3 && checking) {
            // Fills the page state that BeginRow has reset, so it must come before PageCheck is
            // given the page. It also runs without a director, so that errors in reading the page
            // are still logged.
            m_player.ReadRowPage();
            if (m_director) m_director->PageCheck(&m_player, m_player.m_pageState.page.Get(), nullptr);
        }
    }

    static std::string Contents(KLibMemStream& stream) {
        std::string text(stream.GetSize(), '\0');
        // Writing has left the position at the end, so reading must start over from 0. The text is
        // then cut to the number of bytes really read.
        stream.Seek(0);
        text.resize(stream.Read(text.data(), static_cast<std::uint32_t>(text.size())));
        return text;
    }

    void CheckFilesExist() {
        Write("\r\n\r\n§ファイル存在チェック\r\n");
        m_status.Append("ファイル存在チェック\n");
        RunFrame();
        // The picture manager's own error boxes stay shut: a missing file is
        // a line of the report.
        const bool boxes = g_errorReporter.IsEnabled();
        g_errorReporter.SetEnabled(false);
        // Puts the earlier setting back on every way out of the function, so boxes that were off
        // before stay off.
        struct BoxesBack {
            bool enabled;
            ~BoxesBack() { g_errorReporter.SetEnabled(enabled); }
        } boxesBack{boxes};
        IKCDBNode* project = m_player.m_project.Get();
        CheckTable("　　ＢＧ", Entries(project, "bg"), [this](IKCDBNode* entry) { return CheckBackground(entry); });
        CheckTable("　　ＣＧ", Entries(project, "cg"), [this](IKCDBNode* entry) { return CheckCg(entry); });
        CheckTable("　　ＳＴ", Entries(project, "stand"), [this](IKCDBNode* entry) { return CheckStand(entry); });
        CheckTable("　　音楽", Entries(project, "music"), [this](IKCDBNode* entry) { return CheckMusic(entry); });
    }

    // check: 0 found, 1 missing, -1 not counted.
    template <class Check>
    void CheckTable(const char* label, const std::vector<IKCDBNode*>& entries, Check check) {
        m_status.Append(label);
        RunFrame();
        std::int32_t missing = 0;
        std::int32_t counted = 0;
        for (IKCDBNode* entry : entries) {
            const int result = check(entry);
            if (result < 0) continue;
            ++counted;
            // Relies on the check returning exactly 1 for a missing entry, however many of its
            // files are missing.
            missing += result;
        }
        AppendCount(missing, counted);
        RunFrame();
    }

    // The line holds the kind, the entry's name, the value at valuePath and the entry's "info",
    // which is empty where the table gave none.
    void WriteMissing(const char* kind, IKCDBNode* entry, const char* valuePath) {
        WriteF("[ファイルが存在しない]:%s %s:%s:%s\n", kind, entry->GetName(), StringAt(entry, valuePath).c_str(),
               StringAt(entry, "info").c_str());
    }

    int CheckBackground(IKCDBNode* entry) {
        if (PictureLoads("pic/" + StringAt(entry, "filename"))) return 0;
        WriteMissing("BG", entry, "filename");
        return 1;
    }
    // Both files are tried even when the first is missing, so the report can name both. The entry
    // counts once: two missing files give two lines and a result of 1.
    int CheckCg(IKCDBNode* entry) {
        bool missing = false;
        if (!PictureLoads("pic/" + StringAt(entry, "filename"))) {
            WriteMissing("CG", entry, "filename");
            missing = true;
        }
        if (!PictureLoads("pic/" + StringAt(entry, "thumbnail"))) {
            WriteMissing("Thumbnail", entry, "thumbnail");
            missing = true;
        }
        return missing ? 1 : 0;
    }
    // Asks only whether the file opens, without loading it as a picture.
    int CheckStand(IKCDBNode* entry) {
        if (StreamOpens("pic/" + StringAt(entry, "stx"))) return 0;
        WriteMissing("STAND", entry, "stx");
        return 1;
    }
    int CheckMusic(IKCDBNode* entry) {
        // Entry 0, and one whose name does not start with a number, is left out of both counts.
        if (std::atoi(entry->GetName()) == 0) return -1;
        const std::string path = "music/" + StringAt(entry, "filename");
        // The name is tried as written and then with each extension added: "theme" looks for
        // "music/theme", "music/theme.wav" and "music/theme.ogg", and the first that opens ends
        // the search.
        if (StreamOpens(path) || StreamOpens(path + ".wav") || StreamOpens(path + ".ogg")) return 0;
        WriteMissing("MUSIC", entry, "filename");
        return 1;
    }

    void CheckUnusedFiles() {
        Write("\r\n\r\n§ファイル未使用チェック\r\n");
        m_status.Append("ファイル未使用チェック\n");
        RunFrame();
        RunFrame();
        IKCDBNode* project = m_player.m_project.Get();
        std::vector<Usage> cgs = CollectNames(project, "cg");
        std::vector<Usage> backgrounds = CollectNames(project, "bg");
        std::map<std::string, std::vector<std::int32_t>> faces = CollectFaces(project);
        // The total must be taken now, because marking a face as used removes it from its list.
        std::int32_t facesCollected = 0;
        for (const auto& [stand, list] : faces) facesCollected += static_cast<std::int32_t>(list.size());
        std::vector<Usage> music = CollectNames(project, "music");

        for (auto& [index, file] : m_player.m_files) {
            EnterFile(*file);
            for (std::int32_t row = 1; row < file->RowCount(); ++row) {
                BeginRow(*file, row);
                // BeginRow has to come first, since it sets the row that is read here. Its log is
                // dropped, as this pass looks only for uses. Rows between macro markers count as
                // well.
                if (m_player.ReadRowSequence() == 3) MarkRowUses(*file, row, cgs, backgrounds, faces, music);
                if (row % kUsageRowsPerFrame == 0) RunFrame();
            }
        }
        m_player.SetScriptLog(nullptr, true);

        m_status.Append("\n");
        ReportUnused("　　ＣＧ", "[ファイル未使用]:CG %s\n", cgs);
        ReportUnused("　　ＢＧ", "[ファイル未使用]:BG %s\n", backgrounds);
        m_status.Append("　　ＳＴ");
        std::int32_t unusedFaces = 0;
        // What is left in the lists has not been named by any page row.
        for (const auto& [stand, list] : faces) {
            for (std::int32_t face : list) WriteF("[表情未使用]:ST %s:%d\n", stand.c_str(), face);
            unusedFaces += static_cast<std::int32_t>(list.size());
        }
        Write("\n");
        AppendCount(unusedFaces, facesCollected);
        ReportUnused("　　ＢＧＭ", "[ファイル未使用]:BGM %s\n", music);
        RunFrame();
    }

    static std::vector<Usage> CollectNames(IKCDBNode* project, const char* table) {
        std::vector<Usage> records;
        for (IKCDBNode* entry : Entries(project, table)) {
            records.push_back({entry->GetName(), false});
            RunFrame();
        }
        return records;
    }

    // Every stand's distinct face numbers, in the order its face map holds
    // them.
    static std::map<std::string, std::vector<std::int32_t>> CollectFaces(IKCDBNode* project) {
        std::map<std::string, std::vector<std::int32_t>> faces;
        for (IKCDBNode* stand : Entries(project, "stand")) {
            // Makes the stand's list even when it has no face map, so the stand is known with
            // nothing to report.
            std::vector<std::int32_t>& list = faces[stand->GetName()];
            IKCDBNode* faceMap = stand->FindNode("face_map");
            if (!faceMap) continue;
            faceMap->ForEachNode([&list](IKCDBNode* cloth) {
                cloth->ForEachData([&list](IKCDBData* value) {
                    if (value->GetType() != CDB_TYPE_LONG) return;
                    const std::int32_t face = static_cast<IKCDBDataLong*>(value)->Get();
                    // A number found under several clothings is kept once: 1, 2 and 2, 3 give the
                    // list 1, 2, 3.
                    if (std::find(list.begin(), list.end(), face) == list.end()) list.push_back(face);
                });
            });
        }
        return faces;
    }

    static void MarkRowUses(const ScriptFile& file, std::int32_t row, std::vector<Usage>& cgs,
                            std::vector<Usage>& backgrounds, std::map<std::string, std::vector<std::int32_t>>& faces,
                            std::vector<Usage>& music) {
        MarkUsed(cgs, file.CellText(klib_scenario::kColumnCg, row));
        MarkUsed(backgrounds, file.CellText(klib_scenario::kColumnBg, row));
        // The name and face columns of the slots lie in two parallel runs, so the same slot number
        // added to each start gives a matching pair.
        for (std::int32_t slot = 0; slot < klib_scenario::kStandSlotCount; ++slot) {
            const std::string name =
                file.CellText(static_cast<ScriptColumn>(klib_scenario::kColumnStandName0 + slot), row);
            const auto stand = name.empty() ? faces.end() : faces.find(name);
            if (stand == faces.end()) continue;
            const std::string faceCell =
                file.CellText(static_cast<ScriptColumn>(klib_scenario::kColumnStandFace0 + slot), row);
            // An empty face cell stands for 0. Further uses of the same number find nothing to
            // remove and do no harm.
            std::erase(stand->second, faceCell.empty() ? 0 : std::atoi(faceCell.c_str()));
        }
        const std::string musicCell = file.CellText(klib_scenario::kColumnMusic, row);
        // Only the part before the first comma is the entry's name: "5,100" marks "5". Without a
        // comma the whole cell is taken.
        MarkUsed(music, musicCell.substr(0, musicCell.find(',')));
    }

    // The text in line is used as a format with the record's name as its only argument, so it must
    // hold exactly one %s.
    void ReportUnused(const char* label, const char* line, const std::vector<Usage>& records) {
        m_status.Append(label);
        std::int32_t unused = 0;
        for (const Usage& record : records) {
            if (record.used) continue;
            ++unused;
            WriteF(line, record.name.c_str());
        }
        Write("\n");
        AppendCount(unused, static_cast<std::int32_t>(records.size()));
    }

    void Finish() {
        // Committed before the waiting starts, so the report does not depend on how long the user
        // stays on the final screen.
        const bool written = m_report->Commit();
        m_status.Append("終了\n");
        RunFrame();
        IKInput* input = Input();
        // Waits first until nothing is held, so that a key still down from before does not count
        // as the closing press; the next loop then waits for a new one. The service is fetched
        // again after each frame, and both loops end if it is gone.
        while (input && input->IsAnyActive()) {
            RunFrame();
            input = Input();
        }
        while ((input = Input()) != nullptr && !input->IsAnyPressed()) RunFrame();
        // Skipped when the commit failed, so that an older report is not shown as the result of
        // this run.
        if (written) platform::OpenDocumentWithDesktop(kReportPath);
    }

    KLibScenario& m_player;
    // A plain pointer that takes no reference and may be null; the caller's director has to
    // outlive the run.
    IKScDirector* m_director;
    klib_scenario::StatusDisplay m_status;
    // Made with the checker and kept, so that OpenReport can try to open the same stream
    // repeatedly.
    ref_ptr<KLibAtomicFileStream> m_report = ref_ptr<KLibAtomicFileStream>::New();
};

HRESULT KLibScenario::ScriptCheck(IKScDirector* director) {
    // The checker lives only for this statement. The result is S_OK whatever was found, and also
    // when the user gave up on the report.
    ScriptChecker(*this, director).Run();
    return S_OK;
}
