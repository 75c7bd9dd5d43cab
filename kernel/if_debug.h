// Resource tracker: counts resources reported as made and let go, and tells
// at its end how many were never let go. The engine publishes one, though
// nothing reports to it yet.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "kernel/unknown.h"

struct IKIfDebug : IUnknown {
    virtual void OnCreate(DWORD id) = 0;
    virtual void OnRelease(DWORD id) = 0;
    // Replaces the break list with the identifiers up to a terminating 0.
    virtual void SetBreakList(const DWORD* ids) = 0;
};

class KLibIfDebug final : public KLibCounted<IKIfDebug> {
public:
    // With more than one resource still live: the live identifiers go to the
    // debug trace and a box tells their count.
    ~KLibIfDebug() override;

    void OnCreate(DWORD id) override;
    void OnRelease(DWORD id) override;
    void SetBreakList(const DWORD* ids) override;

    std::int32_t LiveCount() const { return m_liveCount; }
    const std::set<DWORD>& BreakList() const { return m_breakList; }

    // The live identifiers as a C array to paste into a debugging session:
    // "DWORD breakpoint[]={\n0x00000001,...0 };\n", ten to a line; empty when
    // none is live.
    std::string LiveListText() const;

private:
    enum class State { Live = 1, Released = 2 };

    std::int32_t m_liveCount = 0;
    std::map<DWORD, State> m_states;
    std::set<DWORD> m_breakList;
};
