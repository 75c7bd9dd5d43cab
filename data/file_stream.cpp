/*
 * Adapts a platform file to the stream interface, with the held file pointer as the sole
 * open-or-closed state. Reads, writes and position queries return 0 while no file is held. Each
 * way of opening closes the previous file first and records the path only after success.
 */
#include "data/file_stream.h"

#include <string_view>

// The class-qualified call names this class's Open directly, as the destructor does with Close.
KLibFileStream::KLibFileStream(const char* path, const char* mode) { KLibFileStream::Open(path, mode); }

KLibFileStream::~KLibFileStream() { KLibFileStream::Close(); }

std::uint32_t KLibFileStream::Read(void* destination, std::uint32_t n) {
    if (!m_file) return 0;
    return static_cast<std::uint32_t>(m_file->Read(destination, n));
}

std::uint32_t KLibFileStream::Write(const void* source, std::uint32_t n) {
    if (!m_file) return 0;
    return static_cast<std::uint32_t>(m_file->Write(source, n));
}

std::uint32_t KLibFileStream::Seek(std::uint32_t position) {
    if (!m_file) return 0;
    // The position is read back rather than echoed, so the caller sees where the file really
    // stands.
    m_file->Seek(position);
    return static_cast<std::uint32_t>(m_file->Tell());
}

std::uint32_t KLibFileStream::GetSize() {
    if (!m_file) return 0;
    return static_cast<std::uint32_t>(m_file->Size());
}

std::uint32_t KLibFileStream::Tell() {
    if (!m_file) return 0;
    return static_cast<std::uint32_t>(m_file->Tell());
}

bool KLibFileStream::Open(const char* path, const char* mode) {
    Close();
    if (!path || !*path || !mode) return false;
    m_file = platform::File::Open(std::string_view(path), mode);
    if (!m_file) return false;
    m_path = path;
    return true;
}

bool KLibFileStream::OpenRegular(const char* path) {
    Close();
    if (!path || !*path) return false;
    m_file = platform::File::OpenRegularForReading(std::string_view(path));
    if (!m_file) return false;
    m_path = path;
    return true;
}

bool KLibFileStream::OpenCheckedRegular(const std::string& canonicalOsPath, const char* path) {
    Close();
    m_file = platform::File::OpenCheckedRegularForReading(canonicalOsPath);
    if (!m_file) return false;
    m_path = path ? path : "";
    return true;
}

void KLibFileStream::Close() {
    m_file.reset();
    m_path.clear();
}

bool KLibFileStream::CommitAndClose() {
    if (!m_file) return false;
    // Both results are stored before they are combined, so a failed sync does not skip the close.
    // Sync must come first, while the file is still open; the stream's own Close then drops the
    // object and the path.
    const bool synced = m_file->Sync();
    const bool closed = m_file->Close();
    Close();
    return synced && closed;
}

bool KLibFileStream::IsOpen() { return m_file != nullptr; }

const std::string& KLibFileStream::GetPath() { return m_path; }

void KLibFileStream::Flush() {
    if (m_file) {
        m_file->Flush();
    } else {
        platform::FlushAllFiles();
    }
}
