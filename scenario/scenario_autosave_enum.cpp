// The enumeration of the automatic saves: every "*.sav" file of the
// automatic-save folder whose header passes and whose data name is the kind
// asked for.
#include <cstring>

#include "data/file_stream.h"
#include "platform/files/file_facts.h"
#include "platform/files/folder_entries.h"
#include "platform/text/wildcard.h"
#include "scenario/save_image.h"
#include "scenario/scenario.h"

HRESULT KLibScenario::BeginAutoSaveEnum(const char* dataName) {
    if (m_autoSaveFolder.empty()) return S_OK;
    m_autoSaveFilter = dataName ? dataName : "";
    return S_OK;
}

bool KLibScenario::NextAutoSaveFile(ScAutoSaveEntry* entry) {
    if (!entry || m_autoSaveFolder.empty()) return false;
    if (!m_autoSaveSearching) {
        // Names in byte order, so "the first" file is the same on every run.
        m_autoSaveNames.clear();
        m_autoSaveNext = 0;
        if (auto entries = platform::ListFolder(m_autoSaveFolder)) {
            for (const platform::FolderEntry& found : *entries) {
                if (found.kind == platform::EntryKind::File && found.convertible &&
                    platform::MatchWildcard("*.sav", found.name))
                    m_autoSaveNames.push_back(found.name);
            }
        }
        m_autoSaveSearching = true;
    }
    while (m_autoSaveNext < m_autoSaveNames.size()) {
        const std::string path = m_autoSaveFolder + m_autoSaveNames[m_autoSaveNext++];
        if (path.size() >= sizeof entry->path) continue;
        ref_ptr<KLibFileStream> file = ref_ptr<KLibFileStream>::New();
        if (!file->Open(path.c_str(), "rb")) continue;
        std::uint8_t header[kScSaveHeaderSize];
        if (FAILED(ReadSaveHeader(file.Get(), header))) continue;
        if (!m_autoSaveFilter.empty() && klib_scenario::SaveHeaderDataName(header) != m_autoSaveFilter) continue;
        std::memcpy(entry->path, path.c_str(), path.size() + 1);
        entry->lastWriteTime = platform::GetFileFacts(path).lastWriteTime;
        return true;
    }
    return false;
}

HRESULT KLibScenario::EndAutoSaveEnum() {
    m_autoSaveSearching = false;
    m_autoSaveNames.clear();
    m_autoSaveNext = 0;
    return S_OK;
}
