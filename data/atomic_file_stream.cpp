#include "data/atomic_file_stream.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "kernel/abandoned_temporaries.h"
#include "kernel/startup_tables.h"
#include "platform/files/folders.h"
#include "platform/text/cp932.h"
#include "platform/files/file_facts.h"
#include "platform/files/folder_entries.h"
#include "platform/desktop/process.h"

namespace {

KLibAtomicFileStream::Faults g_faults;
std::atomic<bool> g_openFault{false};
// The count that makes each temporary of this process a name of its own.
std::atomic<std::uint32_t> g_temporaryCount{0};
// A name taken by something else (left by an earlier process of the same id)
// moves on to the next count; a few tries tell that apart from a folder
// where nothing can be made.
constexpr int kCreateAttempts = 8;

// Removes the temporaries of the path that a killed writer left
// ("<path>.tmp$" of older versions, "<path>.<id>-<n>.tmp$"); one of a
// process still running is another instance's write in progress and stays.
void RemoveStaleTemporariesOf(const std::string& path) {
    std::size_t nameAt = 0;
    for (std::size_t i = 0; i < path.size(); i += platform::CharacterLength(path, i))
        if (path[i] == '/' || path[i] == '\\') nameAt = i + 1;
    const std::string folder = path.substr(0, nameAt);
    const std::string prefix = path.substr(nameAt) + ".";
    const std::string_view suffix = KLibAtomicFileStream::kTemporarySuffix;
    const auto entries = platform::ListFolder(folder);
    if (!entries) return;
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.kind != platform::EntryKind::File || entry.symbolicLink || !entry.convertible) continue;
        const std::string_view name = entry.name;
        if (name.size() < prefix.size() + suffix.size() - 1 || !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string stale = folder + entry.name;
        const platform::FileFacts facts = platform::GetFileFacts(stale);
        if (facts.exists && IsAbandonedTemporary(name, facts.lastWriteTime)) platform::RemoveRegularFile(stale);
    }
}

// The paths this process's commits placed files at.
struct PlacedPaths {
    std::mutex lock;
    std::unordered_set<std::string> paths;
};

PlacedPaths& Placed() {
    static PlacedPaths placed;
    return placed;
}

void RememberPlaced(const std::string& path) {
    PlacedPaths& placed = Placed();
    const std::lock_guard<std::mutex> hold(placed.lock);
    placed.paths.insert(path);
}

// A file system that refuses the sync of a folder refuses it every time: one
// line tells it, not one line per save.
void LogFolderSyncRefusedOnce(const std::string& path) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) SystemLog().Printf("FolderSyncError(%s)", path.c_str());
}

// Moves the temporary to a path nothing lies at; kNameTaken when something
// already does (another writer took the name meanwhile).
KLibAtomicFileStream::Placement PlaceWithoutReplacing(const std::string& temporary, const std::string& path) {
    if (platform::RenameFileNoReplace(temporary, path)) return KLibAtomicFileStream::Placement::kPlaced;
    return platform::PathExists(path) ? KLibAtomicFileStream::Placement::kNameTaken
                                      : KLibAtomicFileStream::Placement::kNotPlaced;
}

std::string NextTemporaryPath(const std::string& path) {
    return path + "." + std::to_string(platform::ProcessId()) + "-" + std::to_string(++g_temporaryCount) +
           KLibAtomicFileStream::kTemporarySuffix;
}

}  // namespace

void KLibAtomicFileStream::SetFaultsForTesting(const Faults& faults) { g_faults = faults; }

void KLibAtomicFileStream::SetOpenFaultForTesting(bool fail) { g_openFault = fail; }

KLibAtomicFileStream::~KLibAtomicFileStream() { Abort(); }

bool KLibAtomicFileStream::Open(const char* path) {
    Abort();
    if (!path || !*path || g_openFault) return false;
    m_failed = false;
    m_written = 0;
    RemoveStaleTemporariesOf(path);
    // Never a live writer's temporary: not removed, not written into.
    for (int attempt = 0; attempt < kCreateAttempts && !m_file; ++attempt) {
        m_temporary = NextTemporaryPath(path);
        m_file = platform::File::CreateNew(m_temporary);
    }
    if (!m_file) {
        m_temporary.clear();
        return false;
    }
    m_path = path;
    return true;
}

std::uint32_t KLibAtomicFileStream::Read(void*, std::uint32_t) { return 0; }

std::uint32_t KLibAtomicFileStream::Write(const void* source, std::uint32_t n) {
    if (!m_file) return 0;
    std::uint32_t allowed = n;
    if (g_faults.writeLimit >= 0) {
        const std::uint64_t limit = static_cast<std::uint64_t>(g_faults.writeLimit);
        allowed = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, limit > m_written ? limit - m_written : 0));
    }
    const std::uint32_t written = allowed == 0 ? 0 : static_cast<std::uint32_t>(m_file->Write(source, allowed));
    m_written += written;
    if (written != n) m_failed = true;
    return written;
}

std::uint32_t KLibAtomicFileStream::Seek(std::uint32_t position) {
    if (!m_file) return 0;
    m_file->Seek(position);
    return static_cast<std::uint32_t>(m_file->Tell());
}

std::uint32_t KLibAtomicFileStream::GetSize() { return m_file ? static_cast<std::uint32_t>(m_file->Size()) : 0; }

std::uint32_t KLibAtomicFileStream::Tell() { return m_file ? static_cast<std::uint32_t>(m_file->Tell()) : 0; }

bool KLibAtomicFileStream::Commit() { return Finish(true) == Placement::kPlaced; }

KLibAtomicFileStream::Placement KLibAtomicFileStream::CommitNew() { return Finish(false); }

KLibAtomicFileStream::Placement KLibAtomicFileStream::Finish(bool replace) {
    if (!m_file) return Placement::kNotPlaced;
    const bool synced = m_file->Sync() && !g_faults.failSync;
    const bool closed = m_file->Close() && !g_faults.failClose;
    m_file.reset();
    const bool complete = !m_failed && synced && closed && !g_faults.failRename;
    Placement placement = Placement::kNotPlaced;
    if (complete) {
        if (replace)
            placement = platform::RenameFile(m_temporary, m_path) ? Placement::kPlaced : Placement::kNotPlaced;
        else
            placement = PlaceWithoutReplacing(m_temporary, m_path);
    }
    if (placement != Placement::kPlaced) {
        platform::RemoveFile(m_temporary);
        ForgetPaths();
        return placement;
    }
    RememberPlaced(m_path);
    if (!platform::SyncFolderOf(m_path) || g_faults.failFolderSync) {
        // The file is whole under its name; only the folder's entry may not
        // have reached the disk yet, which the next sync of the system does.
        LogFolderSyncRefusedOnce(m_path);
    }
    ForgetPaths();
    return placement;
}

bool KLibAtomicFileStream::PlacedByThisProcess(const std::string& path) {
    PlacedPaths& placed = Placed();
    const std::lock_guard<std::mutex> hold(placed.lock);
    return placed.paths.count(path) != 0;
}

void KLibAtomicFileStream::ForgetPlaced(const std::string& path) {
    PlacedPaths& placed = Placed();
    const std::lock_guard<std::mutex> hold(placed.lock);
    placed.paths.erase(path);
}

void KLibAtomicFileStream::Abort() {
    if (!m_file) return;
    m_file.reset();
    platform::RemoveFile(m_temporary);
    ForgetPaths();
}

void KLibAtomicFileStream::ForgetPaths() {
    m_path.clear();
    m_temporary.clear();
}
