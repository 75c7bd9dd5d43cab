// A stream that replaces a file in one step, surviving a crash at any moment:
// it writes a temporary file beside the file, and only Commit puts the
// finished file in place, so the path holds either the old file whole or the
// new one whole. Every writer that replaces a save, the global data or another
// file the player keeps goes through it.
//
// Each stream's temporary has a name of its own, "<path>.<process id>-<n>.tmp$"
// with a count n of the process, created exclusively: two writers of one path
// (two instances sharing a data home, or two streams in one process) never
// write into, commit or delete each other's temporary, so each commit puts
// exactly its own bytes in place. A temporary a killed writer left behind
// (last written before this program started) goes at the next Open of its
// path, and the save folders' clean-up at start removes those of every save
// (kernel/save_folders.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/stream.h"
#include "kernel/unknown.h"
#include "platform/files/file.h"

class KLibAtomicFileStream : public KLibCounted<IKStream> {
public:
    static constexpr const char* kTemporarySuffix = ".tmp$";

    KLibAtomicFileStream() = default;
    // Without a commit the temporary file goes and the path stays as it was.
    ~KLibAtomicFileStream() override;

    // Starts a replacement of the file at the path: the path's temporaries
    // left before this program started go, then the stream's own temporary
    // is created, exclusively and without following a link (a name already
    // taken, by anything, moves on to the next count). False when it cannot
    // be created (a missing folder, no right to write there).
    bool Open(const char* path);
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& GetPath() const { return m_path; }
    // The open stream's temporary file; empty when closed.
    const std::string& GetTemporaryPath() const { return m_temporary; }

    // Nothing is read back from a file being written.
    std::uint32_t Read(void* destination, std::uint32_t n) override;
    // A write that falls short makes the commit fail.
    std::uint32_t Write(const void* source, std::uint32_t n) override;
    std::uint32_t Seek(std::uint32_t position) override;
    std::uint32_t GetSize() override;
    std::uint32_t Tell() override;

    // Puts the written file in place of the path: true only when every write
    // was whole, the data reached the disk, the file closed, the rename
    // replaced the path and the folder's entry reached the disk. On false the
    // temporary is gone and the path is as before (unless only the last
    // folder sync failed: the new file is then in place, but not yet known to
    // be durable). The stream is closed either way.
    bool Commit();
    // As Commit, but the file is put in place only when nothing is at the
    // path yet: an existing file is never replaced (false, temporary gone).
    bool CommitNew();
    // Drops the temporary; the path stays as it was.
    void Abort();

    // Faults a test can make the next streams meet: the file taking only
    // writeLimit bytes in all (negative: no limit), the sync, the close or
    // the rename failing. Tests reset it to the default when done.
    struct Faults {
        std::int64_t writeLimit = -1;
        bool failSync = false;
        bool failClose = false;
        bool failRename = false;
    };
    static void SetFaultsForTesting(const Faults& faults);
    // Makes the creation of every temporary fail, as a folder without the
    // right to write would, until called again with false.
    static void SetOpenFaultForTesting(bool fail);

private:
    bool Finish(bool replace);
    void ForgetPaths();

    std::string m_path;
    std::string m_temporary;
    std::unique_ptr<platform::File> m_file;
    bool m_failed = false;
    std::uint64_t m_written = 0;
};
