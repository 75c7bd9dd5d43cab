// One frame of the current application, as every wait of the scenario runs
// them. Once the quit was requested the frame throws KLibAppQuitException,
// which unwinds every nested wait up to the application's main flow.
#pragma once

namespace klib_scenario {

// GetApp()->DoFrame(); nothing while no application is current.
void RunFrame();

}  // namespace klib_scenario
