#include "data/atomic_file_stream.h"

#include <algorithm>
#include <atomic>
#include <string_view>

#include "platform/text/cp932.h"
#include "platform/files/file_facts.h"
#include "platform/files/file_time.h"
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

// Removes the temporaries of the path that a killed writer left before this
// program started ("<path>.tmp$" of older versions, "<path>.<id>-<n>.tmp$");
// a newer one may be another instance's write in progress and stays.
void RemoveStaleTemporariesOf(const std::string& path) {
    std::size_t nameAt = 0;
    for (std::size_t i = 0; i < path.size(); i += platform::CharacterLength(path, i))
        if (path[i] == '/' || path[i] == '\\') nameAt = i + 1;
    const std::string folder = path.substr(0, nameAt);
    const std::string prefix = path.substr(nameAt) + ".";
    const std::string_view suffix = KLibAtomicFileStream::kTemporarySuffix;
    const auto entries = platform::ListFolder(folder);
    if (!entries) return;
    const std::uint64_t started = platform::ProgramStartFileTime();
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.kind != platform::EntryKind::File || entry.symbolicLink || !entry.convertible) continue;
        const std::string_view name = entry.name;
        if (name.size() < prefix.size() + suffix.size() - 1 || !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string stale = folder + entry.name;
        if (platform::GetFileFacts(stale).lastWriteTime < started) platform::RemoveRegularFile(stale);
    }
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

bool KLibAtomicFileStream::Commit() { return Finish(true); }

bool KLibAtomicFileStream::CommitNew() { return Finish(false); }

bool KLibAtomicFileStream::Finish(bool replace) {
    if (!m_file) return false;
    const bool synced = m_file->Sync() && !g_faults.failSync;
    const bool closed = m_file->Close() && !g_faults.failClose;
    m_file.reset();
    const bool complete = !m_failed && synced && closed;
    const auto put = replace ? &platform::RenameFile : &platform::RenameFileNoReplace;
    if (!complete || g_faults.failRename || !put(m_temporary, m_path)) {
        platform::RemoveFile(m_temporary);
        ForgetPaths();
        return false;
    }
    const bool durable = platform::SyncFolderOf(m_path);
    ForgetPaths();
    return durable;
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
