// The choice window as the director's choice loop drives it: the choices are
// built from the page's menu node before "open", and polled once a frame
// after "open" has ended.
#pragma once

#include "platform/system/wintypes.h"
#include "ui/sc_window.h"

struct IKCDBNode;

class KLibScMenuWindow : public KLibScWindow {
public:
    // Builds the choices from the menu node of the page.
    virtual HRESULT SetMenu(IKCDBNode* menu) = 0;
    // The player took a choice (written to the menu node's "result/id").
    virtual bool IsChosen() = 0;
};
