// What the window does when it is handed its menu bar and the bar's manager
// (IKWindow::SetMenubar): the manager is published and hung under the root
// job, so its per-frame work runs; a given bar replaces the held one, shows
// on the main window, and the display fits the window to its mode again
// (the bar changed the client height); a null bar lets the held one go.
#pragma once

#include "device/menubar.h"
#include "device/window/menubar_mng.h"
#include "kernel/ref_ptr.h"

HRESULT HandMenubarOver(ref_ptr<KLibMenubar>& held, const ref_ptr<KLibMenubar>& menubar, KLibMenubarMng* manager);
