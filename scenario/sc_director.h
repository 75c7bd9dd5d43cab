// The director: what the scenario player drives to show a scenario. The
// player hands it every page, asks it to run choice menus and to check pages,
// and tells it when the run reaches a label.
//
// Only the operations the player and the widgets call are declared here, in the order of the
// director's interface; the director's own library completes it.
#pragma once

#include "data/cdb_node.h"
#include "kernel/unknown.h"
#include "platform/wintypes.h"
#include "scenario/sc_player.h"

class AVG_TextWindow;

struct IKScDirector : IUnknown {
    // Registers the director's request handlers with the player and binds the
    // two for a run. 0.
    virtual HRESULT Attach(IKScPlayer* player) = 0;
    virtual HRESULT Detach() = 0;
    // Presents the player's current page; 2 asks the run to end.
    virtual KLIB_SC_SEQ_RESULT PresentPage() = 0;
    // The run reached the label of that full name. 0.
    virtual HRESULT SetChapter(const char* chapter) = 0;
    // A choice menu; 2 asks the run to end.
    virtual KLIB_SC_SEQ_RESULT RunMenu(IKCDBNode* menu) = 0;
    // Check mode of one page. 0.
    virtual HRESULT PageCheck(IKScPlayer* player, IKCDBNode* page, IKCDBNode* report) = 0;
    // A sequence command the director handles itself; with query it only
    // tells whether it would.
    virtual KLIB_SC_SEQ_RESULT ExecCommand(IKCDBNode* command, bool query) = 0;
    // The message window (borrowed); null while there is none.
    virtual AVG_TextWindow* GetTextWindow() = 0;
    // The configuration changed: the current page's flags are read again. 0.
    virtual HRESULT RefreshPageFlags() = 0;
};
