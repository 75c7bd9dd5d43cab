/*
 * Asks for the lock without checking for a current holder, while release compares the holder
 * first.
 */
#include "ui/focus_lock.h"

#include "kernel/root_job.h"

void HoldFocusLock(KLibJob& widget, bool lock) {
    KLibRootJob* root = widget.IsActive();
    if (!root) return;
    if (lock)
        root->SetFocusLock(&widget);
    else if (root->GetFocusLock() == &widget)
        root->SetFocusLock(nullptr);
}
