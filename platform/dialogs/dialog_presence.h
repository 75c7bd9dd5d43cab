// Whether a dialog can be answered by a person: without a display nobody
// sees it, so the dialogs that could wait for an answer take their default
// button at once instead, as headless message boxes do. Tests that drive
// dialogs headless through the test hooks turn the answering on.
#pragma once

namespace platform {

// True where a display is there, or where a test said dialogs are answered.
bool CanAnswerDialogs();

// Tests: 1 dialogs are answered (driven by the test hooks), 0 they are
// not, -1 back to what the display says.
void SetDialogsAnsweredForTesting(int answered);

}  // namespace platform
