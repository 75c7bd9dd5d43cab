// A widget held under the pointer or the keys keeps the focus for the length
// of the press: it takes its root's focus lock when the press begins and
// gives it back when the press ends.
#pragma once

class KLibJob;

// Takes (lock) or gives back the focus lock of the root `widget` hangs under.
// Giving back leaves a lock another widget holds alone; a widget outside the
// active tree has no root and nothing happens.
void HoldFocusLock(KLibJob& widget, bool lock);
