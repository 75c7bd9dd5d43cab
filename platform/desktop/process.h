// The process's own facts: its argument list, the command line rebuilt from
// it the way Windows hands one over, and the folder of its executable.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Saves argv at program start, each argument converted UTF-8 -> CP932.
void SaveArguments(int argc, const char* const* argv);

// The saved arguments in CP932, argv[0] first. Empty before SaveArguments.
const std::vector<std::string>& Arguments();

// The arguments joined by one blank; an argument that is empty or holds a
// blank, a tab or a double quote is quoted by the Windows rules, so that
// SplitCommandLine gives the same arguments back.
std::string BuildCommandLine(const std::vector<std::string>& args);
std::string RawCommandLine();  // BuildCommandLine of the saved argv[1..]

// The Windows C runtime's split of a command line (no program name at its head),
// reading it as CP932: a trail byte 0x5C is never a backslash.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The process's id, which no other running process shares.
unsigned ProcessId();

// Whether a process of that id exists now (one of another user counts);
// false for 0 and ids beyond the system's range.
bool ProcessIsRunning(unsigned processId);

// Folder of the running executable in CP932, ending with "/".
std::string ExecutableFolder();

// Makes the executable's folder the working folder, as a game started from
// its shortcut has it; false when that fails.
bool ChangeToExecutableFolder();

}  // namespace platform
