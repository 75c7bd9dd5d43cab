// Operations of the player whose work comes with later parts of the
// interpreter (authoring aids) and with the save system. Until then each
// answers E_FAIL, false, null or nothing, and does nothing else.
#include "scenario/scenario.h"

// Authoring aids.

// Save system.
HRESULT KLibScenario::LoadFromStream(IKStream*) { return E_FAIL; }
HRESULT KLibScenario::SaveToFile(const char*, const char*) { return E_FAIL; }
HRESULT KLibScenario::SaveToStream(IKStream*, const char*) { return E_FAIL; }
HRESULT KLibScenario::WriteAutoSave(const char*) { return E_FAIL; }
HRESULT KLibScenario::BeginAutoSaveEnum(const char*) { return E_FAIL; }
bool KLibScenario::NextAutoSaveFile(ScAutoSaveEntry*) { return false; }
HRESULT KLibScenario::EndAutoSaveEnum() { return E_FAIL; }
HRESULT KLibScenario::CheckSaveStream(IKStream*) { return E_FAIL; }
HRESULT KLibScenario::CheckSaveFile(const char*) { return E_FAIL; }
HRESULT KLibScenario::ReadSaveInfo(IKStream*, std::uint8_t*, IKStream**, IKCDBNode**) { return E_FAIL; }
HRESULT KLibScenario::ReadSaveInfoFile(const char*, std::uint8_t*, IKStream**, IKCDBNode**) { return E_FAIL; }
HRESULT KLibScenario::ReadSaveTree(IKStream*, std::uint8_t*, IKCDBNode**) { return E_FAIL; }
HRESULT KLibScenario::ReadSaveTreeFile(const char*, std::uint8_t*, IKCDBNode**) { return E_FAIL; }
HRESULT KLibScenario::SaveAbort() { return E_FAIL; }
HRESULT KLibScenario::ReplaceFileSafely(const char*, IKCDBNode*) { return E_FAIL; }
HRESULT KLibScenario::SaveGlobalData() { return E_FAIL; }
HRESULT KLibScenario::LoadGlobalData() { return E_FAIL; }
HRESULT KLibScenario::SetThumbnailSource(IKBg*) { return E_FAIL; }
HRESULT KLibScenario::GrabScreenForThumbnail() { return E_FAIL; }
HRESULT KLibScenario::SaveScreenshot() { return E_FAIL; }
HRESULT KLibScenario::Capture(IKCDBNode*, bool) { return E_FAIL; }
HRESULT KLibScenario::RecordMenu(const std::vector<std::string>&, std::int32_t) { return E_FAIL; }
HRESULT KLibScenario::OpenHistory() { return E_FAIL; }
HRESULT KLibScenario::UpdateSnapshot(const char*) { return E_FAIL; }
HRESULT KLibScenario::AutoSavePoint() { return E_FAIL; }
