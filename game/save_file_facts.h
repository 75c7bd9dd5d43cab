// The save files as the game shell sees them (its window menu, jump list and
// resume): the records of the save folders' enumerators in the shell's own
// form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A save file's date in local time.
struct AvgSaveDate {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

// What the shell needs to know of one save file.
struct AvgSaveFileFacts {
    bool valid = false;  // the file's header is a valid save header
    std::string path;
    AvgSaveDate date;
    std::uint64_t fileTime = 0;  // last write, 100 ns units since 1601 (UTC)
    std::string gameName;        // the save's "game/name"; empty when none
};

using AvgSaveFileVisitor = std::function<void(const AvgSaveFileFacts&)>;

class AVGSaveFileInfo;

// The shell's record of a save: validity, path, local date, file time and
// the save's name.
AvgSaveFileFacts ShellFactsOf(AVGSaveFileInfo& save);

// The valid normal saves, in the enumerator's order.
void ForEachNormalSave(const AvgSaveFileVisitor& visit);
// The ten quick slots in slot order, an invalid record for an empty one.
void ForEachQuickSave(const AvgSaveFileVisitor& visit);
// The valid automatic saves of one kind ("abort", "autosave"), or of every
// kind for a null or empty kind.
void ForEachAutoSave(const char* kind, const AvgSaveFileVisitor& visit);
// The record of one file; invalid for a null path.
AvgSaveFileFacts GetSaveFileFacts(const char* path);
// The first automatic save of the kind the enumeration yields; an invalid
// record when there is none.
AvgSaveFileFacts FindFirstAutoSave(const char* kind);
