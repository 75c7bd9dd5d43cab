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
// (its process gone, or older than a day: kernel/abandoned_temporaries.h)
// goes at the next Open of its path, and the save folders' clean-up at start
// removes those of every save (kernel/save_folders.h).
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
    // that a killed writer left go, then the stream's own temporary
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

    // What a commit did with the written file.
    enum class Placement {
        kPlaced,     // the file is at the path
        kNameTaken,  // CommitNew only: something already lay at the path
        kNotPlaced,  // a write, the sync, the close or the move failed
    };

    // Puts the written file in place of the path: true when every write was
    // whole, the data reached the disk, the file closed and the rename
    // replaced the path. On false the temporary is gone and the path is as
    // before. A folder that refuses the sync of its entries (some network
    // and user-space file systems do) does not undo a placed file: the file
    // counts as written, and the refusal is logged once a run. The stream is
    // closed either way.
    bool Commit();
    // As Commit, but the file is put in place only when nothing is at the
    // path yet: an existing file is never replaced (kNameTaken, temporary
    // gone), so a caller can tell another writer's file from a failure.
    Placement CommitNew();
    // Drops the temporary; the path stays as it was.
    void Abort();

    // Whether a commit of this process put a file at the path (and nothing
    // told since that the file went): another instance's files are those
    // this answers false for.
    static bool PlacedByThisProcess(const std::string& path);
    // Tells that a file this process placed was removed.
    static void ForgetPlaced(const std::string& path);

    // Faults a test can make the next streams meet: the file taking only
    // writeLimit bytes in all (negative: no limit), the sync, the close or
    // the rename failing, or the folder refusing the sync of its entries
    // after the file was placed. Tests reset it to the default when done.
    struct Faults {
        std::int64_t writeLimit = -1;
        bool failSync = false;
        bool failClose = false;
        bool failRename = false;
        bool failFolderSync = false;
    };
    static void SetFaultsForTesting(const Faults& faults);
    // Makes the creation of every temporary fail, as a folder without the
    // right to write would, until called again with false.
    static void SetOpenFaultForTesting(bool fail);

private:
    Placement Finish(bool replace);
    void ForgetPaths();

    std::string m_path;
    std::string m_temporary;
    std::unique_ptr<platform::File> m_file;
    bool m_failed = false;
    std::uint64_t m_written = 0;
};
