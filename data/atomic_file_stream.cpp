#include "data/atomic_file_stream.h"

#include <algorithm>
#include <string_view>

#include "platform/folder_entries.h"

namespace {

KLibAtomicFileStream::Faults g_faults;

}  // namespace

void KLibAtomicFileStream::SetFaultsForTesting(const Faults& faults) { g_faults = faults; }

KLibAtomicFileStream::~KLibAtomicFileStream() { Abort(); }

bool KLibAtomicFileStream::Open(const char* path) {
    Abort();
    if (!path || !*path) return false;
    m_path = path;
    m_failed = false;
    m_written = 0;
    const std::string temporary = TemporaryPath();
    // Only a killed writer leaves a temporary file behind; its bytes are never
    // a save, so it simply goes. Anything else at that name is not ours and
    // makes the creation fail.
    if (platform::GetEntryKind(temporary) == platform::EntryKind::File) platform::RemoveFile(temporary);
    m_file = platform::File::CreateNew(temporary);
    if (!m_file) {
        m_path.clear();
        return false;
    }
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
    const std::string temporary = TemporaryPath();
    const bool complete = !m_failed && synced && closed;
    const auto put = replace ? &platform::RenameFile : &platform::RenameFileNoReplace;
    if (!complete || g_faults.failRename || !put(temporary, m_path)) {
        platform::RemoveFile(temporary);
        m_path.clear();
        return false;
    }
    const bool durable = platform::SyncFolderOf(m_path);
    m_path.clear();
    return durable;
}

void KLibAtomicFileStream::Abort() {
    if (!m_file) return;
    m_file.reset();
    platform::RemoveFile(TemporaryPath());
    m_path.clear();
}
