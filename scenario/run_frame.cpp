/*
 * Fetches the current application anew on each call and steps it once.
 */
#include "scenario/run_frame.h"

#include "kernel/app_manager.h"

namespace klib_scenario {

void RunFrame() {
    if (IKApp* app = GetApp()) app->DoFrame();
}

}  // namespace klib_scenario
