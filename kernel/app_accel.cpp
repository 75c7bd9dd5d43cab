/*
 * Collects accelerator entries and tracks whether a table of them exists.
 */
#include "kernel/app_accel.h"

bool WINHAccel::Add(const platform::AcceleratorEntry& entry) {
    m_entries.push_back(entry);
    m_hasTable = true;
    return true;
}

void WINHAccel::Destroy() {
    m_entries.clear();
    m_hasTable = false;
}
