// Automatic saves: before each choice menu ("autosave") and when a running
// game is left ("abort"). Each kind keeps a configured number of files in the
// automatic-save folder, told apart by the data name of their header; after
// every committed write the oldest by file time beyond that number go, never
// the save just written nor another running instance's.
#include <algorithm>
#include <string>
#include <vector>

#include "data/atomic_file_stream.h"
#include "kernel/log_file.h"
#include "kernel/save_folders.h"
#include "platform/files/file.h"
#include "platform/files/file_time.h"
#include "platform/files/folders.h"
#include "scenario/save_image.h"
#include "scenario/scenario.h"

namespace {

std::string Text(const char* text) { return text ? text : ""; }

// The file-name prefix of a kind; the kind is compared whole and with case.
std::string PrefixOfKind(const std::string& kind) {
    if (kind == "autosave") return "auto";
    if (kind == "abort") return "abort";
    return "etc";
}

struct FoundSave {
    std::string path;
    std::uint64_t time = 0;
};

// File times in 100-nanosecond steps; a file written right now may carry a
// time a little past the clock read after it (file systems round), so
// "the future" starts a few seconds on.
constexpr std::uint64_t kFutureMargin = 5ull * 10'000'000;

struct SaveTimes {
    std::uint64_t now = 0;
    std::uint64_t programStart = 0;
};

bool IsDatedInTheFuture(const FoundSave& save, std::uint64_t now) { return save.time > now + kFutureMargin; }

// Which save goes last when the kind has too many. Saves written since the
// clock was set back come before those dated in the future, which would
// otherwise look newest for as long as the clock takes to catch up, and
// every new save would cost the one written just before it. Within each
// group the newest by file time, saves of one time newest by name.
bool KeptBefore(const FoundSave& a, const FoundSave& b, std::uint64_t now) {
    const bool aFuture = IsDatedInTheFuture(a, now);
    const bool bFuture = IsDatedInTheFuture(b, now);
    if (aFuture != bFuture) return bFuture;
    if (a.time != b.time) return a.time > b.time;
    return a.path > b.path;
}

// A save another instance sharing the folder wrote while this one runs:
// written since this program started (by the same clock, so not dated in
// the future) by no commit of this process. Pruning it could take that
// game's newest automatic or abort save, its only way to resume; it goes
// when that instance prunes, or at a later start.
bool IsAnotherInstancesSave(const FoundSave& save, const SaveTimes& times) {
    return save.time >= times.programStart && !IsDatedInTheFuture(save, times.now) &&
           !KLibAtomicFileStream::PlacedByThisProcess(save.path);
}

bool HasPicture(IKBg* picture) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    return picture && SUCCEEDED(picture->GetSize(&width, &height)) && width > 0 && height > 0;
}

}  // namespace

std::string KLibScenario::WriteNewAutoSave(const std::string& kind) {
    // A folder deleted while the game runs is made again.
    platform::MakeFolderTree(m_autoSaveFolder);
    const std::string stem = m_autoSaveFolder + PrefixOfKind(kind) + SaveNameStamp();
    // The digit goes past every save of this second, never into a gap that
    // pruning left: the names of one second keep the order of writing.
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
        if (!file->Open(path.c_str())) return {};
        if (FAILED(SaveToStream(file.Get(), kind.c_str()))) {
            file->Abort();
            return {};
        }
        // Another writer may have taken the name meanwhile: never replace
        // it, take the next. A file that was placed is never written again.
        const KLibAtomicFileStream::Placement placement = file->CommitNew();
        if (placement == KLibAtomicFileStream::Placement::kPlaced) return path;
        if (placement == KLibAtomicFileStream::Placement::kNotPlaced) return {};
    }
    return {};
}

void KLibScenario::PruneAutoSaves(const std::string& kind, std::int32_t limit, const std::string& written) {
    if (limit < 0) return;
    std::vector<FoundSave> others;
    bool writtenFound = false;
    if (SUCCEEDED(BeginAutoSaveEnum(kind.c_str()))) {
        ScAutoSaveEntry entry{};
        while (NextAutoSaveFile(&entry)) {
            if (!written.empty() && entry.path == written)
                writtenFound = true;
            else
                others.push_back({entry.path, entry.lastWriteTime});
        }
        EndAutoSaveEnum();
    }
    // The save just written always stays: its name or its time may sort
    // before older saves when the clock was set back. Another instance's
    // saves since this one started are that game's own to prune. The others
    // go by their file time, newest kept, those dated in the future last.
    const SaveTimes times{platform::UtcFileTime(), platform::ProgramStartFileTime()};
    std::erase_if(others, [&](const FoundSave& save) { return IsAnotherInstancesSave(save, times); });
    std::size_t keep = static_cast<std::size_t>(limit);
    if (writtenFound && keep > 0) --keep;
    std::sort(others.begin(), others.end(),
              [&](const FoundSave& a, const FoundSave& b) { return KeptBefore(a, b, times.now); });
    for (std::size_t i = keep; i < others.size(); ++i) {
        if (platform::RemoveRegularFile(others[i].path)) KLibAtomicFileStream::ForgetPlaced(others[i].path);
    }
}

bool KLibScenario::HasAutoSaveFolder() {
    // A save root that could not be made at the start (a file in its place,
    // a read-only home) is tried again: the player may have cleared the way.
    if (m_autoSaveFolder.empty()) UpdateAutoSaveFolder();
    return !m_autoSaveFolder.empty();
}

HRESULT KLibScenario::WriteAutoSave(const char* kindText) {
    if (!m_systemRoot) return E_FAIL;
    const std::string kind = Text(kindText);
    const std::int32_t limit = m_systemRoot->GetLong(("savedata/history/" + kind).c_str());
    if (!HasAutoSaveFolder()) {
        // Without user folders at all (a program with no application) no
        // save is due; with them, a due save without a save root is a save
        // not written, which the player is told of.
        return limit > 0 && GetCurrentSpecialFolder() ? klib_scenario::kScSaveNotWritten : E_FAIL;
    }
    if (!HasPicture(m_snapshot.thumbnail.Get())) GrabScreenForThumbnail();
    if (limit <= 0) {
        PruneAutoSaves(kind, limit, {});
        return E_FAIL;
    }
    // Pruning follows only a committed write: a failed save never costs the
    // last good one.
    const std::string written = WriteNewAutoSave(kind);
    if (written.empty()) return klib_scenario::kScSaveNotWritten;
    PruneAutoSaves(kind, limit, written);
    return S_OK;
}

HRESULT KLibScenario::AutoSavePoint() {
    if (!IsChangedSinceLoad()) return E_FAIL;
    if (m_systemRoot && m_systemRoot->GetLong("avg/memory/ismemory") != 0) return E_FAIL;
    const HRESULT result = WriteAutoSave("autosave");
    return (result == klib_scenario::kScSaveNotWritten || SUCCEEDED(result)) ? result : E_FAIL;
}

HRESULT KLibScenario::SaveAbort() {
    // Not while a system screen has set "%sysmode%", and never outside a run.
    if (m_execCount <= 0 || !HasFlag("%sysmode%") || GetFlag("%sysmode%") != 0) return S_OK;
    // The state was written already on this way out (the quit's own check
    // writes it before the run unwinds): a second file would only replace it.
    if (m_abortSaveIsCurrent) return S_OK;
    const HRESULT result = WriteAutoSave("abort");
    m_abortSaveIsCurrent = SUCCEEDED(result);
    return result == klib_scenario::kScSaveNotWritten ? result : S_OK;
}
