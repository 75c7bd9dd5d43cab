// A file written under a temporary name beside its final one and put in
// place in one rename only when every byte reached the disk, so a reader
// never sees half a file under the final name and a link planted there is
// replaced, never followed.
#pragma once

#include <string>

#include "data/file_stream.h"
#include "kernel/ref_ptr.h"

namespace klib_scenario {

class ReplacingFile {
public:
    explicit ReplacingFile(std::string path);
    // Removes the temporary unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Makes the temporary "<path>.tmp$" afresh (a stale one of an interrupted
    // writer goes first); false when it cannot be made.
    bool Open();
    // The temporary's stream; null unless open.
    IKStream* Stream() { return m_file.Get(); }
    // Syncs and closes the temporary and renames it over the path; false,
    // with the temporary removed and the path untouched, when any of that or
    // any write since Open failed.
    bool Commit();
    // Closes and removes the temporary.
    void Abort();

    const std::string& TemporaryPath() const { return m_temporary; }

private:
    std::string m_path;
    std::string m_temporary;
    ref_ptr<KLibFileStream> m_file;
};

}  // namespace klib_scenario
