// The status display of the player's authoring aids: a text that the script
// check and the debug link show over the game while they run. Text sprites
// live above the player, so the player declares what it needs here and the
// interface layer provides it under CLSID_KLibScStatusText; without a
// provider the aids run without a display.
#pragma once

#include <cstdint>

#include "kernel/guid.h"
#include "kernel/unknown.h"

inline constexpr IID IID_IKScStatusText = ParseGuid("{04AFB0F3-E5CA-4D45-8077-BBE54B1F7499}");
inline constexpr CLSID CLSID_KLibScStatusText = ParseGuid("{10E65E84-816E-4096-806E-2691E0393F61}");

struct IKScStatusText : IUnknown {
    // Shows the display under the root job at the key with that size; fit:
    // text that overflows it is fitted in. E_FAIL without a root job.
    virtual HRESULT Show(std::int32_t key, std::int32_t width, std::int32_t height, bool fit) = 0;
    // Appends text with the text sprite's markup; "\n" breaks the line.
    virtual HRESULT Append(const char* text) = 0;
    // Takes the display off the screen. Also done when the last reference
    // goes.
    virtual HRESULT Hide() = 0;
};
