// The program entry's work: one instance per user, the "-v" box, then the
// engine: the application made, described, configured, run, its screen
// settings written back.
#pragma once

#include <functional>
#include <string>

class KLibApp;

// The mail slot the first instance reads forwarded command lines from.
inline constexpr char kCommandMailslot[] = "\\\\.\\mailslot\\pellam\\brightkettle Trial\\cmdline";
// The single-instance guard's name.
inline constexpr char kInstanceMutexName[] = "K19Trial_APP";
// The answer to a "No" in the "-v" box.
inline constexpr int kExitUserCancelled = 1602;
// The exit status after an error that ended the run.
inline constexpr int kExitRunFailed = 1;

// Writes the command line and a NUL as one message to the running instance.
// False when nobody listens or the message cannot be written.
bool SendCommandLineToFirstInstance(const std::string& commandLine);

// True while this process holds the single-instance lock (taken by
// RunProgramEntry): only then does it serve the command channel.
bool HoldsInstanceLock();
// Tests of the running game's side stand in for the entry.
void SetInstanceLockHeldForTesting(bool held);

// What the program brings to the entry: the maker of the game's application
// object (reference count 0), and the registration of the scenario player's
// class, run right before the application (either may be empty).
struct ProgramParts {
    std::function<KLibApp*()> makeApp;
    std::function<void()> registerScenarioFactory;
};

// The whole entry for the raw command line; the process's exit status.
int RunProgramEntry(const std::string& commandLine, const ProgramParts& parts);
