// The interface manager's way to make a plain scenario player; the program
// entry registers it before the application runs.
#pragma once

#include "platform/system/wintypes.h"

struct IKInterfaceMng;

// Registers a KLibFactory<KLibScenario> under the player's class identifier
// (the first registration of a class stays). 0.
HRESULT RegisterScenarioFactory(IKInterfaceMng& mng);
// The same with the process-wide manager; nothing without one.
void RegisterScenarioFactory();
