// The protagonist-name dialog: a family-name and a given-name field, a
// button that puts the default names back, OK and Cancel. OK accepts names
// of one to three full-width characters that pass the name checks; Cancel
// gives the default names; a close request keeps the names as they were.
// The entered names are the start-up set's protagonist names, which the
// caller reads after DoModal.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

class AvgNameEntryDialog : public KLibDialog {
public:
    static constexpr std::uint32_t kResourceId = 200;
    static constexpr int kFamilyField = 1001;
    static constexpr int kGivenField = 1002;
    static constexpr int kDefaultButton = 1012;
    // Bytes of a name: three full-width characters.
    static constexpr std::size_t kNameBytes = 6;

    // Registers the template and makes the two names the entered ones.
    AvgNameEntryDialog(void* parent, const std::string& familyName, const std::string& givenName);

    // Without anyone to answer (no display) the dialog ends at once as OK
    // would with the names it shows: they stay the entered names.
    HRESULT DoModal() override;
    HRESULT OnCreate(void* dialog) override;
    // OK is enabled exactly while both fields hold text.
    void OnFrame() override;
    // The input method off on the main window, three frames, 0.
    HRESULT GetResult() override;

    static std::intptr_t NameEntryDlgProc(void* window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
    static void RegisterTemplate();
};
