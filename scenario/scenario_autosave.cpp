// Automatic saves: before each choice menu ("autosave") and when a running
// game is left ("abort"). Each kind keeps a configured number of files in the
// automatic-save folder, told apart by the data name of their header; the
// oldest beyond that number go after every committed write.
#include <algorithm>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "kernel/save_folders.h"
#include "platform/file.h"
#include "platform/folders.h"
#include "scenario/scenario.h"

namespace {

std::string Text(const char* text) { return text ? text : ""; }

// The file-name prefix of a kind; the kind is compared whole and with case.
std::string PrefixOfKind(const std::string& kind) {
    if (kind == "autosave") return "auto";
    if (kind == "abort") return "abort";
    return "etc";
}

bool HasPicture(IKBg* picture) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    return picture && SUCCEEDED(picture->GetSize(&width, &height)) && width > 0 && height > 0;
}

}  // namespace

bool KLibScenario::WriteNewAutoSave(const std::string& kind) {
    const std::string stem = m_autoSaveFolder + PrefixOfKind(kind) + SaveNameStamp();
    // The digit goes past every save of this second, never into a gap that
    // pruning left: byte order must stay the order of writing, or the next
    // pruning would take the newest save for the oldest.
    int first = 0;
    for (int n = 9; n >= 0; --n) {
        if (platform::PathExists(stem + std::to_string(n) + ".sav")) {
            first = n + 1;
            break;
        }
    }
    for (int n = first; n <= 9; ++n) {
        const std::string path = stem + std::to_string(n) + ".sav";
        if (platform::PathExists(path)) continue;
        ref_ptr<KLibAtomicFileStream> file = ref_ptr<KLibAtomicFileStream>::New();
        if (!file->Open(path.c_str())) return false;
        if (FAILED(SaveToStream(file.Get(), kind.c_str()))) {
            file->Abort();
            return false;
        }
        // Another writer may have taken the name meanwhile: never replace it.
        if (file->CommitNew()) return true;
        if (!platform::PathExists(path)) return false;
    }
    return false;
}

void KLibScenario::PruneAutoSaves(const std::string& kind, std::int32_t limit) {
    std::vector<std::string> paths;
    if (SUCCEEDED(BeginAutoSaveEnum(kind.c_str()))) {
        ScAutoSaveEntry entry{};
        while (NextAutoSaveFile(&entry)) paths.emplace_back(entry.path);
        EndAutoSaveEnum();
    }
    // Folder and prefix are common, so byte order puts the oldest first.
    std::sort(paths.begin(), paths.end());
    const std::size_t keep = limit < 0 ? paths.size() : static_cast<std::size_t>(limit);
    for (std::size_t i = 0; i + keep < paths.size(); ++i) platform::RemoveRegularFile(paths[i]);
}

HRESULT KLibScenario::WriteAutoSave(const char* kindText) {
    if (m_autoSaveFolder.empty() || !m_systemRoot) return E_FAIL;
    const std::string kind = Text(kindText);
    if (!HasPicture(m_snapshot.thumbnail.Get())) GrabScreenForThumbnail();
    const std::int32_t limit = m_systemRoot->GetLong(("savedata/history/" + kind).c_str());
    // Pruning follows only a committed write, or a limit of 0 or less: a
    // failed save never costs the last good one.
    const bool written = limit > 0 && WriteNewAutoSave(kind);
    if (limit > 0 && !written) return E_FAIL;
    PruneAutoSaves(kind, limit);
    return written ? S_OK : E_FAIL;
}

HRESULT KLibScenario::AutoSavePoint() {
    if (!IsChangedSinceLoad()) return E_FAIL;
    if (m_systemRoot && m_systemRoot->GetLong("avg/memory/ismemory") != 0) return E_FAIL;
    return SUCCEEDED(WriteAutoSave("autosave")) ? S_OK : E_FAIL;
}

HRESULT KLibScenario::SaveAbort() {
    // Not while a system screen has set "%sysmode%", and never outside a run.
    if (m_execCount > 0 && HasFlag("%sysmode%") && GetFlag("%sysmode%") == 0) WriteAutoSave("abort");
    return S_OK;
}
