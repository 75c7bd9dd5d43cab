// The save-name dialog: one field that keeps a save's name within 12
// full-width or 24 half-width characters while it is typed. OK stores the
// field's text as the entered save name (the start-up set's), Cancel and
// closing leave it; the caller compares it with the name it gave to tell a
// rename from none.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

class AvgSaveLoadNameEntry : public KLibDialog {
public:
    static constexpr std::uint32_t kResourceId = 210;
    static constexpr int kNameField = 1013;

    // Registers the template and makes the name the entered one.
    AvgSaveLoadNameEntry(void* parent, const std::string& initialName);

    // Without anyone to answer (no display) the dialog ends at once as OK
    // would with the name it shows (the name within the width limit).
    HRESULT DoModal() override;
    HRESULT OnCreate(void* dialog) override;
    // OK is enabled exactly while the field holds text.
    void OnFrame() override;
    // The input method off on the main window, three frames, 0.
    HRESULT GetResult() override;

    static std::intptr_t SaveNameDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
    static void RegisterTemplate();
};
