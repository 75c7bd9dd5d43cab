// What the engine's benchmarks share: the interface manager the engine's
// objects are made through.
#pragma once

#include "engine/builtin_class_table.h"
#include "kernel/interface_mng.h"

// Sets the process-wide interface manager up on first use, over the engine's
// whole table of built-in classes (as the game has it); it lives until exit.
inline void EnsureInterfaceMng() {
    static const bool ready = [] {
        InstallEngineBuiltinClasses();
        static KLibInterfaceMng scope;
        return true;
    }();
    (void)ready;
}
