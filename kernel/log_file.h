// Log files: one line per call, each line ending in CR LF and handed to the
// OS before the call returns, so a log is complete up to its last line even
// when the process dies. The first line of a run empties the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KLibSpecialFolder;

namespace platform {
class File;
}

class LogFile {
public:
    explicit LogFile(const char* fileName, bool enabled = true, bool echo = false);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Formats one line and appends it. Nothing happens while the log is
    // disabled. The file opens at the first line, in the log folder of the
    // current application; while there is no application or no log folder,
    // or the file cannot be made, the line is lost and the next line tries
    // again. With echo on, the line also goes to the debug trace.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Closes the file; the next line opens it again, as the first line of a
    // run does (tests start each case with a fresh log this way).
    void Close();

    void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
    bool IsEnabled() const { return m_enabled != 0; }
    void SetEcho(bool echo) { m_echo = echo ? 1 : 0; }
    bool IsEcho() const { return m_echo != 0; }
    const std::string& GetFileName() const { return m_fileName; }
    bool IsOpen() const { return m_file != nullptr; }

private:
    bool OpenFile();

    std::unique_ptr<platform::File> m_file;
    std::uint8_t m_enabled;
    std::string m_fileName;
    std::uint8_t m_echo;
};

// The user folders of the current application, where the logs go; null while
// no application is current.
KLibSpecialFolder* GetCurrentSpecialFolder();

// Replaces the answer of GetCurrentSpecialFolder (an empty function: no
// application is current).
void SetCurrentSpecialFolderSource(std::function<KLibSpecialFolder*()> source);
