// The global save data: the player's global-data node (global variables,
// seen flags, the configuration) in the sealed file "global_savedata/filename"
// names, which carries the "app" subtree of the product that wrote it.
#include <string>

#include "data/seal_stream.h"
#include "platform/system/debug_output.h"
#include "platform/files/file.h"
#include "platform/files/file_facts.h"
#include "platform/files/folders.h"
#include "scenario/scenario.h"

namespace {

std::string GlobalDataText(const char* text) { return text ? text : ""; }

constexpr const char* kGlobalDataNotLoaded =
    "グローバルセーブデータを読み込めませんでした。元のファイルは %s として残してあります。";
constexpr const char* kGlobalDataNotWritten =
    "グローバルセーブデータを書き込めませんでした。\n%s\n"
    "既読情報や設定は、次に書き込めるまで保存されません。保存先の空き容量をご確認ください。";

}  // namespace

HRESULT KLibScenario::SaveGlobalData() {
    const std::string path = m_systemRoot ? GlobalDataText(m_systemRoot->GetString("global_savedata/filename")) : "";
    if (path.empty() || !m_globalData) return S_OK;
    // A save folder deleted while the game runs is made again.
    platform::MakeFolderOf(path);
    ref_ptr<KLibSealStream> sealed = ref_ptr<KLibSealStream>::New();
    if (m_globalData->Save(sealed.Get()) == 0 || sealed->Save(path.c_str()) == 0) {
        platform::WriteDebugOutput("global save data could not be written: " + path + "\n");
        // Once for a run of failures: the data is written again at every
        // later chance (the run's start and end, the configuration applied).
        if (!m_globalDataFailing) ErrorBoxF(kGlobalDataNotWritten, platform::PathForPlayer(path).c_str());
        m_globalDataFailing = true;
        return E_FAIL;
    }
    m_globalDataFailing = false;
    return S_OK;
}

std::string KLibScenario::SetAsideGlobalFile(const std::string& path) {
    for (int n = 1; n <= 99; ++n) {
        const std::string candidate = path + ".damaged" + (n == 1 ? std::string() : std::to_string(n));
        if (platform::GetFileFacts(candidate).exists) continue;
        return platform::RenameFile(path, candidate) ? candidate : std::string();
    }
    return {};
}

HRESULT KLibScenario::LoadGlobalData() {
    const std::string path = m_systemRoot ? GlobalDataText(m_systemRoot->GetString("global_savedata/filename")) : "";
    if (path.empty() || !m_globalData) return E_FAIL;
    // A first start has no file: the initial values stay, quietly.
    if (!platform::GetFileFacts(path).exists) return E_FAIL;

    ref_ptr<KLibSealStream> sealed = ref_ptr<KLibSealStream>::New();
    ref_ptr<IKCDBNode> loaded = klib_scenario::NewSettingsNode();
    const bool readable = loaded && sealed->Load(path.c_str(), true) && loaded->Load(sealed.Get()) != 0;
    if (readable && GlobalDataText(loaded->GetString("app/name")) == GlobalDataText(m_systemRoot->GetString("app/name"))) {
        m_globalData->Copy(loaded.Get());
        return S_OK;
    }
    // A damaged file or another product's is kept under a free name before
    // the next save takes the name: the player's unlocks are never lost.
    const std::string keptAs = SetAsideGlobalFile(path);
    if (!keptAs.empty()) ErrorBoxF(kGlobalDataNotLoaded, platform::PathForPlayer(keptAs).c_str());
    return E_FAIL;
}
