// Building the project before a scenario runs: the project tree from the data
// tables, the script tables from its file list, the global data and the local
// variables.
#include <string>

#include "data/stream_mng.h"
#include "scenario/scenario.h"

namespace {

// The script's stream: the text form first, else the binary form; null when
// neither opens. Names reach only the virtual file system.
ref_ptr<IKStream> OpenScript(const char* name) {
    const std::string base = std::string("scenario/") + name;
    ref_ptr<IKStream> stream = OpenStreamByPath((base + ".csv").c_str());
    if (!stream) stream = OpenStreamByPath((base + ".bcs").c_str());
    return stream;
}

// Defines a variable for every integer held directly by the node.
template <typename Define>
void ForEachDeclared(IKCDBNode* declarations, Define define) {
    if (!declarations) return;
    declarations->ForEachData([&define](IKCDBData* value) {
        if (value->GetType() == CDB_TYPE_LONG) define(value->GetName(), static_cast<IKCDBDataLong*>(value)->Get());
    });
}

}  // namespace

HRESULT KLibScenario::InitProject() {
    m_project = klib_scenario::NewSettingsNode();
    if (!m_project) return E_FAIL;
    return LoadTables("scenario", m_project.Get());
}

HRESULT KLibScenario::ClearScriptTables() {
    // Frames hold their script by counted reference, so running frames keep
    // reading their rows after this.
    m_files.clear();
    m_labels.clear();
    return S_OK;
}

HRESULT KLibScenario::OpenScenarioFiles(bool macroFilesOnly) {
    ClearScriptTables();
    if (!m_project) return S_OK;
    IKCDBDataStringArray* names =
        m_project->GetOrCreateStringArray(macroFilesOnly ? "project/macrofiles" : "project/files");
    if (!names) return S_OK;
    for (std::int32_t i = 0; i < names->GetCount(); ++i) {
        const char* name = names->Get(i);
        if (!name) continue;
        ref_ptr<IKStream> stream = OpenScript(name);
        if (!stream) continue;
        const HRESULT result = AppendFile(stream.Get(), name);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT KLibScenario::InitGlobalVariables() {
    m_globalData = klib_scenario::NewSettingsNode();
    if (!m_globalData) return E_FAIL;
    CreateFlag("%memory%", false, 0, true);

    IKCDBNode* app = m_globalData->GetOrCreateNode("app");
    IKCDBNode* systemApp = m_systemRoot ? m_systemRoot->GetOrCreateNode("app") : nullptr;
    if (app && systemApp) app->Copy(systemApp);

    DefaultConfig();
    IKCDBNode* config = GetConfigNode();
    if (config && m_defaultConfig) config->Copy(m_defaultConfig.Get());

    const bool freshData = m_systemRoot && m_systemRoot->GetLong("global_savedata/init") != 0;
    if (!freshData) LoadGlobalData();

    if (m_project) {
        ForEachDeclared(m_project->FindNode("variable/global"), [this](const char* name, std::int32_t value) {
            CreateFlag(name, false, value, false);
        });
    }
    return S_OK;
}

HRESULT KLibScenario::InitLocalVariables() {
    m_initialLocal = klib_scenario::NewSettingsNode();
    m_local = klib_scenario::NewSettingsNode();
    for (const char* name : {"%cmp_flag%", "%jump%", "%sysmode%"}) CreateFlag(name, true, 0, true);
    if (m_project) {
        ForEachDeclared(m_project->FindNode("variable/local"), [this](const char* name, std::int32_t value) {
            CreateFlag(name, true, value, true);
        });
    }
    return S_OK;
}
