// Operations of the player whose work comes with later parts of the
// interpreter (authoring aids) and with the save system. Until then each
// answers E_FAIL, false, null or nothing, and does nothing else.
#include "scenario/scenario.h"

// Authoring aids.

// Save system.
HRESULT KLibScenario::WriteAutoSave(const char*) { return E_FAIL; }
HRESULT KLibScenario::SaveAbort() { return E_FAIL; }
HRESULT KLibScenario::SaveScreenshot() { return E_FAIL; }
HRESULT KLibScenario::AutoSavePoint() { return E_FAIL; }
