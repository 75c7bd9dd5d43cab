/*
 * Answers from a test's setting when one is made, otherwise from whether there is a display.
 */
#include "platform/dialogs/dialog_presence.h"

#include "platform/window/sdl_setup.h"

namespace platform {

namespace {
int g_answered = -1;
}  // namespace

bool CanAnswerDialogs() { return g_answered < 0 ? HasDisplay() : g_answered != 0; }

void SetDialogsAnsweredForTesting(int answered) { g_answered = answered < 0 ? -1 : (answered ? 1 : 0); }

}  // namespace platform
