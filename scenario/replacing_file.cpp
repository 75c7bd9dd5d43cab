#include "scenario/replacing_file.h"

#include <utility>

#include "platform/file.h"

namespace klib_scenario {

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path)), m_temporary(m_path + ".tmp$") {}

ReplacingFile::~ReplacingFile() { Abort(); }

bool ReplacingFile::Open() {
    Abort();
    if (m_path.empty()) return false;
    platform::RemoveFile(m_temporary);
    m_file = ref_ptr<KLibFileStream>::New();
    // "x": created here or not at all, so nothing that appeared under the
    // temporary name since is written through.
    if (!m_file->Open(m_temporary.c_str(), "wbx")) {
        m_file.Reset();
        return false;
    }
    return true;
}

bool ReplacingFile::Commit() {
    if (!m_file) return false;
    const bool written = m_file->CommitAndClose();
    m_file.Reset();
    if (!written || !platform::RenameFile(m_temporary, m_path)) {
        platform::RemoveFile(m_temporary);
        return false;
    }
    return true;
}

void ReplacingFile::Abort() {
    if (!m_file) return;
    m_file->Close();
    m_file.Reset();
    platform::RemoveFile(m_temporary);
}

}  // namespace klib_scenario
