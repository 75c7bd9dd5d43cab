// The pixel library's one-time set-up, run by the first picture constructed
// in the process: the feature word into CpuFeatureFlags, the lookup tables
// (BuildPixelTables, unless StartPixelTables already has them built), the
// portable kernels (InitPixelKernelTable), then the twins the word picks
// (SelectSimdKernels). Afterwards the kernel table, the lookup tables and the
// word are only read, by any thread.
#pragma once

#include <cstdint>
#include <optional>

// Runs the set-up exactly once per process; a second caller, also one that
// comes while the first is still setting up, returns once it is complete.
void InitPixelLibrary();

// Starts building the lookup tables on a worker thread, for a program to
// call at its very start: the tables depend on nothing the program reads
// later (the feature word, which does depend on the configuration, is still
// read by the set-up), and they take a few milliseconds its start-up need
// not wait for. The set-up then waits for the worker instead of building
// them. Nothing happens once the set-up has begun or after a first call.
void StartPixelTables();

// The word the set-up uses: the test override when one is set; 0 (portable
// kernels only) when the engine's SSE switch is off, since every twin here
// is SSE code; else what the processor offers.
std::uint32_t PixelLibraryFeatureWord();

// Tests force the word the set-up reads; nullopt goes back to detection.
void SetPixelLibraryFeatureWordForTesting(std::optional<std::uint32_t> word);

// How many times the set-up has run in this process (0 or 1).
int PixelLibrarySetUpRuns();
