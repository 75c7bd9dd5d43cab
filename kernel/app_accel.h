// The application's accelerator table: key combinations that become window
// commands before their key message is dispatched.
#pragma once

#include <span>
#include <vector>

#include "kernel/unknown.h"
#include "platform/window/accelerator.h"

class WINHAccel : public KLibObject {
public:
    // Makes a new table of the current entries followed by this one. True.
    bool Add(const platform::AcceleratorEntry& entry);
    // No table afterwards.
    void Destroy();
    bool HasTable() const { return m_hasTable; }
    std::span<const platform::AcceleratorEntry> Entries() const { return m_entries; }

private:
    std::vector<platform::AcceleratorEntry> m_entries;
    bool m_hasTable = false;
};
