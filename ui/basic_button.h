// The engine's ready-made button: it shows its state as named parts of a
// parts sprite hung below it ("off" or "on", then "|disable" or "|focus").
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "platform/system/wintypes.h"
#include "ui/ui_button.h"

class KLibSpriteParts;

class KLibBasicButton : public KLibUIButton {
public:
    // With a parts sprite, SetParts (parts).
    KLibBasicButton(KLibSpriteParts* parts, std::int32_t type, bool fireOnRelease);
    ~KLibBasicButton() override;

    // "on" while on or pressed, else "off"; "|disable" when disabled, else
    // "|focus" while it holds the focus.
    void UpdateStateImage() override;

    // Detaches and drops the held parts sprite; then, unless null, holds the
    // new one, shows "off", hangs it below the button with key 0 and takes
    // its size. 0.
    virtual HRESULT SetParts(KLibSpriteParts* parts);
    // Borrowed; null without one.
    virtual KLibSpriteParts* GetParts();

private:
    ref_ptr<KLibSpriteParts> m_parts;
};
