// The two small command languages of a script row, and three text helpers.
//
// Effect cell: any number of tag commands, <name key=value key='v w' flag>,
// separated by blanks (space, tab, CR, LF) or nothing. Command line: "$word"
// up to the first space, then arguments separated by commas, bare or in
// double quotes, a backslash taking the next character literally.
//
// All text is Shift-JIS: a lead byte takes the next byte with it whatever it
// is (only a lead byte right before the end stands alone), so a delimiter or
// a backslash is never found in a second byte. Words and arguments have no
// length limit.
//
// The player's members KLibScenario::ParseEffectCell and
// KLibScenario::ParseCommandLine wrap these with the report of the fault.
#pragma once

#include <string>
#include <vector>

#include "kernel/tag_command.h"
#include "platform/system/wintypes.h"
#include "scenario/named_args.h"

// Returned by the cell parsers for a malformed cell, always after the fault
// was reported; no other operation returns it.
inline constexpr HRESULT kScCellFormatError = static_cast<HRESULT>(0x80042201u);

namespace klib_scenario {

// ParseEffectCellText's answer when the whole cell parsed.
inline constexpr int kCellParsed = -1;

// Appends the commands of the cell in order. kCellParsed, or the number of
// the fault (0, 1, 2, 4, 6 to 12; the message "コマンド書式エラー(n)"); the
// commands completed before a fault stay appended.
int ParseEffectCellText(const char* cell, std::vector<TagCommand>& commands);

enum class CommandLineParse {
    kParsed,
    kNotACommand,  // the first byte is not "$": the record is untouched
    kMalformed,    // the record keeps the word and the finished arguments
};
CommandLineParse ParseCommandLineText(const char* line, NamedArgs& command);

}  // namespace klib_scenario

// The text cut at every comma; empty fields are kept and nothing is trimmed,
// so an empty text gives one empty field. A null text is empty.
std::vector<std::string> SplitAtCommas(const char* text);

// A copy of the path with "/" appended unless it is empty or its last byte is
// "/" or "\" (tested as a byte: a double-byte character whose second byte is
// 0x5C gets none).
std::string AppendPathSlash(const char* path);

// A copy with the single-byte letters a-z upper-cased; double-byte
// characters are copied unchanged.
std::string ToUpperSjis(const std::string& text);
