// What the archive tool's commands share: messages, the trip between the
// terminal's UTF-8 and the engine's Shift-JIS, command-line options, the
// walk over a folder and the list of known member names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/folder_entries.h"

namespace kac {

// "kac: <message>" on stderr; the message is UTF-8.
void Report(const std::string& message);

// The whole usage, for "kac --help".
extern const char kUsage[];
// A command's usage line and where the rest is, on stderr.
void ReportUsage(const char* line);

// UTF-8 text in Shift-JIS; nothing when a character has no exact form there.
std::optional<std::string> ToEngineText(const std::string& utf8);
// Shift-JIS text for the terminal.
std::string ToTerminal(const std::string& cp932);

// Options of the form "-x VALUE" (only the letters allowed), then positional
// arguments; "--" ends the options. False, after a message, for an unknown
// option or one without its value.
struct Arguments {
    std::map<char, std::string> options;
    std::vector<std::string> positional;
};
bool ParseArguments(const std::vector<std::string>& args, const std::string& allowedOptions, Arguments& parsed);

// Reads an unsigned 32-bit number, decimal or "0x" hexadecimal.
std::optional<std::uint32_t> ParseNumber(const std::string& text);

// A regular file found under a folder.
struct FolderFile {
    std::string relative;    // UTF-8, "/"-separated: for messages and ordering
    std::string memberName;  // the same in Shift-JIS: the archive member's name
    std::string path;        // Shift-JIS engine path of the file
};
// Every regular file under the folder (a UTF-8 path), in byte order of their
// relative paths. Symbolic links are never followed: an archive holds files
// only, and each link is skipped with a message when `reportSkipped`. Files
// that are one of `leaveOut` (the archive being written) are skipped too.
// Nothing, after a message, when the folder cannot be read or a name has no
// Shift-JIS form.
std::optional<std::vector<FolderFile>> CollectFiles(const std::string& folder,
                                                    const std::vector<platform::EntryIdentity>& leaveOut = {},
                                                    bool reportSkipped = true);

// Member names by their name hash under the addend, from a text file (one
// name a line, UTF-8) or a folder (its files' relative paths). Nothing, after
// a message, when neither can be read.
std::optional<std::map<std::uint64_t, std::string>> LoadNames(const std::string& source, std::uint32_t addend);

// A Windows file time as "YYYY-MM-DD hh:mm:ss UTC".
std::string FormatFileTime(std::uint64_t fileTime);

}  // namespace kac
