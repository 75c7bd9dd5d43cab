/*
 * Writes formatted lines to a file opened on demand. Printf formats the text, calls OpenFile if no
 * file is held, then writes and flushes. OpenFile gets its path from the folder object that the
 * process-wide source returns at that moment.
 */
#include "kernel/log_file.h"

#include <cstdarg>
#include <utility>

#include "kernel/string_util.h"
#include "kernel/writable_folders.h"
#include "platform/files/file.h"
#include "platform/system/debug_output.h"

namespace {

// Built at first use, so a log written during static initialisation finds an empty source rather
// than an unconstructed one.
std::function<KLibSpecialFolder*()>& CurrentSpecialFolderSource() {
    static std::function<KLibSpecialFolder*()> source;
    return source;
}

}  // namespace

KLibSpecialFolder* GetCurrentSpecialFolder() {
    const std::function<KLibSpecialFolder*()>& source = CurrentSpecialFolderSource();
    return source ? source() : nullptr;
}

void SetCurrentSpecialFolderSource(std::function<KLibSpecialFolder*()> source) {
    CurrentSpecialFolderSource() = std::move(source);
}

LogFile::LogFile(const char* fileName, bool enabled, bool echo)
    : m_enabled(enabled ? 1 : 0), m_fileName(fileName ? fileName : ""), m_echo(echo ? 1 : 0) {}

LogFile::~LogFile() = default;

bool LogFile::OpenFile() {
    KLibSpecialFolder* folders = GetCurrentSpecialFolder();
    if (!folders) return false;
    const std::string path = folders->GetLogFilePath(m_fileName.c_str());
    if (path.empty()) return false;
    // The first line of a run starts the log afresh; the old log is let go
    // beside it, not emptied before the line is written.
    m_file = platform::File::OpenAfresh(path);
    return m_file != nullptr;
}

void LogFile::Close() { m_file.reset(); }

void LogFile::Printf(const char* format, ...) {
    if (!m_enabled) return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    if (m_file || OpenFile()) {
        // Only the file gets CR LF; the echo below sends the bare text, even when the file could
        // not be opened.
        const std::string line = text + "\r\n";
        m_file->Write(line.data(), line.size());
        m_file->Flush();
    }
    if (m_echo) platform::WriteDebugOutput(text);
}
