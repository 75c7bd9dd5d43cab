// The Windows version the engine's features are gated on. This engine answers
// as Windows 7 (NT, version 6.1), the system the game was made for, so every
// feature it offers is on.
#pragma once

#include <cstdint>
#include <optional>

#include "kernel/unknown.h"

class OSVersionInfo : public KLibObject {
public:
    struct Answer {
        std::uint32_t nt;           // 1 on the NT family
        std::uint32_t versionCode;  // major x 10 + minor; 0 when unknown
    };

    // Takes the fixed answer, or the one a test set.
    OSVersionInfo();

    bool IsVistaOrLater() const { return m_nt != 0 && m_versionCode >= 60; }
    bool IsWindows7OrLater() const { return m_nt != 0 && m_versionCode >= 61; }
    bool IsWindows8OrLater() const { return m_nt != 0 && m_versionCode >= 62; }

    std::uint32_t GetVersionCode() const { return m_versionCode; }
    bool IsNT() const { return m_nt != 0; }

    // Instances made afterwards answer this instead (nullopt restores the
    // fixed answer). Instances already made keep theirs.
    static void SetAnswerForTesting(std::optional<Answer> answer);

private:
    std::uint32_t m_nt;
    std::uint32_t m_versionCode;
};
