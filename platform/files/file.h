// Buffered files reached by engine path.
//
// Engine paths are Shift-JIS with "\" or "/" separators; they are converted
// here before they reach the OS. Positions are 64-bit; the engine's streams
// report their low 32 bits.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class File {
public:
    // Opens a file in a C mode ("rb", "wb", "r+b", ...). Other processes may
    // read and write it meanwhile. A mode that only reads opens as
    // OpenRegularForReading does; the others never wait either (a FIFO
    // nobody reads refuses at once), and a directory is never opened as a
    // file, whatever the mode. The file is closed on exec: programs the
    // engine starts do not inherit it. Null when the file does not open.
    static std::unique_ptr<File> Open(std::string_view enginePath, const char* mode);
    // Opens an existing regular file for reading without ever waiting on
    // it: whatever the path names is opened without blocking and checked on
    // the opened descriptor (platform/files/regular_read.h), so a FIFO, a
    // device or a folder (or a regular file swapped for one meanwhile) never
    // opens. Closed on exec.
    static std::unique_ptr<File> OpenRegularForReading(std::string_view enginePath);
    // Opens, for reading, a path already made canonical in the OS's form
    // (CanonicalOsPath) and checked by the caller, so that what opens is
    // what was checked: anything but a regular file there is refused before
    // any open (a device is never opened), a symbolic link put at its last
    // component since is not followed, and the file opened must be the one
    // looked at. Never waits; closed on exec.
    static std::unique_ptr<File> OpenCheckedRegularForReading(const std::string& canonicalOsPath);
    // Creates a new file for writing; null when anything (a file, a folder or
    // a symbolic link, even a dangling one) already lies at the path. Closed
    // on exec like Open's files.
    static std::unique_ptr<File> CreateNew(std::string_view enginePath);
    // Open with "wb", except that a regular file already at the path is not
    // emptied in place: it is moved aside and removed on a worker, and a new
    // file takes its name. Emptying a file frees its blocks before the call
    // returns, which takes milliseconds on a disk that discards them; a log
    // started while the game opens its window must not wait for that. What
    // the new file holds is the same either way.
    static std::unique_ptr<File> OpenAfresh(std::string_view enginePath);

    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::size_t Read(void* destination, std::size_t n);
    std::size_t Write(const void* source, std::size_t n);

    // Positions from the start; false when the OS refuses the position.
    bool Seek(std::uint64_t position);
    std::uint64_t Tell();
    // The end position; the current position is kept.
    std::uint64_t Size();

    // Hands buffered data to the OS; false when that fails.
    bool Flush();
    // Flushes and waits until the data has reached the disk.
    bool Sync();
    // Closes the file; false when any write since opening failed or the close
    // itself did. The object is then without a file: every operation fails.
    bool Close();

private:
    explicit File(std::FILE* file) : m_file(file) {}
    // Takes the descriptor over (closing it when that fails).
    static std::unique_ptr<File> FromDescriptor(int fd, const char* mode);

    std::FILE* m_file;
};

// Flushes every open buffered file of the process.
void FlushAllFiles();

// Replaces `to` by `from` in one step (the old `to` stays whole until then).
bool RenameFile(std::string_view fromEnginePath, std::string_view toEnginePath);
bool RemoveFile(std::string_view enginePath);
// Puts `from` at `to` only when nothing is at `to` yet (an existing file there
// is never replaced); false when `to` exists or the move fails.
bool RenameFileNoReplace(std::string_view fromEnginePath, std::string_view toEnginePath);
// Removes a regular file for good; false for anything else (a folder, a
// symbolic link, which is never followed, a missing file).
bool RemoveRegularFile(std::string_view enginePath);

// Waits until the folder's entries (a rename or a new file in it) have reached
// the disk. False when the folder cannot be opened or synced.
bool SyncFolder(std::string_view engineFolder);
// SyncFolder for the folder a path lies in (the working folder for a bare
// name).
bool SyncFolderOf(std::string_view enginePath);
// The same for a path already in the OS's form (platform code only).
bool SyncFolderOfOsPath(const std::string& osPath);

}  // namespace platform
